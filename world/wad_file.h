// WAD3 texture archive: its directory, and one texture's level-0 pixels decoded on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#pragma pack(push, 1)
struct wad_entry_t {
    int32_t filepos;
    int32_t disksize; // bytes stored: the read length
    int32_t size;
    uint8_t type;
    uint8_t compression;
    int16_t pad;
    char name[16];
};
#pragma pack(pop)
static_assert(sizeof(wad_entry_t) == 32);

// A decoded texture: RGB, or RGBA for names beginning with '{'.
struct WadTexture {
    std::vector<uint8_t> pixels;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 0;
    void release() { pixels.clear(); width = height = bytesPerPixel = 0; }
};

class wad_file_t {
public:
    // Opens the archive and reads its directory; the file stays open for later lookups and is closed with
    // the object. Throws basic_exception ("wad cannot be read:<path>" of kind MissingFile; "wad header",
    // "wad lumps" or a text naming the entry, of kind Format).
    explicit wad_file_t(const std::string& path);
    // The same over bytes in memory (copied): the entry point of the fuzz target.
    wad_file_t(const uint8_t* bytes, std::size_t size);
    ~wad_file_t();
    wad_file_t(const wad_file_t&) = delete;
    wad_file_t& operator=(const wad_file_t&) = delete;

    // Decodes the first entry whose name equals `name` ignoring case into `out`; returns false and leaves
    // `out` untouched when no entry has it. Throws basic_exception when the entry's texture is malformed.
    bool findTexture(const std::string& name, WadTexture& out) const;
    // Index of the first entry named `name` ignoring case, -1 when none; constant time.
    int findEntry(const std::string& name) const;
    // Decodes entry `index` (as findTexture does once it found it); `name` decides transparency. Reads only
    // the header, the level-0 pixels and the palette, so the cost follows the texture's size, not the entry's.
    void decodeEntry(int index, const std::string& name, WadTexture& out) const;

    const std::string& path() const { return path_; }
    int lumpCount() const { return static_cast<int>(directory_.size()); }
    const std::vector<wad_entry_t>& directory() const { return directory_; }

private:
    void readDirectory();
    bool readAt(uint64_t offset, std::size_t length, uint8_t* dst) const;

    std::string path_;
    mutable std::ifstream file_; // open while the object lives, when read from a file
    std::vector<uint8_t> memory_;
    uint64_t size_ = 0;
    std::vector<wad_entry_t> directory_;
    std::unordered_map<std::string, int> byName_; // lower-case name -> first entry
};

// Decodes a miptex lump (header, mip levels, palette) of `lumpSize` bytes: shared by the archive reader and tests.
// Throws basic_exception naming `name` when an offset or size lies outside the lump.
void decodeMiptex(const uint8_t* lump, std::size_t lumpSize, const std::string& name, WadTexture& out);
