// RawImage readers: our own TGA and BMP parsers over (bytes, size), other formats through SDL_image.
#include "core/raw_image.h"

#include "core/exceptions.h"
#include "platform/core/whole_file.h"
#include "platform/core/byte_reader.h"

#include <SDL/SDL.h>
#include <SDL/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// What is wrong with a side: nothing (Other), Format when it is not positive, Limit when it is too large.
ErrorKind sideProblem(int64_t side)
{
    if (side <= 0)
        return ErrorKind::Format;
    return side > kMaxImageSide ? ErrorKind::Limit : ErrorKind::Other;
}
ErrorKind sidesProblem(int64_t w, int64_t h)
{
    ErrorKind k = sideProblem(w);
    return k != ErrorKind::Other ? k : sideProblem(h);
}

bool refuse(RawImage& image, ErrorKind why)
{
    image.failure = why;
    return false;
}

uint16_t be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]; }

// The size a PNG or JPEG header declares, read before SDL_image allocates for it (a few bytes can declare
// gigabytes). False for any other format and for a header too short to tell: SDL_image's readers of the
// other formats are not given outside bytes (its BMP path crashes on malformed files; ours read TGA and BMP).
bool declaredSize(const uint8_t* d, size_t n, int64_t& w, int64_t& h)
{
    w = h = 0;
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (n >= 8 && std::memcmp(d, kPng, 8) == 0) {
        if (n < 24 || std::memcmp(d + 12, "IHDR", 4) != 0)
            return false;
        w = be32(d + 16);
        h = be32(d + 20);
        return true;
    }
    if (n >= 3 && d[0] == 0xFF && d[1] == 0xD8 && d[2] == 0xFF) {
        // Walk the segments to the first frame header (SOF0..SOF15 but DHT, JPG and DAC).
        size_t at = 2;
        while (at + 4 <= n) {
            if (d[at] != 0xFF)
                return false;
            const uint8_t marker = d[at + 1];
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            if (marker == 0xD8 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
                at += 2;
                continue;
            }
            const size_t len = be16(d + at + 2);
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                if (at + 9 > n)
                    return false;
                h = be16(d + at + 5);
                w = be16(d + at + 7);
                return true;
            }
            if (len < 2)
                return false;
            at += 2 + len;
        }
        return false;
    }
    return false;
}

// Allocation failures of the pixel buffer surface as the game's out_of_memory.
void allocate(std::vector<uint8_t>& v, size_t n)
{
    try {
        v.assign(n, 0);
    } catch (const std::bad_alloc&) {
        throw out_of_memory();
    }
}

void swapRedBlue(uint8_t* px, size_t count, int bytesPerPixel)
{
    for (size_t i = 0; i < count; ++i, px += bytesPerPixel)
        std::swap(px[0], px[2]);
}

// Reads the whole file and hands its bytes to one of the readers; an unreadable file is MissingFile, one
// above the size cap Limit.
template <class Parse> bool parseFile(RawImage& image, const char* path, Parse parse)
{
    std::vector<uint8_t> bytes;
    const FileReadError e = path ? readWholeFile(path, kMaxImageFileBytes, bytes) : FileReadError::Missing;
    if (e != FileReadError::Ok) {
        image.clear();
        return refuse(image, e == FileReadError::TooLarge ? ErrorKind::Limit : ErrorKind::MissingFile);
    }
    return parse(bytes.data(), bytes.size());
}

bool hasText(const char* s, const char* needle) { return std::strstr(s, needle) != nullptr; }

} // namespace

bool RawImage::load(const char* path)
{
    if (!path) {
        clear();
        return refuse(*this, ErrorKind::MissingFile);
    }
    if (hasText(path, ".tga"))
        return loadTga(path);
    if (hasText(path, ".bmp"))
        return loadBmp(path);
    return loadOther(path);
}

bool RawImage::loadTga(const char* path)
{
    return parseFile(*this, path, [this](const uint8_t* d, size_t n) { return loadTga(d, n); });
}

bool RawImage::loadBmp(const char* path)
{
    return parseFile(*this, path, [this](const uint8_t* d, size_t n) { return loadBmp(d, n); });
}

bool RawImage::loadOther(const char* path)
{
    return parseFile(*this, path, [this](const uint8_t* d, size_t n) { return loadOther(d, n); });
}

