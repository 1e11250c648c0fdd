// Tokenizer and parsers of a map's entity text, bounded by each source's end and by the fixed limits.
#include "world/entity_script.h"

#include "core/exceptions.h"
#include "platform/core/data_path.h"
#include "platform/core/whole_file.h"
#include "world/map_limits.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

namespace {

// FinishScript compares each source's path with this text to tell the lump source, which it never
// releases, from included files.
const char* const kMemoryBuffer = "memory buffer";

// Bytes of 32 or less and, compared as signed chars, of 128 or more separate tokens.
bool isBlank(char c) { return static_cast<signed char>(c) <= 32; }

// Included files above this size are not entity text; refusing them keeps a bad map from exhausting memory.
constexpr std::uintmax_t kMaxIncludeBytes = maplimits::kMaxEntityTextBytes;

// Lexical normalisation folds "." and "a/.." segments without touching the disk, and
// generic_string gives '/' separators, so the prefix comparisons in PushIncludeFile work the same
// on every platform.
std::string normalised(const std::filesystem::path& p) { return p.lexically_normal().generic_string(); }

} // namespace

// Searching from the back answers with the last pair written for the key: pairs origin "0 0 0"
// then origin "8 8 8" give "8 8 8". The reference points into pairs, so it holds only while that
// vector is unchanged.
const std::string& MapEntity::valueOf(const std::string& key) const
{
    // Function-local static, so the reference returned for an absent key outlives the call.
    static const std::string empty;
    for (auto it = pairs.rbegin(); it != pairs.rend(); ++it)
        if (it->key == key)
            return it->value;
    return empty;
}

std::string ExpandPath(const std::string& path)
{
    static const std::string qdir; // root of included files: empty, so paths stay relative to the working folder
    // Slash- or backslash-led paths and drive-letter paths such as "C:x" come back unchanged.
    if (!path.empty() && (path[0] == '/' || path[0] == '\\'))
        return path;
    if (path.size() > 1 && path[1] == ':')
        return path;
    if (!qdir.empty() && path.find(qdir) == std::string::npos)
        return qdir + path;
    return path;
}

bool LoadScriptFile(const std::string& path, std::vector<uint8_t>& out)
{
    // Only Missing becomes false, so PushIncludeFile can report a missing file with its own
    // message; every other read error becomes an Io exception.
    const FileReadError e = readWholeFile(path, kMaxIncludeBytes, out);
    if (e == FileReadError::Missing)
        return false;
    if (e != FileReadError::Ok)
        throw basic_exception(ErrorKind::Io, "File read failure");
    return true;
}

// Reports tokenLine_, the line count that ReadToken keeps as it crosses newlines.
void EntityScript::incomplete() const { throw basic_exception::format(ErrorKind::Format, "Line %i is incomplete\n", tokenLine_); }

void EntityScript::StartMemoryScript(const char* text, std::size_t length)
{
    // The lump always occupies slot 1 and slot 0 stays unused; included files stack above it.
    current_ = 1;
    ScriptSource& s = sources_[1];
    s.path = kMemoryBuffer;
    // The lump text is borrowed, not copied: the cursor points into the caller's buffer, which
    // must outlive parsing.
    s.storage.clear();
    s.buffer = text;
    s.cursor = text;
    s.end = text + length;
    s.line = 1;
    tokenLine_ = 1;
}

bool EntityScript::FinishScript(bool crossLine)
{
    // Running out of text while a token on the same line is still required is an error, even if an
    // enclosing file could continue.
    if (!crossLine)
        incomplete();
    ScriptSource& s = sources_[current_];
    // An exhausted included file frees its text, and the tokenizer resumes the enclosing source
    // where it stopped, with that source's line count.
    if (s.path != kMemoryBuffer) {
        s.storage.clear();
        s.storage.shrink_to_fit();
        s.buffer = s.cursor = s.end = nullptr;
        if (current_ > 1) {
            --current_;
            tokenLine_ = sources_[current_].line;
            std::printf("returning to %s\n", sources_[current_].path.c_str());
            return ReadToken(crossLine);
        }
    }
    // False means the lump itself is exhausted, so no tokens remain.
    return false;
}

