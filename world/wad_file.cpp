// WAD3 reader: the directory is checked against the archive's size when opened and indexed by name, and
// every texture read stays inside its entry and reads only the bytes the texture needs.
#include "world/wad_file.h"

#include "core/exceptions.h"
#include "platform/core/byte_reader.h"

#include <cctype>
#include <cstring>
#include <new>

namespace {

// Larger sides are not game textures; the bound keeps width x height far from overflow.
constexpr uint32_t kMaxSide = 4096;

// Reads textures out of a WAD3 archive held either in an open file or in a memory buffer copied at
// construction. The constructors record the archive's size, then readDirectory parses the 12-byte
// header and the 32-byte entries, rejects any entry reaching past that size or with an
// unterminated name, and indexes every entry by its lower-cased name. findTexture turns a name
// into an entry index, and decodeEntry reads that entry's 40-byte miptex header, checks it with
// checkHeader against the entry's stored size, then reads only the level-0 index bytes and the
// 768-byte palette and expands them. decodeMiptex runs the same check and expansion over a lump
// already in memory. Every archive read goes through readAt, which refuses any range beyond the
// recorded size.
std::string lowerName(const char* s, std::size_t n)
{
    // strnlen stops at the first NUL or after n bytes, so a 16-byte field without a terminator
    // still gives at most 16 characters; lower-casing makes "{Fence" and "{fence" the same key.
    std::string out(s, strnlen(s, n));
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Offsets are relative to the lump's start; pixels is the level-0 texel count, and palette is the
// offset of the 768-byte RGB palette.
struct MiptexHeader {
    uint32_t width = 0, height = 0, mip0 = 0, mip3 = 0;
    uint64_t pixels = 0, palette = 0;
};

// Checks the 40-byte miptex header of a lump of `lumpSize` bytes: sizes, and the pixels and palette inside.
MiptexHeader checkHeader(const uint8_t* head, std::size_t lumpSize, const std::string& name)
{
    if (lumpSize < 40)
        throw basic_exception::format(ErrorKind::Format, "wad texture %.40s: header past its entry", name.c_str());
    // The header holds a 16-byte name, then width, height and four mip offsets: the name is
    // skipped, and mip1 and mip2 are skipped between mip0 and mip3.
    ByteReader r(head, 40);
    r.skip(16);
    MiptexHeader h;
    h.width = r.u32();
    h.height = r.u32();
    h.mip0 = r.u32();
    r.skip(8);
    h.mip3 = r.u32();
    if (h.width == 0 || h.height == 0 || h.width > kMaxSide || h.height > kMaxSide)
        throw basic_exception::format(ErrorKind::Format, "wad texture %.40s: size %ux%u out of range", name.c_str(), h.width, h.height);
    h.pixels = static_cast<uint64_t>(h.width) * h.height;
    // The palette follows level 3, which is (width/8) x (height/8) bytes, and then two more bytes:
    // for a 64x64 texture with mip3 at 5416, this is 5416 + 64 + 2 = 5482.
    h.palette = static_cast<uint64_t>(h.mip3) + (h.width / 8) * static_cast<uint64_t>(h.height / 8) + 2;
    // The sums are done in 64 bits, so a huge mip0 cannot wrap round and pass the check.
    if (static_cast<uint64_t>(h.mip0) + h.pixels > lumpSize || h.palette + 768 > lumpSize)
        throw basic_exception::format(ErrorKind::Format, "wad texture %.40s: pixels or palette past its entry", name.c_str());
    return h;
}

void expand(const MiptexHeader& h, const uint8_t* index, const uint8_t* pal, const std::string& name, WadTexture& out)
{
    const bool transparent = !name.empty() && name[0] == '{';
    WadTexture t;
    t.width = static_cast<int>(h.width);
    t.height = static_cast<int>(h.height);
    t.bytesPerPixel = transparent ? 4 : 3;
    t.pixels.resize(static_cast<std::size_t>(h.pixels) * static_cast<std::size_t>(t.bytesPerPixel));
    uint8_t* dst = t.pixels.data();
    for (uint64_t i = 0; i < h.pixels; ++i) {
        // An index byte is at most 255, so the reads reach at most pal[767], inside the palette.
        const uint8_t* c = pal + 3 * index[i];
        if (transparent) {
            // The pure-blue palette colour marks the holes of a transparent texture.
            bool hole = c[0] == 0 && c[1] == 0 && c[2] == 255;
            dst[0] = hole ? 0 : c[0];
            dst[1] = hole ? 0 : c[1];
            dst[2] = hole ? 0 : c[2];
            dst[3] = hole ? 0 : 255;
            dst += 4;
        } else {
            dst[0] = c[0];
            dst[1] = c[1];
            dst[2] = c[2];
            dst += 3;
        }
    }
    // out is assigned only once the whole texture is built, so a throw during the resize leaves it
    // untouched.
    out = std::move(t);
}

} // namespace

wad_file_t::wad_file_t(const std::string& path) : path_(path)
{
    // Opening at the end (ate) lets tellg report the archive's size.
    file_.open(path, std::ios::binary | std::ios::ate);
    const std::streamoff end = file_ ? static_cast<std::streamoff>(file_.tellg()) : -1;
    // A folder opens as a stream on some systems but has no readable size.
    if (!file_ || end < 0)
        throw basic_exception(ErrorKind::MissingFile, ("wad cannot be read:" + path).c_str());
    size_ = static_cast<uint64_t>(end);
    readDirectory();
}

wad_file_t::wad_file_t(const uint8_t* bytes, std::size_t size) : path_("memory buffer")
{
    // With size 0, memory_ stays empty; readDirectory then fails its 12-byte header read and
    // throws "wad header".
    if (size)
        memory_.assign(bytes, bytes + size);
    size_ = size;
    readDirectory();
}

wad_file_t::~wad_file_t() = default;

bool wad_file_t::readAt(uint64_t offset, std::size_t length, uint8_t* dst) const
{
    // Written as length > size_ - offset so that offset + length cannot overflow; offset <= size_
    // is tested first, so the subtraction cannot wrap.
    if (offset > size_ || length > size_ - offset)
        return false;
    if (!file_.is_open()) {
        if (length)
            std::memcpy(dst, memory_.data() + offset, length);
        return true;
    }
    // An earlier read that hit the end leaves fail or eof set, which would make seekg fail; all
    // const readers share this one stream and its position.
    file_.clear();
    if (!file_.seekg(static_cast<std::streamoff>(offset)))
        return false;
    return static_cast<bool>(file_.read(reinterpret_cast<char*>(dst), static_cast<std::streamsize>(length)));
}

void wad_file_t::readDirectory()
{
    uint8_t head[12];
    if (!readAt(0, sizeof head, head))
        throw basic_exception(ErrorKind::Format, "wad header");
    ByteReader h(head, sizeof head);
    h.skip(4);
    // The first four bytes are skipped unchecked; the next two fields are the entry count and the
    // directory's offset.
    const int32_t numlumps = h.i32();
    const int32_t infotableofs = h.i32();
    // Each directory entry is 32 bytes (sizeof(wad_entry_t)), so this bound also caps the
    // allocation below at the archive's size.
    if (numlumps < 0 || infotableofs < 0 ||
        static_cast<uint64_t>(infotableofs) + 32u * static_cast<uint64_t>(numlumps) > size_)
        throw basic_exception(ErrorKind::Format, "wad lumps");
    std::vector<uint8_t> raw(static_cast<std::size_t>(numlumps) * sizeof(wad_entry_t));
    // With zero entries nothing is read, and the directory and the index stay empty.
    if (numlumps && !readAt(static_cast<uint64_t>(infotableofs), raw.size(), raw.data()))
        throw basic_exception(ErrorKind::Io, "wad lumps");
    ByteReader r(raw.data(), raw.size());
    directory_.resize(static_cast<std::size_t>(numlumps));
    byName_.reserve(directory_.size());
    for (std::size_t i = 0; i < directory_.size(); ++i) {
        wad_entry_t& e = directory_[i];
        e.filepos = r.i32();
        e.disksize = r.i32();
        e.size = r.i32();
        e.type = r.u8();
        e.compression = r.u8();
        e.pad = r.i16();
        r.take(e.name, sizeof e.name);
        // An entry with disksize 0 passes this check; decodeEntry later rejects it as too small
        // for a header.
        if (e.filepos < 0 || e.disksize < 0 || static_cast<uint64_t>(e.filepos) + static_cast<uint64_t>(e.disksize) > size_)
            throw basic_exception::format(ErrorKind::Format, "wad entry %d lies past the end of the archive", static_cast<int>(i));
        if (!std::memchr(e.name, '\0', sizeof e.name))
            throw basic_exception::format(ErrorKind::Format, "wad entry %d has a name without terminator", static_cast<int>(i));
        byName_.emplace(lowerName(e.name, sizeof e.name), static_cast<int>(i)); // the first entry of a name wins
    }
}

int wad_file_t::findEntry(const std::string& name) const
{
    // A name with an embedded NUL is looked up only up to that NUL.
    auto it = byName_.find(lowerName(name.c_str(), name.size()));
    return it == byName_.end() ? -1 : it->second;
}

bool wad_file_t::findTexture(const std::string& name, WadTexture& out) const
{
    const int index = findEntry(name);
    if (index < 0)
        return false;
    // When decodeEntry throws, expand has not assigned out, so the caller's texture keeps its old
    // contents.
    decodeEntry(index, name, out);
    return true;
}

void wad_file_t::decodeEntry(int index, const std::string& name, WadTexture& out) const
{
    // at() throws std::out_of_range for an index outside the directory.
    const wad_entry_t& e = directory_.at(static_cast<std::size_t>(index));
    const uint64_t base = static_cast<uint64_t>(e.filepos);
    const std::size_t lumpSize = static_cast<std::size_t>(e.disksize);
    // When the entry is shorter than 40 bytes nothing is read, and checkHeader throws on the size
    // alone.
    uint8_t head[40] = {};
    if (lumpSize >= sizeof head && !readAt(base, sizeof head, head))
        throw basic_exception::format(ErrorKind::Io, "wad texture %.40s cannot be read", name.c_str());
    const MiptexHeader h = checkHeader(head, lumpSize, name);
    try {
        // At most 4096 x 4096 = 16,777,216 bytes, because of kMaxSide.
        std::vector<uint8_t> index8(static_cast<std::size_t>(h.pixels));
        uint8_t pal[768];
        if (!readAt(base + h.mip0, index8.size(), index8.data()) || !readAt(base + h.palette, sizeof pal, pal))
            throw basic_exception::format(ErrorKind::Io, "wad texture %.40s cannot be read", name.c_str());
        expand(h, index8.data(), pal, name, out);
    } catch (const std::bad_alloc&) {
        // A failed allocation is reported as the engine's out_of_memory rather than
        // std::bad_alloc.
        throw out_of_memory();
    }
}

void decodeMiptex(const uint8_t* lump, std::size_t lumpSize, const std::string& name, WadTexture& out)
{
    const MiptexHeader h = checkHeader(lump, lumpSize, name);
    // The caller must supply lumpSize readable bytes at lump; checkHeader has already kept the
    // level-0 pixels and the palette within them.
    expand(h, lump + h.mip0, lump + h.palette, name, out);
}
