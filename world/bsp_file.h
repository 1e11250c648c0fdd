// Compiled map file (BSP version 30): its lumps in memory, checked so that every index they hold is usable.
#pragma once

#include "world/entity_script.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct BrushEntity;

enum BspLump {
    LUMP_ENTITIES = 0, LUMP_PLANES, LUMP_TEXTURES, LUMP_VERTEXES, LUMP_VISIBILITY, LUMP_NODES, LUMP_TEXINFO,
    LUMP_FACES, LUMP_LIGHTING, LUMP_CLIPNODES, LUMP_LEAFS, LUMP_MARKSURFACES, LUMP_EDGES, LUMP_SURFEDGES,
    LUMP_MODELS, BSP_LUMP_COUNT
};

#pragma pack(push, 1)
struct bsp_lump_t { int32_t offset, length; };
struct bsp_header_t { int32_t version; bsp_lump_t lumps[BSP_LUMP_COUNT]; };
struct bsp_plane_t { float normal[3]; float dist; int32_t type; };
struct bsp_miptex_t { char name[16]; uint32_t width, height; uint32_t mipOffset[4]; };
struct bsp_vertex_t { float point[3]; };
struct bsp_node_t { int32_t planenum; int16_t children[2]; int16_t mins[3], maxs[3]; uint16_t firstface, numfaces; };
struct bsp_texinfo_t { float vecs[2][4]; int32_t miptex; int32_t flags; };
struct bsp_face_t { int16_t planenum; int16_t side; int32_t firstedge; int16_t numedges; int16_t texinfo; uint8_t styles[4]; int32_t lightofs; };
struct bsp_clipnode_t { int32_t planenum; int16_t children[2]; };
struct bsp_dleaf_t { int32_t contents; int32_t visofs; int16_t mins[3], maxs[3]; uint16_t firstmarksurface, nummarksurfaces; uint8_t ambient[4]; };
struct bsp_edge_t { uint16_t v[2]; };
struct bsp_model_t { float mins[3], maxs[3], origin[3]; int32_t headnode[4]; int32_t visleafs; int32_t firstface, numfaces; };
#pragma pack(pop)

static_assert(sizeof(bsp_header_t) == 124 && sizeof(bsp_plane_t) == 20 && sizeof(bsp_miptex_t) == 40);
static_assert(sizeof(bsp_node_t) == 24 && sizeof(bsp_texinfo_t) == 40 && sizeof(bsp_face_t) == 20);
static_assert(sizeof(bsp_dleaf_t) == 28 && sizeof(bsp_edge_t) == 4 && sizeof(bsp_model_t) == 64);

// A leaf record plus the brush entities that touch it (filled by the entity pass, empty after reading).
struct bsp_leaf_t {
    bsp_dleaf_t leaf{};
    std::vector<BrushEntity*> opaqueEntities;
    std::vector<BrushEntity*> transparentEntities;

    bsp_leaf_t() = default;
    explicit bsp_leaf_t(const bsp_dleaf_t& d) : leaf(d) {}
    bsp_leaf_t(const bsp_leaf_t& o) : leaf(o.leaf) {}
    bsp_leaf_t& operator=(const bsp_leaf_t& o) { leaf = o.leaf; opaqueEntities.clear(); transparentEntities.clear(); return *this; }
};

// Faces may have at most this many edges: the traces walk polygons in fixed 32-vertex buffers.
constexpr int BSP_MAX_FACE_EDGES = 32;

// Read-only bytes of one lump, kept where the reader found them (the mapped file, or the reader's own copy).
class LumpBytes {
public:
    LumpBytes() = default;
    LumpBytes(const uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const uint8_t* begin() const { return data_; }
    const uint8_t* end() const { return data_ + size_; }
    uint8_t operator[](std::size_t i) const { return data_[i]; }

private:
    const uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

class bsp_file_t {
public:
    // Reads "data/map/<name>.bsp" or any path. Throws basic_exception (fixed texts) or out_of_memory.
    explicit bsp_file_t(const std::string& path, const std::string& includeRoot = "data/map/");
    // The same from bytes in memory: the entry point of the fuzz target.
    bsp_file_t(const uint8_t* bytes, std::size_t size, const std::string& includeRoot = "data/map/");

    bsp_header_t header{};
    std::vector<bsp_model_t> models;
    std::vector<bsp_face_t> faces;
    std::vector<bsp_plane_t> planes;
    std::vector<bsp_edge_t> edges;
    std::vector<int32_t> surfedges;
    std::vector<bsp_vertex_t> vertexes;
    std::vector<bsp_texinfo_t> texinfo;
    std::vector<bsp_miptex_t> miptex; // names lower-cased in place by the world loader
    // The largest lump, used only to fill lightmaps: read in place from the mapped file rather than copied.
    LumpBytes lighting;
    std::vector<bsp_node_t> nodes;
    std::vector<bsp_clipnode_t> clipnodes;
    std::vector<bsp_leaf_t> leafs;
    std::vector<uint16_t> marksurfaces;
    std::vector<uint8_t> visibility;
    std::vector<char> entityText;

    EntityScript script;
    int num_entities() const { return static_cast<int>(script.entities.size()); }
    const MapEntity& entity(int i) const { return script.entities[static_cast<std::size_t>(i)]; }

    // Value of key in entity (the one written last), "" when absent or when the entity does not exist.
    const std::string& GetKeyValue(int entity, const std::string& key) const;
    float GetKeyFloat(int entity, const std::string& key) const;

    // Texture name of a miptex header, bounded to its 16 bytes.
    std::string miptexName(std::size_t i) const;

private:
    void read(const uint8_t* bytes, std::size_t size);

    std::vector<uint8_t> lightingCopy_;
    void validate() const;
};