void EntityScript::PushIncludeFile(const std::string& name)
{
    // With the lump in slot 1, files fill slots 2..7; a push from slot 7 would need slot 8 and is
    // refused, so at most six files nest.
    if (current_ + 1 >= MAX_INCLUDES)
        throw basic_exception(ErrorKind::Limit, "script file exceeded MAX_INCLUDES");
    std::string path = ExpandPath(name);

    // The entity text may come from a downloaded map: only files inside the include folder may be read.
    namespace fs = std::filesystem;
    // The candidate is refused if it is absolute, drive-lettered or holds "..", or if its
    // normalised form does not start with the root. The trailing slash added to the root keeps
    // "data/map2/" from matching "data/map/".
    std::string candidate = platform::dataPath(path);
    std::string root = normalised(fs::path(platform::dataPath(includeRoot)));
    if (!root.empty() && root.back() != '/')
        root += '/';
    std::string norm = normalised(fs::path(candidate));
    bool inside = !candidate.empty() && candidate[0] != '/' && !(candidate.size() > 1 && candidate[1] == ':') &&
                  candidate.find("..") == std::string::npos && norm.compare(0, root.size(), root) == 0;
    if (inside) {
        // The prefix test is repeated on weakly_canonical forms, which resolve symbolic links in
        // existing path parts, so a link inside the folder that leads outside fails. If either
        // call reports an error, the lexical result stands.
        std::error_code ec1, ec2;
        fs::path realFile = fs::weakly_canonical(norm, ec1);
        fs::path realRoot = fs::weakly_canonical(root, ec2);
        if (!ec1 && !ec2) {
            std::string rf = realFile.generic_string(), rr = realRoot.generic_string();
            if (!rr.empty() && rr.back() != '/')
                rr += '/';
            inside = rf.compare(0, rr.size(), rr) == 0;
        }
    }
    if (!inside)
        throw basic_exception::format(ErrorKind::Format, "$include refused outside %s: %s", includeRoot.c_str(), name.c_str());

    // current_ advances only after every check passes, so a throw below leaves the active source
    // unchanged.
    ScriptSource& s = sources_[current_ + 1];
    s.path = path;
    std::vector<uint8_t> text;
    if (!LoadScriptFile(norm, text))
        throw basic_exception::format(ErrorKind::MissingFile, "Error opening %s: %s", path.c_str(), std::strerror(ENOENT));
    // Every included byte counts toward the entity text limit, so repeated includes cannot multiply it.
    textBytes_ += text.size();
    if (textBytes_ > maplimits::kMaxEntityTextBytes)
        throw basic_exception::format(ErrorKind::Limit, "entity text with its included files above the limit of %zu bytes",
                                      maplimits::kMaxEntityTextBytes);
    ++current_;
    s.storage = std::move(text);
    std::printf("entering %s\n", s.path.c_str());
    s.line = 1;
    // The text is moved into storage before data() is taken, so cursor and end point into memory
    // the slot owns.
    s.buffer = reinterpret_cast<const char*>(s.storage.data());
    s.cursor = s.buffer;
    s.end = s.buffer + s.storage.size();
}