// Uncompressed true-colour (type 2) or grey (type 3) files of 8, 24 or 32 bits without a colour map.
// Colour-mapped and run-length files are refused rather than read as garbage.
bool RawImage::loadTga(const uint8_t* data, size_t size)
{
    clear();
    ByteReader r(data, size);
    const int idLength = r.u8();
    const int colourMapType = r.u8();
    const int imageType = r.u8();
    r.skip(9); // colour-map description and origin
    const int w = r.u16();
    const int h = r.u16();
    const int depth = r.u8();
    const int descriptor = r.u8();
    r.skip(size_t(idLength));
    if (!r.ok() || colourMapType != 0 || (imageType != 2 && imageType != 3))
        return refuse(*this, ErrorKind::Format);
    if (depth != 8 && depth != 24 && depth != 32)
        return refuse(*this, ErrorKind::Format);
    if (ErrorKind k = sidesProblem(w, h); k != ErrorKind::Other)
        return refuse(*this, k);
    const uint64_t needed = static_cast<uint64_t>(w) * h * (depth / 8);
    if (needed > r.left())
        return refuse(*this, ErrorKind::Format);

    allocate(pixels, static_cast<size_t>(needed));
    r.take(pixels.data(), static_cast<size_t>(needed));
    width = w;
    height = h;
    bpp = depth;
    if (depth != 8)
        swapRedBlue(pixels.data(), static_cast<size_t>(w) * h, depth / 8);
    if (descriptor & 0x20)
        flipVertical();
    return true;
}

// Uncompressed BMP with a BITMAPINFOHEADER (or a later, larger header) of 8, 24 or 32 bits.
// Rows keep the file's bottom-up order; the 4-byte row padding of the format is skipped.
bool RawImage::loadBmp(const uint8_t* data, size_t size)
{
    clear();
    ByteReader r(data, size);
    const uint16_t magic = r.u16();
    r.skip(8); // file size and two reserved words
    const uint32_t dataOffset = r.u32();
    // The 40-byte information header; a later, larger one starts the same way.
    const uint32_t infoSize = r.u32();
    const int64_t w = r.i32();
    const int64_t h = r.i32();
    r.skip(2); // planes
    const int depth = r.u16();
    const uint32_t compression = r.u32();
    r.skip(12); // image size and resolution
    uint32_t paletteCount = r.u32();
    r.skip(4); // important colours
    if (!r.ok() || magic != 0x4D42)
        return refuse(*this, ErrorKind::Format);
    if (infoSize < 40 || infoSize > size - 14)
        return refuse(*this, ErrorKind::Format);
    if (compression != 0 || (depth != 8 && depth != 24 && depth != 32))
        return refuse(*this, ErrorKind::Format);
    if (ErrorKind k = sidesProblem(w, h); k != ErrorKind::Other)
        return refuse(*this, k);

    size_t pos = 14 + static_cast<size_t>(infoSize);
    uint8_t palette[256][4] = {};
    if (depth == 8) {
        if (paletteCount == 0)
            paletteCount = 256;
        if (paletteCount > 256)
            return refuse(*this, ErrorKind::Format);
        r.seek(pos);
        if (!r.take(palette, paletteCount * 4))
            return refuse(*this, ErrorKind::Format);
        pos += paletteCount * 4;
    } else {
        paletteCount = 0;
    }
    // Writers may leave a gap before the pixels; honour the header's offset when it is plausible.
    if (dataOffset >= pos && dataOffset < size)
        pos = dataOffset;

    const int srcBytes = depth / 8;
    const uint64_t stride = (static_cast<uint64_t>(w) * srcBytes + 3) & ~uint64_t(3);
    const uint64_t lastRow = static_cast<uint64_t>(w) * srcBytes;
    if (pos > size || stride * (h - 1) + lastRow > size - pos)
        return refuse(*this, ErrorKind::Format);
    ByteReader rows = r.sub(pos, size - pos);

    const int dstBytes = depth == 8 ? 4 : srcBytes;
    std::vector<uint8_t> out;
    allocate(out, static_cast<size_t>(w * h * dstBytes));
    for (int64_t y = 0; y < h; ++y) {
        rows.seek(static_cast<size_t>(y * stride));
        const uint8_t* src = rows.here(); // the size check above keeps the whole row inside
        uint8_t* dst = out.data() + y * w * dstBytes;
        if (depth == 8) {
            for (int64_t x = 0; x < w; ++x, dst += 4) {
                const uint32_t index = src[x];
                if (index >= paletteCount)
                    return refuse(*this, ErrorKind::Format);
                const uint8_t* c = palette[index];
                // Pure blue is the game's transparent key colour.
                if (c[0] == 255 && c[1] == 0 && c[2] == 0) {
                    dst[0] = dst[1] = dst[2] = dst[3] = 0;
                } else {
                    dst[0] = c[2];
                    dst[1] = c[1];
                    dst[2] = c[0];
                    dst[3] = 255;
                }
            }
        } else {
            std::memcpy(dst, src, static_cast<size_t>(lastRow));
            swapRedBlue(dst, static_cast<size_t>(w), srcBytes);
        }
    }
    pixels = std::move(out);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    bpp = depth == 8 ? 32 : depth;
    return true;
}

