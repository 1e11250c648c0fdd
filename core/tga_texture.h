// tga_t / glTga_t: TGA files uploaded with mipmaps; texMan_t: the process-wide cache of them by path.
#pragma once

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes of tga_t and glTga_t.
enum TgaResult : int {
    TGA_OK = 1,
    TGA_NO_FILE = 1000,      // no path, or the file cannot be opened
    TGA_BAD_TYPE = 1001,     // colour-mapped, or not uncompressed true colour / grey
    TGA_BAD_DEPTH = 1002,    // not 8, 24 or 32 bits
    TGA_NO_DATA = 1003,      // no data, truncated data, or a buffer cannot be allocated
    TGA_NO_PIXELS = 1004,    // upload without pixels
    TGA_NOT_POWER2 = 1005,   // a side that is not a power of two up to 1024
};

class tga_t {
public:
    virtual ~tga_t() = default;

    int load(const char* path);
    // Parses a whole file held in memory; never reads outside [data, data + size).
    int parse(const uint8_t* data, size_t size);
    // New pixel block for this object's depth from count source pixels (red and blue swapped for
    // 24 and 32 bits); empty for another depth.
    std::vector<uint8_t> convertPixels(const uint8_t* source, int count) const;

    int bpp = 0;
    int width = 0;
    int height = 0;
    int pixelCount = 0;
    std::vector<uint8_t> pixels; // owned until uploaded with freePixels
};

class glTga_t : public tga_t {
public:
    int loadFile(const char* path);
    void setFormatFromDepth();
    static bool isPowerOfTwo(int side);
    int upload(bool freePixels);

    bool mipmaps = false;
    GLint minFilter = GL_LINEAR;
    GLint magFilter = GL_LINEAR;
    GLint wrapS = GL_REPEAT;
    GLint wrapT = GL_REPEAT;
    GLint envMode = GL_MODULATE;
    GLuint glName = 0;
    GLenum format = 0;
    GLint internalFormat = 0;
};

// Texture names of TGA files, shared by path (case-sensitive) across the whole process. Instances hold no
// state; the Engine keeps one for the decals and one for the particles.
class texMan_t {
public:
    // The cached or newly uploaded texture name; 0 when the file cannot be loaded or uploaded (not cached).
    static GLuint load(const char* path);
    // Deletes every cached texture; the cache is empty afterwards.
    static void freeAll();
    static size_t cachedCount();
};
