// BSP version 30 lump numbers and record sizes, shared by the map writer and its corruptions.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace mapgen {

enum BspLump : int {
    LumpEntities = 0,
    LumpPlanes = 1,
    LumpTextures = 2,
    LumpVertexes = 3,
    LumpVisibility = 4,
    LumpNodes = 5,
    LumpTexinfo = 6,
    LumpFaces = 7,
    LumpLighting = 8,
    LumpClipnodes = 9,
    LumpLeafs = 10,
    LumpMarksurfaces = 11,
    LumpEdges = 12,
    LumpSurfedges = 13,
    LumpModels = 14,
    LumpCount = 15
};

constexpr int kBspVersion = 30;
constexpr int kHeaderSize = 4 + 8 * LumpCount; // 124
constexpr int kRecordSize[LumpCount] = {1, 20, 1, 12, 1, 24, 40, 20, 1, 8, 28, 2, 4, 4, 64};

inline std::int32_t readI32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= std::uint32_t(b[at + i]) << (8 * i);
    return static_cast<std::int32_t>(v);
}
inline void writeI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t value)
{
    std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        b[at + i] = (v >> (8 * i)) & 0xff;
}
inline std::int16_t readI16(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}
inline void writeI16(std::vector<std::uint8_t>& b, std::size_t at, std::int16_t value)
{
    std::uint16_t v = static_cast<std::uint16_t>(value);
    b[at] = v & 0xff;
    b[at + 1] = v >> 8;
}
inline float readF32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    std::int32_t i = readI32(b, at);
    float f;
    std::memcpy(&f, &i, 4);
    return f;
}

} // namespace mapgen