bool EntityScript::ReadToken(bool crossLine)
{
    for (;;) {
        // Re-read on each pass, because an include or FinishScript may have changed current_.
        ScriptSource* s = &sources_[current_];
        if (s->cursor >= s->end)
            return FinishScript(crossLine);

        // Blanks and comments.
        bool skipping = true;
        while (skipping) {
            while (s->cursor < s->end && isBlank(*s->cursor)) {
                // With crossLine false, a newline before the token ends the statement early and is
                // an error.
                if (*s->cursor++ == '\n') {
                    if (!crossLine)
                        incomplete();
                    tokenLine_ = s->line++;
                }
            }
            if (s->cursor >= s->end)
                return FinishScript(crossLine);
            char c = *s->cursor;
            // ';' and '#' start a comment on their own, while '/' does so only when doubled; a
            // single '/' begins an ordinary token.
            bool comment = c == ';' || c == '#' || (c == '/' && s->cursor + 1 < s->end && s->cursor[1] == '/');
            if (!comment) {
                skipping = false;
                break;
            }
            if (!crossLine)
                incomplete();
            while (s->cursor < s->end && *s->cursor != '\n')
                ++s->cursor;
            if (s->cursor >= s->end)
                return FinishScript(crossLine);
            ++s->cursor; // the newline ending a comment is not counted
        }

        token_.clear();
        // Quoted tokens may hold blanks and ';'. Without a closing quote, the token runs to the
        // end of the source.
        if (*s->cursor == '"') {
            ++s->cursor;
            while (s->cursor < s->end && *s->cursor != '"') {
                // The +1 test throws on the 512th byte, so a token holds at most MAX_TOKEN - 1 =
                // 511 bytes.
                if (token_.size() + 1 >= static_cast<std::size_t>(MAX_TOKEN))
                    throw basic_exception::format(ErrorKind::Format, "Token too large on line %i\n", tokenLine_);
                token_.push_back(*s->cursor++);
            }
            if (s->cursor < s->end)
                ++s->cursor; // closing quote
        } else {
            // Unquoted tokens stop at a blank or ';', so "a;b" yields "a", and the ';' then starts
            // a comment.
            while (s->cursor < s->end && !isBlank(*s->cursor) && *s->cursor != ';') {
                if (token_.size() + 1 >= static_cast<std::size_t>(MAX_TOKEN))
                    throw basic_exception::format(ErrorKind::Format, "Token too large on line %i\n", tokenLine_);
                token_.push_back(*s->cursor++);
            }
        }

        // Matched by text, so a quoted "$include" also includes. The file name must follow on the
        // same line.
        if (token_ == "$include") {
            if (!ReadToken(false))
                incomplete();
            PushIncludeFile(token_);
            continue; // next token from the included file, with the same crossLine
        }
        return true;
    }
}

Epair EntityScript::ParseEpar()
{
    Epair e;
    // Keys of 31 or more bytes are refused (MAX_KEY - 1), and at 423 values of 1023 or more
    // (MAX_VALUE - 1).
    if (token_.size() >= static_cast<std::size_t>(MAX_KEY - 1))
        throw basic_exception(ErrorKind::Format, "ParseEpar: token too long");
    e.key = token_;
    // The value must sit on the same line as its key.
    if (!ReadToken(false))
        incomplete();
    if (token_.size() >= static_cast<std::size_t>(MAX_VALUE - 1))
        throw basic_exception(ErrorKind::Format, "ParseEpar: token too long");
    e.value = token_;
    return e;
}

bool EntityScript::ParseEntity()
{
    // False here is the clean end of the text. Any other token than "{" is an error.
    if (!ReadToken(true))
        return false;
    if (token_ != "{")
        throw basic_exception(ErrorKind::Format, "ParseEntity: { not found");
    // Checked before emplace_back, so the table never exceeds MAX_MAP_ENTITIES.
    if (entities.size() >= static_cast<std::size_t>(MAX_MAP_ENTITIES))
        throw basic_exception(ErrorKind::Limit, "num_entities == MAX_MAP_ENTITIES");
    entities.emplace_back();
    for (;;) {
        if (!ReadToken(true))
            throw basic_exception(ErrorKind::Format, "ParseEntity: EOF without closing brace");
        if (token_ == "}")
            return true;
        // Checked before each new pair is parsed, so an entity holds at most kMaxPairsPerEntity
        // pairs.
        if (entities.back().pairs.size() >= maplimits::kMaxPairsPerEntity)
            throw basic_exception::format(ErrorKind::Limit, "ParseEntity: entity %d has more than %zu key/value pairs",
                                          static_cast<int>(entities.size()) - 1, maplimits::kMaxPairsPerEntity);
        Epair e = ParseEpar();
        entities.back().pairs.push_back(std::move(e));
    }
}

void EntityScript::ParseEntityLump(const char* text, std::size_t length)
{
    entities.clear();
    // The lump's own size starts the running total that PushIncludeFile adds each included file
    // to.
    textBytes_ = length;
    if (textBytes_ > maplimits::kMaxEntityTextBytes)
        throw basic_exception::format(ErrorKind::Limit, "entity text of %zu bytes above the limit of %zu", length,
                                      maplimits::kMaxEntityTextBytes);
    StartMemoryScript(text, length);
    try {
        while (ParseEntity()) {
        }
    } catch (const std::bad_alloc&) {
        // Only on allocation failure is the partly filled table emptied; other exceptions leave
        // the entities parsed so far in place.
        entities.clear();
        throw out_of_memory();
    }
}
