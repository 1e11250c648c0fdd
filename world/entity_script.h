// Entity text of a map: a tokenizer over a stack of script sources ($include) and the entity/pair parsers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int MAX_MAP_ENTITIES = 1024;
constexpr int MAX_INCLUDES = 8;
constexpr int MAX_TOKEN = 512;  // tokens hold at most 511 bytes
constexpr int MAX_KEY = 32;     // keys shorter than 31 characters
constexpr int MAX_VALUE = 1024; // values shorter than 1023 characters

struct Epair {
    std::string key;
    std::string value;
};

// One entity: its pairs in file order. Lookups search from the end, so a key written twice answers with
// the value written last.
struct MapEntity {
    std::vector<Epair> pairs;

    // The value written last for key (exact, case-sensitive), "" when absent.
    const std::string& valueOf(const std::string& key) const;
};

struct ScriptSource {
    std::string path;          // "memory buffer" for the lump text
    std::vector<uint8_t> storage; // owned text of an included file
    const char* buffer = nullptr;
    const char* cursor = nullptr;
    const char* end = nullptr;
    int line = 1;
};

// Parser state and the entity table it fills.
class EntityScript {
public:
    // Included files must resolve inside this folder ("data/map/" relative to the working directory);
    // a map's entity text may come from a download, so it may not pull in any other file.
    std::string includeRoot = "data/map/";

    std::vector<MapEntity> entities; // at most MAX_MAP_ENTITIES

    // Parses the whole text (bytes, size); throws basic_exception with the parser's fixed texts.
    void ParseEntityLump(const char* text, std::size_t length);

    // Tokenizer and parsers, public so tests can drive them step by step.
    void StartMemoryScript(const char* text, std::size_t length);
    bool ReadToken(bool crossLine);
    bool ParseEntity();
    Epair ParseEpar();
    const std::string& token() const { return token_; }
    int tokenLine() const { return tokenLine_; }

private:
    bool FinishScript(bool crossLine);
    void PushIncludeFile(const std::string& name);
    [[noreturn]] void incomplete() const;

    ScriptSource sources_[MAX_INCLUDES];
    int current_ = 0;
    std::size_t textBytes_ = 0; // lump text plus included files read so far
    int tokenLine_ = 1;
    std::string token_;
};

// Joins a relative path to the (empty) root of included files; '/'- or '\'-led and "X:" paths stay as given.
std::string ExpandPath(const std::string& path);

// An included file read whole. Returns false when the file is missing; throws "File read failure" when it
// cannot be read or is above the entity text limit.
bool LoadScriptFile(const std::string& path, std::vector<uint8_t>& out);
