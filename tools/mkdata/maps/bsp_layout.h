// BSP version 30 lump numbers and record sizes, shared by the map writer and its corruptions.
#pragma once

#include "platform/core/byte_reader.h"
#include "platform/core/byte_writer.h"

#include <cstdint>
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

// Reads and writes of single fields at a byte offset of a whole file, through the shared reader and writer.
inline std::int32_t i32At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    ByteReader r(b.data(), b.size());
    r.seek(at);
    return r.i32();
}
inline std::int16_t i16At(const std::vector<std::uint8_t>& b, std::size_t at)
{
    ByteReader r(b.data(), b.size());
    r.seek(at);
    return r.i16();
}
inline void setI32(std::vector<std::uint8_t>& b, std::size_t at, std::int32_t value) { ByteWriter(b, at).i32(value); }
inline void setI16(std::vector<std::uint8_t>& b, std::size_t at, std::int16_t value) { ByteWriter(b, at).i16(value); }

} // namespace mapgen
