// Crafted map files for the tests and benchmarks of hostile input: a map's lumps edited in memory (a deep
// node chain, replaced lumps, entity text) and WAD archives whose names all point at one texture.
#pragma once

#include "tools/mkdata/maps/bsp_layout.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace crafted {

using Bytes = std::vector<uint8_t>;

// A map file being edited: its directory and lumps, with new lumps appended at the end.
struct MapBytes {
    Bytes b;
    int32_t ofs(int lump) const { return mapgen::i32At(b, 4 + 8 * static_cast<std::size_t>(lump)); }
    int32_t len(int lump) const { return mapgen::i32At(b, 8 + 8 * static_cast<std::size_t>(lump)); }
    Bytes lump(int l) const { return Bytes(b.begin() + ofs(l), b.begin() + ofs(l) + len(l)); }
    void setDir(int lump, int32_t o, int32_t l)
    {
        mapgen::setI32(b, 4 + 8 * static_cast<std::size_t>(lump), o);
        mapgen::setI32(b, 8 + 8 * static_cast<std::size_t>(lump), l);
    }
    void replace(int lump, const Bytes& data)
    {
        while (b.size() % 4)
            b.push_back(0);
        setDir(lump, static_cast<int32_t>(b.size()), static_cast<int32_t>(data.size()));
        b.insert(b.end(), data.begin(), data.end());
    }
    std::string entityText() const
    {
        Bytes t = lump(mapgen::LumpEntities);
        while (!t.empty() && t.back() == 0)
            t.pop_back();
        return std::string(t.begin(), t.end());
    }
    void setEntityText(const std::string& text)
    {
        Bytes t(text.begin(), text.end());
        t.push_back(0);
        replace(mapgen::LumpEntities, t);
    }
    // Puts `depth` nodes in front of the world's root, each sending every point on to the next: the
    // tree answers as before, only deeper.
    void chainInFrontOfRoot(int depth)
    {
        Bytes planes = lump(mapgen::LumpPlanes);
        const int32_t plane = static_cast<int32_t>(planes.size() / 20);
        Bytes p(20, 0);
        mapgen::setI32(p, 12, static_cast<int32_t>(0xbf800000u)); // dist -1 with a zero normal: always in front
        mapgen::setI32(p, 16, 3);
        planes.insert(planes.end(), p.begin(), p.end());
        replace(mapgen::LumpPlanes, planes);

        Bytes nodes = lump(mapgen::LumpNodes);
        const int32_t first = static_cast<int32_t>(nodes.size() / 24);
        const std::size_t modelHead = static_cast<std::size_t>(ofs(mapgen::LumpModels)) + 36;
        const int32_t root = mapgen::i32At(b, modelHead);
        for (int k = 0; k < depth; ++k) {
            Bytes n(24, 0);
            mapgen::setI32(n, 0, plane);
            mapgen::setI16(n, 4, static_cast<int16_t>(k + 1 < depth ? first + k + 1 : root));
            mapgen::setI16(n, 6, -1);
            nodes.insert(nodes.end(), n.begin(), n.end());
        }
        replace(mapgen::LumpNodes, nodes);
        mapgen::setI32(b, static_cast<std::size_t>(ofs(mapgen::LumpModels)) + 36, first);
    }
};

// Appends `count` square faces of side 2 x half, level, centred on the origin and zStep apart, each
// walking four new edges between four new vertices (a copy of the first face's plane and texture).
inline void addLevelSquares(MapBytes& m, int count, float half, float zStep)
{
    Bytes vertices = m.lump(mapgen::LumpVertexes), edges = m.lump(mapgen::LumpEdges);
    Bytes surfedges = m.lump(mapgen::LumpSurfedges), faces = m.lump(mapgen::LumpFaces);
    Bytes face(faces.begin(), faces.begin() + 20);
    mapgen::setI16(face, 8, 4);
    for (int f = 0; f < count; ++f) {
        const std::size_t firstVertex = vertices.size() / 12, firstEdge = edges.size() / 4;
        const float corners[4][2] = {{-half, -half}, {half, -half}, {half, half}, {-half, half}};
        for (const auto& c : corners) {
            const float xyz[3] = {c[0], c[1], zStep * static_cast<float>(f)};
            vertices.resize(vertices.size() + 12);
            std::memcpy(vertices.data() + vertices.size() - 12, xyz, 12);
        }
        for (std::size_t e = 0; e < 4; ++e) {
            edges.resize(edges.size() + 4);
            mapgen::setI16(edges, edges.size() - 4, static_cast<int16_t>(firstVertex + e));
            mapgen::setI16(edges, edges.size() - 2, static_cast<int16_t>(firstVertex + (e + 1) % 4));
        }
        mapgen::setI32(face, 4, static_cast<int32_t>(surfedges.size() / 4));
        for (std::size_t e = 0; e < 4; ++e) {
            surfedges.resize(surfedges.size() + 4);
            mapgen::setI32(surfedges, surfedges.size() - 4, static_cast<int32_t>(firstEdge + e));
        }
        faces.insert(faces.end(), face.begin(), face.end());
    }
    m.replace(mapgen::LumpVertexes, vertices);
    m.replace(mapgen::LumpEdges, edges);
    m.replace(mapgen::LumpSurfedges, surfedges);
    m.replace(mapgen::LumpFaces, faces);
}

