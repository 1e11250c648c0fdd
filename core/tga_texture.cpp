// TGA textures for particles, projectiles and decals, and the cache that shares them by path.
#include "core/tga_texture.h"

#include "core/raw_image.h"
#include "platform/core/whole_file.h"

#include <GL/glu.h>

#include <cstring>
#include <list>
#include <new>
#include <string>

namespace {

// The path is compared as a whole, case-sensitive string, so two spellings of one file are cached
// as two textures.
struct CacheEntry {
    std::string path;
    GLuint glName;
};

// Newest first, like the game's own list; main thread only.
std::list<CacheEntry>& cache()
{
    // A function-local static, so the list exists on first use whatever the order of static
    // initialisation.
    static std::list<CacheEntry> entries;
    return entries;
}

} // namespace

int tga_t::load(const char* path)
{
    std::vector<uint8_t> bytes;
    // Any read result other than Ok, or a null path, is reported as TGA_NO_FILE; parse only ever
    // sees a whole file in memory.
    if (!path || readWholeFile(path, kMaxImageFileBytes, bytes) != FileReadError::Ok)
        return TGA_NO_FILE;
    return parse(bytes.data(), bytes.size());
}

int tga_t::parse(const uint8_t* data, size_t size)
{
    // 18 bytes is the fixed TGA header; every field read below lies in bytes 0 to 16.
    if (!data || size < 18)
        return TGA_NO_DATA;
    // Byte 1 is the colour-map type and byte 2 the image type: only 2 (uncompressed true colour)
    // and 3 (uncompressed grey) pass, so run-length files are refused.
    if (data[1] != 0 || (data[2] != 2 && data[2] != 3))
        return TGA_BAD_TYPE;
    const int w = data[12] | (data[13] << 8);
    const int h = data[14] | (data[15] << 8);
    const int depth = data[16];
    if (depth != 32 && depth != 24 && depth != 8)
        return TGA_BAD_DEPTH;
    // Pixels start after the header and the ID field, whose length byte 0 holds; there is no
    // colour map to skip because byte 1 is 0.
    const size_t offset = 18 + static_cast<size_t>(data[0]);
    // Computed in 64 bits: 65535 x 65535 x 4 exceeds an int. The offset > size test comes first,
    // so size - offset cannot wrap.
    const uint64_t needed = static_cast<uint64_t>(w) * h * (depth / 8);
    if (w == 0 || h == 0 || offset > size || needed > size - offset)
        return TGA_NO_DATA;
    bpp = depth;
    width = w;
    height = h;
    pixelCount = w * h;
    // An allocation failure ends as TGA_NO_DATA rather than an exception; bpp, width and height
    // are already set by then.
    try {
        pixels = convertPixels(data + offset, pixelCount);
    } catch (const std::bad_alloc&) {
        pixels.clear();
    }
    return pixels.empty() ? TGA_NO_DATA : TGA_OK;
}

std::vector<uint8_t> tga_t::convertPixels(const uint8_t* source, int count) const
{
    std::vector<uint8_t> out;
    if (!source || count <= 0 || (bpp != 8 && bpp != 24 && bpp != 32))
        return out;
    const int bytes = bpp / 8;
    out.assign(source, source + static_cast<size_t>(count) * bytes);
    // TGA stores blue first: file bytes 10 20 30 FF become 30 20 10 FF. Grey bytes stay as they
    // are.
    if (bytes >= 3)
        for (size_t i = 0; i < out.size(); i += bytes)
            std::swap(out[i], out[i + 2]);
    return out;
}

int glTga_t::loadFile(const char* path)
{
    const int result = load(path);
    // On failure format and internalFormat are left as they were, 0 on a new object.
    if (result == TGA_OK)
        setFormatFromDepth();
    return result;
}

void glTga_t::setFormatFromDepth()
{
    switch (bpp) {
    case 8:
        // A grey image becomes an alpha-only texture.
        format = GL_ALPHA, internalFormat = GL_ALPHA;
        break;
    case 24:
        format = GL_RGB, internalFormat = GL_RGB;
        break;
    case 32:
        format = GL_RGBA, internalFormat = GL_RGBA;
        break;
    default:
        break;
    }
}

bool glTga_t::isPowerOfTwo(int side)
{
    // side & (side - 1) clears the lowest set bit, so it is zero only for powers of two: 64 & 63
    // is 0, 48 & 47 is 32.
    return side >= 1 && side <= 1024 && (side & (side - 1)) == 0;
}

int glTga_t::upload(bool freePixels)
{
    if (pixels.empty())
        return TGA_NO_PIXELS;
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height))
        return TGA_NOT_POWER2;
    glBindTexture(GL_TEXTURE_2D, glName);
    // Rows are tightly packed: a 2-pixel RGB row is 6 bytes, not a multiple of 4. The setting
    // stays for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrapS);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrapT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
    if (mipmaps)
        gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, width, height, format, GL_UNSIGNED_BYTE, pixels.data());
    else
        glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels.data());
    if (freePixels) {
        // Frees the memory; a second upload then returns TGA_NO_PIXELS.
        pixels.clear();
        pixels.shrink_to_fit();
    }
    return TGA_OK;
}

GLuint texMan_t::load(const char* path)
{
    if (!path)
        return 0;
    // A path already loaded returns its name without reading the file again.
    for (const CacheEntry& e : cache())
        if (e.path == path)
            return e.glName;
    glTga_t tga;
    if (tga.loadFile(path) != TGA_OK)
        return 0;
    // The name is generated only after the file has parsed, so a bad file costs no GL name.
    glGenTextures(1, &tga.glName);
    tga.mipmaps = true;
    tga.minFilter = GL_LINEAR_MIPMAP_NEAREST;
    tga.magFilter = GL_LINEAR;
    tga.wrapS = tga.wrapT = GL_REPEAT;
    tga.envMode = GL_MODULATE;
    // A texture whose upload was refused holds no image: it is not kept, so the caller draws untextured.
    if (tga.upload(true) != TGA_OK) {
        glDeleteTextures(1, &tga.glName);
        return 0;
    }
    // Only successful uploads are kept, so a failing path is tried again on every call.
    cache().push_front({path, tga.glName});
    return tga.glName;
}

void texMan_t::freeAll()
{
    for (CacheEntry& e : cache())
        glDeleteTextures(1, &e.glName);
    cache().clear();
}

size_t texMan_t::cachedCount()
{
    return cache().size();
}
