// Visibility: the leaf of the eye, the leaves it sees inside the view, and one chain of faces per texture.
#include "world/world_map.h"

#include "core/matrix4f.h"

#include <algorithm>
#include <cstring>

namespace {

// Light style whose lightmap slot a face shows when it has one.
constexpr int lightStyle = 1;

// Builds the current map's per-frame draw lists. From the eye's leaf it walks that leaf's list of
// visible leaves, and links each face turned toward the eye into the chain of its texture.
// ChainPass is the start shared by both builders: it clears the drawn count, the face marks and
// the chain heads, and picks the eye leaf's visible list. buildVisibleChains also culls leaves
// against the camera's frustum, adds opaque brush entities, marks wireframe faces and picks each
// face's lightmap, while buildLeafChains links only world faces. Both builders end by copying the
// heads into markedChainHeads.
bool facesPoint(const WorldSurface& s, const Vec3f& p)
{
    // This is the signed distance of p from the face's plane. Side 0 faces along the normal, so a
    // point on the plane (e = 0) counts as facing for either side.
    const float e = p.x * s.plane.normal.x + p.y * s.plane.normal.y + p.z * s.plane.normal.z - s.plane.dist;
    return s.side == 0 ? e >= 0 : e <= 0;
}

} // namespace

void clearBitWords(uint32_t* words, std::size_t count)
{
    // An empty mark vector may give a null pointer, which memset must not receive.
    if (count)
        std::memset(words, 0, count * sizeof(uint32_t));
}

namespace {

// The chain builders share their start: counters, marks and chain heads cleared, the leaf's visible list.
struct ChainPass {
    WorldMap& map;
    const LeafList* visible = nullptr;

    ChainPass(WorldMap& m, const Vec3f& eye) : map(m)
    {
        map.drawnSurfaces = 0;
        map.markedChainHeads.clear();
        clearBitWords(map.faceMarks.data(), map.faceMarks.size());
        std::fill(map.textureChains.begin(), map.textureChains.end(), nullptr);
        // A negative leaf becomes a huge size_t and falls to kNone through the size test.
        const std::size_t leaf = static_cast<std::size_t>(map.findLeaf(eye));
        // A static empty list, so visible is never null.
        static const LeafList kNone;
        visible = leaf < map.visibleLeaves.size() ? &map.visibleLeaves[leaf] : &kNone;
    }

    void markAll()
    {
        // The count is capped by both the face count and the bits available. For 70 faces, words 0
        // and 1 are filled, and word 2 gets (1 << 6) - 1 = 0x3F for faces 64 to 69.
        const std::size_t n = std::min(map.surfaces.size(), map.faceMarks.size() * 32);
        std::fill(map.faceMarks.begin(), map.faceMarks.begin() + static_cast<std::ptrdiff_t>(n / 32), ~0u);
        if (n % 32)
            map.faceMarks[n / 32] |= (1u << (n % 32)) - 1;
    }

    // Every linked face is marked, every marked face linked.
    void finish() { map.markedChainHeads = map.textureChains; }

    bool marked(std::size_t f) const { return (map.faceMarks[f >> 5] >> (f & 31)) & 1u; }

    // The face is put at the head of its texture's chain, so each chain lists its faces in the
    // reverse of the order they were linked.
    void link(std::size_t f, WorldSurface& s)
    {
        map.faceMarks[f >> 5] |= 1u << (f & 31);
        WorldSurface*& head = map.textureChains[static_cast<std::size_t>(s.texture)];
        s.chainNext = head;
        head = &s;
        ++map.drawnSurfaces;
    }
};

} // namespace

GLTexture* WorldSurface::shownLightmap() const
{
    for (std::size_t k = 0; k < styles.size(); ++k)
        if (styles[k] == lightStyle)
            return lightmaps[k];
    return lightmaps[0];
}

void WorldMap::buildVisibleChains(const Camera& camera)
{
    buildFrustum(camera);
    ChainPass pass(*this, camera.position());
    culledCount = 0;
    const Vec3f& eye = camera.position();
    if (pass.visible->empty()) {
        // No visibility data for this leaf: every face, without any test.
        for (auto& s : surfaces) {
            WorldSurface*& head = textureChains[static_cast<std::size_t>(s->texture)];
            s->chainNext = head;
            head = s.get();
        }
        pass.markAll();
        pass.finish();
        return;
    }
    // The mark test comes first, so a face listed by several leaves is linked once; faces turned
    // away from the eye are skipped.
    auto consider = [&](std::size_t f) {
        if (pass.marked(f))
            return;
        WorldSurface& s = *surfaces[f];
        if (!facesPoint(s, eye))
            return;
        pass.link(f, s);
        if (wireframe)
            s.wireframeMark = true;
        s.currentLightmap = s.shownLightmap();
    };
    for (int l : *pass.visible) {
        const bsp_leaf_t& leaf = bsp->leafs[static_cast<std::size_t>(l)];
        // The test uses the frustum built by buildFrustum at the start of this method; culledCount
        // counts the leaves rejected here.
        if (boxCulled(leaf.leaf.mins, leaf.leaf.maxs)) {
            ++culledCount;
            continue;
        }
        for (const BrushEntity* e : leaf.opaqueEntities) {
            // A negative model index names no model, so the entity adds no faces.
            if (e->model < 0)
                continue;
            const bsp_model_t& m = bsp->models[static_cast<std::size_t>(e->model)];
            for (int f = m.firstface; f < m.firstface + m.numfaces; ++f)
                consider(static_cast<std::size_t>(f));
        }
        const uint16_t* marks = bsp->marksurfaces.data() + leaf.leaf.firstmarksurface;
        for (int i = 0; i < leaf.leaf.nummarksurfaces; ++i)
            consider(marks[i]);
    }
    pass.finish();
}

void WorldMap::buildLeafChains(const Vec3f& p)
{
    ChainPass pass(*this, p);
    for (int l : *pass.visible) {
        const bsp_dleaf_t& leaf = bsp->leafs[static_cast<std::size_t>(l)].leaf;
        const uint16_t* marks = bsp->marksurfaces.data() + leaf.firstmarksurface;
        for (int i = 0; i < leaf.nummarksurfaces; ++i) {
            const std::size_t f = marks[i];
            if (!pass.marked(f) && facesPoint(*surfaces[f], p))
                pass.link(f, *surfaces[f]);
        }
    }
    pass.finish();
}

void WorldMap::animateTextures(float dt)
{
    // Each frame lasts just over 0.5 s, and the frames wrap after 8 (7 goes to 0). The timer is
    // reset to 0 rather than reduced by 0.5, so any time beyond the threshold is dropped.
    animTimer += dt;
    if (animTimer > 0.5f) {
        animFrame = (animFrame + 1) % 8;
        animTimer = 0;
    }
}