inline void writeBytes(const std::filesystem::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A WAD3 archive whose names all point at one texture lump of side x side texels.
inline Bytes aliasWad(int names, int side)
{
    const uint32_t pixels = static_cast<uint32_t>(side) * static_cast<uint32_t>(side);
    const uint32_t mip3 = 40 + pixels;
    const uint32_t palette = mip3 + static_cast<uint32_t>((side / 8) * (side / 8)) + 2;
    Bytes lump(palette + 768, 0);
    std::memcpy(lump.data(), "alias", 5);
    mapgen::setI32(lump, 16, side);
    mapgen::setI32(lump, 20, side);
    mapgen::setI32(lump, 24, 40);
    mapgen::setI32(lump, 36, static_cast<int32_t>(mip3));
    for (std::size_t i = 0; i < 768; ++i)
        lump[palette + i] = static_cast<uint8_t>(i);
    Bytes wad(12, 0);
    std::memcpy(wad.data(), "WAD3", 4);
    mapgen::setI32(wad, 4, names);
    wad.insert(wad.end(), lump.begin(), lump.end());
    mapgen::setI32(wad, 8, static_cast<int32_t>(wad.size()));
    for (int i = 0; i < names; ++i) {
        Bytes e(32, 0);
        mapgen::setI32(e, 0, 12);
        mapgen::setI32(e, 4, static_cast<int32_t>(lump.size()));
        mapgen::setI32(e, 8, static_cast<int32_t>(lump.size()));
        e[12] = 0x43;
        const std::string n = "t" + std::to_string(i);
        std::memcpy(e.data() + 16, n.data(), n.size());
        wad.insert(wad.end(), e.begin(), e.end());
    }
    return wad;
}

// The map's faces spread over `names` textures "t0".."tN" (sides of 64 in the map; the archive decides).
inline void useAliasTextures(MapBytes& m, int names)
{
    Bytes tex(4 + 4 * static_cast<std::size_t>(names), 0);
    mapgen::setI32(tex, 0, names);
    for (int i = 0; i < names; ++i) {
        mapgen::setI32(tex, 4 + 4 * static_cast<std::size_t>(i), static_cast<int32_t>(tex.size()));
        Bytes h(40, 0);
        const std::string n = "t" + std::to_string(i);
        std::memcpy(h.data(), n.data(), n.size());
        mapgen::setI32(h, 16, 64);
        mapgen::setI32(h, 20, 64);
        tex.insert(tex.end(), h.begin(), h.end());
    }
    m.replace(mapgen::LumpTextures, tex);
    const Bytes oldTexinfo = m.lump(mapgen::LumpTexinfo);
    Bytes texinfo;
    for (int i = 0; i < names; ++i) {
        Bytes t(oldTexinfo.begin(), oldTexinfo.begin() + 40);
        mapgen::setI32(t, 32, i);
        mapgen::setI32(t, 36, 1); // no lightmap: the extents stay within the lighting lump whatever the axes
        texinfo.insert(texinfo.end(), t.begin(), t.end());
    }
    m.replace(mapgen::LumpTexinfo, texinfo);
    Bytes faces = m.lump(mapgen::LumpFaces);
    for (std::size_t f = 0; f * 20 < faces.size(); ++f)
        mapgen::setI16(faces, f * 20 + 10, static_cast<int16_t>(f % static_cast<std::size_t>(names)));
    m.replace(mapgen::LumpFaces, faces);
}

} // namespace crafted
