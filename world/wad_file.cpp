// WAD3 reader: the directory is checked against the archive's size when opened, and every texture read
// stays inside its entry.
#include "world/wad_file.h"

#include "core/exceptions.h"

#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

uint32_t readU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Larger sides are not game textures; the bound keeps width x height far from overflow.
constexpr uint32_t kMaxSide = 4096;

} // namespace

wad_file_t::wad_file_t(const std::string& path) : path_(path)
{
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw basic_exception(("wad cannot be read:" + path).c_str());
    }
    size_ = static_cast<uint64_t>(st.st_size);
    try {
        readDirectory();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

wad_file_t::wad_file_t(const uint8_t* bytes, std::size_t size) : path_("memory buffer")
{
    if (size)
        memory_.assign(bytes, bytes + size);
    size_ = size;
    readDirectory();
}

wad_file_t::~wad_file_t()
{
    if (fd_ >= 0)
        ::close(fd_);
}

bool wad_file_t::readAt(uint64_t offset, std::size_t length, uint8_t* dst) const
{
    if (offset > size_ || length > size_ - offset)
        return false;
    if (fd_ < 0) {
        if (length)
            std::memcpy(dst, memory_.data() + offset, length);
        return true;
    }
    std::size_t done = 0;
    while (done < length) {
        ssize_t n = ::pread(fd_, dst + done, length - done, static_cast<off_t>(offset + done));
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void wad_file_t::readDirectory()
{
    uint8_t head[12];
    if (!readAt(0, sizeof head, head))
        throw basic_exception("wad header");
    int32_t numlumps = static_cast<int32_t>(readU32(head + 4));
    int32_t infotableofs = static_cast<int32_t>(readU32(head + 8));
    if (numlumps < 0 || infotableofs < 0 ||
        static_cast<uint64_t>(infotableofs) + 32u * static_cast<uint64_t>(numlumps) > size_)
        throw basic_exception("wad lumps");
    directory_.resize(static_cast<std::size_t>(numlumps));
    if (numlumps && !readAt(static_cast<uint64_t>(infotableofs), directory_.size() * sizeof(wad_entry_t),
                            reinterpret_cast<uint8_t*>(directory_.data())))
        throw basic_exception("wad lumps");
    for (std::size_t i = 0; i < directory_.size(); ++i) {
        const wad_entry_t& e = directory_[i];
        if (e.filepos < 0 || e.disksize < 0 || static_cast<uint64_t>(e.filepos) + static_cast<uint64_t>(e.disksize) > size_)
            throw basic_exception::format("wad entry %d lies past the end of the archive", static_cast<int>(i));
        if (!std::memchr(e.name, '\0', sizeof e.name))
            throw basic_exception::format("wad entry %d has a name without terminator", static_cast<int>(i));
    }
}

bool wad_file_t::findTexture(const std::string& name, WadTexture& out) const
{
    for (const wad_entry_t& e : directory_) {
        if (::strcasecmp(e.name, name.c_str()) != 0)
            continue;
        std::vector<uint8_t> lump(static_cast<std::size_t>(e.disksize));
        if (!readAt(static_cast<uint64_t>(e.filepos), lump.size(), lump.data()))
            throw basic_exception::format("wad texture %.40s cannot be read", name.c_str());
        decodeMiptex(lump.data(), lump.size(), name, out);
        return true;
    }
    return false;
}

void decodeMiptex(const uint8_t* lump, std::size_t lumpSize, const std::string& name, WadTexture& out)
{
    if (lumpSize < 40)
        throw basic_exception::format("wad texture %.40s: header past its entry", name.c_str());
    const uint32_t width = readU32(lump + 16), height = readU32(lump + 20);
    const uint32_t mip0 = readU32(lump + 24), mip3 = readU32(lump + 36);
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
        throw basic_exception::format("wad texture %.40s: size %ux%u out of range", name.c_str(), width, height);
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    const uint64_t palette = static_cast<uint64_t>(mip3) + (width / 8) * static_cast<uint64_t>(height / 8) + 2;
    if (static_cast<uint64_t>(mip0) + pixels > lumpSize || palette + 768 > lumpSize)
        throw basic_exception::format("wad texture %.40s: pixels or palette past its entry", name.c_str());

    const uint8_t* index = lump + mip0;
    const uint8_t* pal = lump + palette;
    const bool transparent = !name.empty() && name[0] == '{';
    WadTexture t;
    t.width = static_cast<int>(width);
    t.height = static_cast<int>(height);
    t.bytesPerPixel = transparent ? 4 : 3;
    t.pixels.resize(static_cast<std::size_t>(pixels) * static_cast<std::size_t>(t.bytesPerPixel));
    uint8_t* dst = t.pixels.data();
    for (uint64_t i = 0; i < pixels; ++i) {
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
    out = std::move(t);
}