// PNG and JPEG through SDL_image, converted to bytes R, G, B, A and turned bottom row first.
bool RawImage::loadOther(const uint8_t* data, size_t size)
{
    clear();
    if (!data || size == 0)
        return refuse(*this, ErrorKind::Format);
    if (size > 0x7fffffff)
        return refuse(*this, ErrorKind::Limit);
    int64_t declaredW = 0, declaredH = 0;
    if (!declaredSize(data, size, declaredW, declaredH))
        return refuse(*this, ErrorKind::Format);
    // A JPEG may leave its height to a later marker (0): it is then bounded by the width check alone.
    const ErrorKind sides = sidesProblem(declaredW, std::max<int64_t>(declaredH, 1));
    if (sides != ErrorKind::Other)
        return refuse(*this, sides);
    if (declaredW * std::max<int64_t>(declaredH, 1) > kMaxImagePixels)
        return refuse(*this, ErrorKind::Limit);
    SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
    if (!rw)
        return refuse(*this, ErrorKind::OutOfMemory);
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (!loaded)
        return refuse(*this, ErrorKind::Format);
    SDL_PixelFormat fmt{};
    fmt.BitsPerPixel = 32;
    fmt.BytesPerPixel = 4;
    if (SDL_BYTEORDER == SDL_LIL_ENDIAN) {
        fmt.Rmask = 0x000000FF, fmt.Gmask = 0x0000FF00, fmt.Bmask = 0x00FF0000, fmt.Amask = 0xFF000000;
        fmt.Rshift = 0, fmt.Gshift = 8, fmt.Bshift = 16, fmt.Ashift = 24;
    } else {
        fmt.Rmask = 0xFF000000, fmt.Gmask = 0x00FF0000, fmt.Bmask = 0x0000FF00, fmt.Amask = 0x000000FF;
        fmt.Rshift = 24, fmt.Gshift = 16, fmt.Bshift = 8, fmt.Ashift = 0;
    }
    fmt.alpha = 255;
    SDL_Surface* converted = SDL_ConvertSurface(loaded, &fmt, SDL_SWSURFACE);
    SDL_FreeSurface(loaded);
    if (!converted)
        return refuse(*this, ErrorKind::OutOfMemory);
    ErrorKind why = sidesProblem(converted->w, converted->h);
    if (why == ErrorKind::Other && converted->pitch < converted->w * 4)
        why = ErrorKind::Format;
    bool ok = why == ErrorKind::Other;
    if (ok && SDL_MUSTLOCK(converted) && SDL_LockSurface(converted) != 0) {
        ok = false;
        why = ErrorKind::Io;
    }
    if (ok) {
        const int w = converted->w, h = converted->h;
        allocate(pixels, static_cast<size_t>(w) * h * 4);
        const auto* src = static_cast<const uint8_t*>(converted->pixels);
        for (int y = 0; y < h; ++y)
            std::memcpy(pixels.data() + static_cast<size_t>(h - 1 - y) * w * 4, src + static_cast<size_t>(y) * converted->pitch,
                        static_cast<size_t>(w) * 4);
        if (SDL_MUSTLOCK(converted))
            SDL_UnlockSurface(converted);
        width = w;
        height = h;
        bpp = 32;
        fromSdl = true;
    }
    SDL_FreeSurface(converted);
    return ok ? true : refuse(*this, why);
}

void RawImage::resizeCanvas(int w, int h)
{
    w = std::max(w, 0);
    h = std::max(h, 0);
    if (bpp != 8 && bpp != 24 && bpp != 32)
        bpp = 32;
    const int bytes = bpp / 8;
    std::vector<uint8_t> canvas;
    allocate(canvas, static_cast<size_t>(w) * h * bytes);
    const int cols = std::min(width, w);
    const int rows = std::min(height, h);
    if (!pixels.empty()) {
        for (int y = 0; y < rows; ++y)
            std::memcpy(canvas.data() + static_cast<size_t>(y) * w * bytes,
                        pixels.data() + static_cast<size_t>(y) * width * bytes, static_cast<size_t>(cols) * bytes);
    }
    pixels = std::move(canvas);
    width = w;
    height = h;
}

void RawImage::flipVertical()
{
    const size_t rowBytes = static_cast<size_t>(width) * (bpp / 8);
    if (rowBytes == 0 || pixels.size() < rowBytes * height)
        return;
    for (int i = 0; i < height / 2; ++i)
        std::swap_ranges(pixels.begin() + i * rowBytes, pixels.begin() + (i + 1) * rowBytes,
                         pixels.begin() + (height - 1 - i) * rowBytes);
}

RawImage& RawImage::copyFrom(const RawImage& other)
{
    if (this != &other) {
        width = other.width;
        height = other.height;
        bpp = other.bpp;
        fromSdl = other.fromSdl;
        pixels = other.pixels;
    }
    return *this;
}

void RawImage::clear()
{
    width = height = bpp = 0;
    fromSdl = false;
    pixels.clear();
    pixels.shrink_to_fit();
}
