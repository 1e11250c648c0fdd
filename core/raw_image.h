// RawImage: a pixel record read from a TGA, BMP or (through SDL_image) any other image file.
#pragma once

#include "core/exceptions.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Rows are stored bottom row first, as OpenGL expects, each row packed without padding.
// A failed load answers false (callers go on with an empty texture) and leaves the record empty (width,
// height and bpp 0, no pixels) with the reason in failure; only a failed pixel allocation throws.
class RawImage {
public:
    int width = 0;
    int height = 0;
    int bpp = 0; // bits per pixel: 8, 24 or 32
    std::vector<uint8_t> pixels;
    bool fromSdl = false;
    // Why the last load answered false: MissingFile (no readable file), Format (malformed or a form we
    // do not read) or Limit (a side above kMaxImageSide). Meaningless after a load that succeeded.
    ErrorKind failure = ErrorKind::Other;

    // Chooses the reader by the path's text: ".tga" anywhere, else ".bmp" anywhere, else SDL_image.
    bool load(const char* path);
    bool loadTga(const char* path);
    bool loadBmp(const char* path);
    bool loadOther(const char* path);

    // The same readers over bytes already in memory (files read elsewhere, fuzzing, tests).
    bool loadTga(const uint8_t* data, size_t size);
    bool loadBmp(const uint8_t* data, size_t size);
    bool loadOther(const uint8_t* data, size_t size);

    // Places the image on a zero-filled w x h canvas, keeping the bottom-left corner. An empty image
    // becomes a transparent 32-bit canvas, so a texture made from it never reads past the buffer.
    void resizeCanvas(int w, int h);
    void flipVertical();
    RawImage& copyFrom(const RawImage& other);
    void clear();

    bool empty() const { return pixels.empty(); }
    int bytesPerPixel() const { return bpp / 8; }
};

// Largest side any loader accepts; anything larger is treated as a hostile header.
constexpr int kMaxImageSide = 16384;
// Largest area a PNG, JPEG or GIF header may declare before SDL_image is asked to decode it (64 MB of RGBA).
constexpr int64_t kMaxImagePixels = int64_t(4096) * 4096;
// Largest image file read: the largest image at 4 bytes a pixel, with room for headers and palettes.
constexpr uint64_t kMaxImageFileBytes = uint64_t(kMaxImagePixels) * 4 + (1u << 20);
