// Feeds arbitrary bytes to the TGA and BMP readers and, through SDL_image, to the PNG, JPEG and GIF readers:
// they must refuse or read without leaving the buffer or allocating for a size no header should declare.
#include "core/raw_image.h"
#include "core/tga_texture.h"
#include "tools/mkdata/images/picture.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RawImage image;
    if (image.loadTga(data, size) && image.pixels.size() != size_t(image.width) * image.height * image.bytesPerPixel())
        __builtin_trap();
    if (image.loadBmp(data, size) && image.pixels.size() != size_t(image.width) * image.height * image.bytesPerPixel())
        __builtin_trap();
    if (image.loadOther(data, size) && image.pixels.size() != size_t(image.width) * image.height * 4)
        __builtin_trap();
    tga_t tga;
    tga.parse(data, size);
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    mkdata::Picture p(5, 3, mkdata::kPureBlue);
    p.at(1, 1) = {200, 100, 50, 255};
    p.at(4, 2) = {10, 20, 30, 128};
    return {mkdata::encodeTga(p, 24), mkdata::encodeTga(p, 32, true), mkdata::encodeTga(p, 8),
            mkdata::encodeBmp(p, 8), mkdata::encodeBmp(p, 24), mkdata::encodeBmp(p, 32), mkdata::encodePng(p),
            mkdata::encodePng(p, false)};
}
