// Fuzz target: a model texture's resampling to power-of-two sides, from a width and height and as many
// palette indexes plus a 768-byte palette as the model parser guarantees before it resamples.
#include "combat/model_mdl.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

int32_t readI32(const uint8_t* p)
{
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

int expectedSide(int v)
{
    int p = 1;
    while (p < v && p < 256)
        p *= 2;
    return p;
}

std::vector<uint8_t> image(int32_t w, int32_t h, uint8_t fill)
{
    std::vector<uint8_t> v(8 + size_t(w) * size_t(h) + 768);
    for (int b = 0; b < 4; ++b) {
        v[size_t(b)] = uint8_t(uint32_t(w) >> (8 * b));
        v[size_t(4 + b)] = uint8_t(uint32_t(h) >> (8 * b));
    }
    for (size_t i = 8; i < v.size(); ++i)
        v[i] = uint8_t(fill + i * 7);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    const int32_t w = readI32(data), h = readI32(data + 4);
    // The parser refuses a side of zero or less and any image whose indexes and palette overrun the file.
    if (w <= 0 || h <= 0 || size_t(w) * size_t(h) + 768 > size - 8)
        return 0;
    // Exact copies: a read past either buffer is caught.
    const std::vector<uint8_t> indexes(data + 8, data + 8 + size_t(w) * size_t(h));
    const std::vector<uint8_t> palette(data + 8 + indexes.size(), data + 8 + indexes.size() + 768);
    const RgbaImage out = resampleTexture(indexes.data(), w, h, palette.data());
    if (out.width != expectedSide(w) || out.height != expectedSide(h) ||
        out.pixels.size() != size_t(out.width) * size_t(out.height) * 4)
        __builtin_trap();
    for (size_t i = 3; i < out.pixels.size(); i += 4)
        if (out.pixels[i] != 255)
            __builtin_trap();
    // A one-colour image stays that colour.
    bool oneColour = true;
    for (uint8_t x : indexes)
        oneColour = oneColour && x == indexes[0];
    for (size_t i = 0; oneColour && i < out.pixels.size(); i += 4)
        if (std::memcmp(&out.pixels[i], &palette[3 * size_t(indexes[0])], 3) != 0)
            __builtin_trap();
    return 0;
}

extern "C" std::vector<std::vector<uint8_t>> vtFuzzSeeds()
{
    return {image(1, 1, 0), image(3, 1, 5), image(16, 16, 9), image(300, 2, 1), image(64, 40, 3), image(2, 257, 7)};
}
