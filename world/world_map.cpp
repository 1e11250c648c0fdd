// Map loading: surfaces with their textures, animated frames and lightmaps, and the visibility lists.
#include "world/world_map.h"

#include "core/exceptions.h"
#include "core/gl_texture.h"
#include "world/map_limits.h"
#include "world/world_arrays.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>

Vec3Array g_worldVertices;
Vec2Array g_worldTexCoords;
Vec2Array g_worldLightmapCoords;

static_assert(sizeof(void*) != 8 || (sizeof(WorldSurface) <= 128 && offsetof(WorldSurface, wireframeMark) < 64),
              "a surface stays within two cache lines, what the frames and the collision index read in the first");

namespace {

// Lightmaps larger than this many bytes are not built (the face is drawn without one).
constexpr int kMaxLightmapBytes = 1000;

// Texture coordinates of a hostile map can exceed the float range; saturate rather than convert out of range.
float toFloat(double d)
{
    if (d > std::numeric_limits<float>::max())
        return std::numeric_limits<float>::max();
    if (d < -std::numeric_limits<float>::max())
        return -std::numeric_limits<float>::max();
    return static_cast<float>(d);
}

} // namespace

WorldMap::WorldMap()
{
    buildBodyHulls(false, false);
    buildBodyHulls(true, false);
    buildBodyHulls(false, true);
    buildBodyHulls(true, true);
}

WorldMap::~WorldMap()
{
    // The GL context may be gone at this point: the Engine unloads explicitly before it closes the window.
    // The world arrays are left alone: at process exit they may already be destroyed (another file's globals).
    clearMap(false);
    wads.clear();
    releaseCollision();
}

std::unique_ptr<GLTexture> WorldMap::upload(const void* pixels, int w, int h, GLenum format, int filterMode) const
{
    if (!uploadTexture)
        return nullptr;
    return uploadTexture(pixels, w, h, format, filterMode);
}

void WorldMap::addWad(const std::string& path) { wads.push_back(std::make_unique<wad_file_t>(path)); }

void WorldMap::addWad(std::unique_ptr<wad_file_t> wad) { wads.push_back(std::move(wad)); }

bool WorldMap::findWadTexture(const std::string& name, WadTexture& out) const
{
    for (const auto& w : wads)
        if (w->findTexture(name, out))
            return true;
    return false;
}

int WorldMap::findTexture(const std::string& name) const
{
    // The index covers the entries the loader appended; a table changed by other hands is searched in full.
    if (textureIndex_.size() <= textures.size()) {
        auto it = textureIndex_.find(name);
        if (it != textureIndex_.end() && it->second < static_cast<int>(textures.size()) &&
            textures[static_cast<std::size_t>(it->second)]->name == name)
            return it->second;
        if (indexedTextures_ == textures.size())
            return -1;
    }
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->name == name)
            return static_cast<int>(i);
    return -1;
}

void WorldMap::unload()
{
    clearMap(true);
    // The archives belong to the map: their descriptors go with it.
    wads.clear();
    wadsOfLoadedMap_ = 0;
}

void WorldMap::clearMap(bool releaseArrays)
{
    releaseCollision();
    if (drawBuffer_)
        releaseDrawBuffers();
    surfaces.clear();
    textures.clear();
    lightmapPages.clear();
    lightmapPageSize = lightmapPageCount = 0;
    lightmapPageHeights.clear();
    pageFaces_.clear();
    atlasShelves_.clear();
    faceMarks.clear();
    markedChainHeads.clear();
    forgetDrawTables();
    bsp.reset();
    for (auto& t : skyTextures)
        t.reset();
    skyImagesFound = 0;
    visibleLeaves.clear();
    visRows_.clear();
    textureChains.clear();
    // The entity records point into the leaves of the freed map; clear them with it.
    opaqueEntities.clear();
    transparentEntities.clear();
    resolvedNames_.clear();
    missingNames_.clear();
    miptexTextures_.clear();
    textureIndex_.clear();
    indexedTextures_ = 0;
    pendingUploads_.clear();
    decoded_.clear();
    texelsThisLoad_ = 0;
    // A failed or finished map leaves no game data behind for the next one.
    spawnsGign.clear();
    spawnsTerro.clear();
    armouries.clear();
    ladderModels.clear();
    hasFlags = 0;
    flagPosGign = flagPosTerro = capturePosGign = capturePosTerro = Vec3f();
    if (releaseArrays) {
        g_worldVertices.release();
        g_worldTexCoords.release();
        g_worldLightmapCoords.release();
    }
}

void WorldMap::beginLoad()
{
    clearMap(true);
    // Archives added before the previous load belonged to that map; those added since are for this one.
    wads.erase(wads.begin(), wads.begin() + static_cast<std::ptrdiff_t>(std::min(wadsOfLoadedMap_, wads.size())));
    wadsOfLoadedMap_ = 0;
}

namespace {

// Reads the map file; a failed read leaves nothing of the previous map behind and turns an exhausted
// allocation into the loaders' out_of_memory.
template <class Make> std::unique_ptr<bsp_file_t> readBspOrUnload(WorldMap& world, Make make)
{
    try {
        return make();
    } catch (const std::bad_alloc&) {
        world.unload();
        throw out_of_memory();
    } catch (...) {
        world.unload();
        throw;
    }
}

} // namespace

void WorldMap::load(const std::string& bspPath)
{
    beginLoad();
    build(readBspOrUnload(*this, [&] { return std::make_unique<bsp_file_t>(bspPath, includeRoot); }));
}

void WorldMap::load(const uint8_t* bytes, std::size_t size)
{
    beginLoad();
    build(readBspOrUnload(*this, [&] { return std::make_unique<bsp_file_t>(bytes, size, includeRoot); }));
}

void WorldMap::build(std::unique_ptr<bsp_file_t> file)
{
    bsp = std::move(file);
    try {
        decompressVisibility();
        faceMarks.assign(bsp->faces.size() / 32 + 1, 0);
        surfaces.resize(bsp->faces.size());
        std::size_t vertices = 0;
        for (const bsp_face_t& f : bsp->faces)
            vertices += static_cast<std::size_t>(f.numedges);
        g_worldVertices.reserveMore(vertices);
        g_worldTexCoords.reserveMore(vertices);
        g_worldLightmapCoords.reserveMore(vertices);
        miptexTextures_.assign(bsp->miptex.size(), -1);
        for (std::size_t f = 0; f < bsp->faces.size(); ++f)
            buildSurface(static_cast<int>(f));
        buildLightmapAtlas();
        textureChains.assign(textures.size(), nullptr);
        if (uploadTexture) {
            bindClientArrays();
            uploadDrawBuffers();
        }
        buildSky();
        scanEntities();
        setupBrushEntities();
        // Surface hulls are built by the queries that need them (WorldMap::faceHull).
        buildFaceGrid();
        // The GL gets the texels last: the work it does on them in its own threads (the smaller levels)
        // then no longer runs alongside the memory-heavy steps above.
        uploadPendingTextures();
        uploadLightmapPages();
        decoded_.clear(); // decoded pixels serve this load only
        wadsOfLoadedMap_ = wads.size();
    } catch (const std::bad_alloc&) {
        unload();
        throw out_of_memory();
    } catch (...) {
        unload();
        throw;
    }
}

std::vector<int> decompressVisRow(const std::vector<uint8_t>& vis, int visofs, int visLeafs, int numLeafs)
{
    std::vector<int> out;
    if (visofs < 0)
        return out;
    std::size_t p = static_cast<std::size_t>(visofs);
    // Every leaf 1..visLeafs is covered: stopping below visLeafs would drop the last leaf whenever
    // visLeafs % 8 == 1.
    for (int64_t k = 1; k <= visLeafs;) {
        if (p >= vis.size())
            throw basic_exception::format(ErrorKind::Format, "visibility row at %d is truncated", visofs);
        uint8_t b = vis[p];
        if (b) {
            for (int i = 0; i < 8; ++i) {
                int64_t leaf = k + i;
                if ((b >> i) & 1 && leaf <= visLeafs && leaf < numLeafs)
                    out.push_back(static_cast<int>(leaf));
            }
            k += 8;
            p += 1;
        } else {
            if (p + 1 >= vis.size())
                throw basic_exception::format(ErrorKind::Format, "visibility row at %d is truncated", visofs);
            k += 8 * static_cast<int64_t>(vis[p + 1]);
            p += 2;
        }
    }
    return out;
}

DecodedVisibility decodeVisibility(const bsp_file_t& bsp)
{
    DecodedVisibility out;
    const int visLeafs = bsp.models.empty() ? 0 : bsp.models[0].visleafs;
    const int numLeafs = static_cast<int>(bsp.leafs.size());
    std::unordered_map<int32_t, int> byOffset;
    out.rowOfLeaf.reserve(bsp.leafs.size());
    // A crafted file can give every leaf its own long row; real maps list far fewer leaves than this.
    constexpr std::size_t kMaxListedLeaves = maplimits::kMaxVisibleListed, kMaxRowBytes = maplimits::kMaxVisRowBytes;
    std::size_t listed = 0, walked = 0;
    for (std::size_t i = 0; i < bsp.leafs.size(); ++i) {
        const int32_t visofs = bsp.leafs[i].leaf.visofs;
        if (visofs < 0) {
            out.rowOfLeaf.push_back(-1);
            continue;
        }
        auto it = byOffset.find(visofs);
        if (it == byOffset.end()) {
            try {
                out.rows.push_back(std::make_unique<std::vector<int>>(decompressVisRow(bsp.visibility, visofs, visLeafs, numLeafs)));
            } catch (const basic_exception&) {
                throw basic_exception::format(ErrorKind::Format, "visibility row of leaf %d is truncated", static_cast<int>(i));
            }
            listed += out.rows.back()->size();
            walked += static_cast<std::size_t>(visLeafs) / 8 + 1;
            if (listed > kMaxListedLeaves || walked > kMaxRowBytes)
                throw basic_exception::format(ErrorKind::Limit, "visibility lump decodes to more than %zu visible leaves",
                                              kMaxListedLeaves);
            it = byOffset.emplace(visofs, static_cast<int>(out.rows.size()) - 1).first;
        }
        out.rowOfLeaf.push_back(it->second);
    }
    return out;
}

void WorldMap::decompressVisibility()
{
    visibleLeaves.clear();
    visRows_.clear();
    DecodedVisibility vis = decodeVisibility(*bsp);
    visRows_ = std::move(vis.rows);
    static const std::vector<int> kNone;
    visibleLeaves.reserve(vis.rowOfLeaf.size());
    for (int row : vis.rowOfLeaf)
        visibleLeaves.emplace_back(row < 0 ? &kNone : visRows_[static_cast<std::size_t>(row)].get());
}

int WorldMap::loadTexture(const std::string& name)
{
    std::vector<std::string> tries;
    if (!name.empty() && name[0] == '+') {
        const std::string rest = name.size() > 3 ? name.substr(3) : std::string();
        for (int frame = 0; frame < 8; ++frame)
            tries.push_back(("+" + std::to_string(frame) + "~" + rest).substr(0, 30));
    } else {
        tries.push_back(name);
    }

    int first = -1, appended = 0;
    for (const std::string& n : tries) {
        const WadTexture* pixels = decodedTexture(n);
        if (!pixels)
            continue;
        // Every entry counts, aliases of one lump included: each becomes its own texture.
        texelsThisLoad_ += static_cast<uint64_t>(pixels->width) * static_cast<uint64_t>(pixels->height);
        if (texelsThisLoad_ > maplimits::kMaxTexelsPerLoad)
            throw basic_exception::format(ErrorKind::Limit, "textures of the map above the limit of %llu texels per load",
                                          static_cast<unsigned long long>(maplimits::kMaxTexelsPerLoad));
        auto t = std::make_unique<WorldTexture>();
        t->name = n;
        t->width = pixels->width;
        t->height = pixels->height;
        t->frameCount = 0;
        textures.push_back(std::move(t));
        if (uploadTexture)
            pendingUploads_.emplace_back(textures.size() - 1, pixels);
        noteTexture();
        if (first < 0)
            first = static_cast<int>(textures.size()) - 1;
        ++appended;
    }
    if (appended) {
        textures[static_cast<std::size_t>(first)]->frameCount = appended;
        return first;
    }
    if (textures.empty()) {
        // A face whose texture no archive holds takes the last entry; with none yet, a neutral grey stands in
        // so the index stays inside the table.
        std::vector<uint8_t> grey(16 * 16 * 3, 128);
        auto t = std::make_unique<WorldTexture>();
        t->width = t->height = 16;
        t->glTexture = upload(grey.data(), 16, 16, GL_RGB, 0);
        textures.push_back(std::move(t));
        noteTexture();
    }
    return static_cast<int>(textures.size()) - 1;
}

void WorldMap::uploadPendingTextures()
{
    for (const auto& [entry, pixels] : pendingUploads_)
        textures[entry]->glTexture = upload(pixels->pixels.data(), pixels->width, pixels->height,
                                            pixels->bytesPerPixel == 4 ? GL_RGBA : GL_RGB, 0);
    pendingUploads_.clear();
}

void WorldMap::noteTexture()
{
    if (indexedTextures_ + 1 == textures.size())
        textureIndex_.emplace(textures.back()->name, static_cast<int>(textures.size()) - 1); // first entry wins
    indexedTextures_ = textures.size();
}

const WadTexture* WorldMap::decodedTexture(const std::string& name)
{
    for (std::size_t w = 0; w < wads.size(); ++w) {
        const int entry = wads[w]->findEntry(name);
        if (entry < 0)
            continue;
        // Names that point at the same bytes decode them once per load.
        const wad_entry_t& e = wads[w]->directory()[static_cast<std::size_t>(entry)];
        const bool transparent = !name.empty() && name[0] == '{';
        DecodedKey key{w, e.filepos, e.disksize, transparent};
        auto it = decoded_.find(key);
        if (it == decoded_.end()) {
            WadTexture t;
            wads[w]->decodeEntry(entry, name, t);
            it = decoded_.emplace(key, std::move(t)).first;
        }
        return &it->second;
    }
    return nullptr;
}

int WorldMap::resolveTexture(std::size_t miptex)
{
    int& known = miptexTextures_[miptex];
    if (known >= 0)
        return known;
    // The name is lower-cased in the map's own header so later readers see it that way.
    bsp_miptex_t& mt = bsp->miptex[miptex];
    for (char& c : mt.name)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string name = bsp->miptexName(miptex);
    int tex = findTexture(name);
    if (tex >= 0)
        return known = tex; // entries are only appended during a load: the name keeps this entry
    auto it = resolvedNames_.find(name);
    if (it != resolvedNames_.end())
        return known = it->second;
    if (missingNames_.count(name))
        return static_cast<int>(textures.size()) - 1; // still the entry added last, as on the first miss
    const std::size_t before = textures.size();
    tex = loadTexture(name);
    // An animation whose frame 0 no archive holds is never found under its own name: remember the
    // answer, or every later face naming it would append its frames again.
    if (name[0] == '+' && textures.size() > before && findTexture(name) < 0)
        resolvedNames_[name] = tex;
    // A name no archive holds is not asked again: the archives do not change during a load.
    if (textures.size() == before || (before == 0 && textures.size() == 1 && textures[0]->name.empty()))
        missingNames_.insert(name);
    return tex;
}

void WorldMap::buildSurface(int f)
{
    const bsp_face_t& face = bsp->faces[static_cast<std::size_t>(f)];
    // Default-initialised: every member has its initialiser, so the zero fill of value-initialisation
    // would only write the fresh slot twice.
    std::unique_ptr<WorldSurface> s(new WorldSurface);
    s->index = f;
    s->collidable = 1;
    const bsp_plane_t& pl = bsp->planes[static_cast<std::size_t>(face.planenum)];
    s->plane.normal = {pl.normal[0], pl.normal[1], pl.normal[2]};
    s->plane.dist = pl.dist;
    s->plane.type = pl.type;
    s->side = face.side;
    s->primitive = face.numedges == 3 ? GL_TRIANGLES : face.numedges == 4 ? GL_QUADS : GL_POLYGON;

    const bsp_texinfo_t& ti = bsp->texinfo[static_cast<std::size_t>(face.texinfo)];
    s->texinfoFlags = ti.flags;

    s->texture = resolveTexture(static_cast<std::size_t>(ti.miptex));

    // Vertices of the face, walked through its surfedges (only the first numedges are written and read).
    bsp_vertex_t verts[BSP_MAX_FACE_EDGES];
    for (int k = 0; k < face.numedges; ++k) {
        int32_t e = bsp->surfedges[static_cast<std::size_t>(face.firstedge + k)];
        const bsp_edge_t& edge = bsp->edges[static_cast<std::size_t>(e >= 0 ? e : -static_cast<int64_t>(e))];
        verts[k] = bsp->vertexes[e >= 0 ? edge.v[0] : edge.v[1]];
    }

    double smin = 100000, smax = -100000, tmin = 100000, tmax = -100000;
    double sv[BSP_MAX_FACE_EDGES], tv[BSP_MAX_FACE_EDGES];
    for (int k = 0; k < face.numedges; ++k) {
        const Vec3f v{verts[k].point[0], verts[k].point[1], verts[k].point[2]};
        sv[k] = v.x * ti.vecs[0][0] + v.y * ti.vecs[0][1] + v.z * ti.vecs[0][2] + ti.vecs[0][3];
        tv[k] = v.x * ti.vecs[1][0] + v.y * ti.vecs[1][1] + v.z * ti.vecs[1][2] + ti.vecs[1][3];
        smin = std::min(smin, sv[k]);
        smax = std::max(smax, sv[k]);
        tmin = std::min(tmin, tv[k]);
        tmax = std::max(tmax, tv[k]);
    }

    if (ti.flags == 0) {
        // Extents in luxels; computed in double and bounded, so a hostile face cannot overflow the size test.
        double es = std::ceil(smax / 16) - std::floor(smin / 16);
        double et = std::ceil(tmax / 16) - std::floor(tmin / 16);
        auto luxels = [](double e) { return (e >= 0 && e <= 4096) ? static_cast<int>(e) + 1 : 4097; };
        s->lightmapWidth = luxels(es);
        s->lightmapHeight = luxels(et);
        s->lightOffset = face.lightofs;
        const int64_t bytes = static_cast<int64_t>(s->lightmapWidth) * s->lightmapHeight * 3;
        if (bytes <= kMaxLightmapBytes) {
            if (face.styles[0] != 255 && face.lightofs >= 0) {
                if (static_cast<uint64_t>(face.lightofs) + static_cast<uint64_t>(bytes) > bsp->lighting.size())
                    throw basic_exception::format(ErrorKind::Format, "bsp_file_t: face %d lightmap index (lightofs %d) out of range", f, face.lightofs);
                s->styles[0] = face.styles[0];
                s->lightmapBuilt = true; // placed in an atlas page once every face is built
            }
        }
    }

    const bsp_miptex_t& mt = bsp->miptex[static_cast<std::size_t>(ti.miptex)];
    const float invW = 1.0f / static_cast<float>(mt.width);
    const float invH = 1.0f / static_cast<float>(mt.height);
    const double midS = (smin + smax) / 2, midT = (tmin + tmax) / 2;
    const double lmw = s->lightmapWidth > 0 ? s->lightmapWidth : 1, lmh = s->lightmapHeight > 0 ? s->lightmapHeight : 1;
    s->firstVertex = static_cast<int>(g_worldVertices.count());
    s->vertexCount = face.numedges;
    float* xyz = g_worldVertices.append(static_cast<std::size_t>(face.numedges));
    float* st = g_worldTexCoords.append(static_cast<std::size_t>(face.numedges));
    float* lm = g_worldLightmapCoords.append(static_cast<std::size_t>(face.numedges));
    for (int k = 0; k < face.numedges; ++k, xyz += 3, st += 2, lm += 2) {
        xyz[0] = verts[k].point[0];
        xyz[1] = verts[k].point[1];
        xyz[2] = verts[k].point[2];
        st[0] = toFloat(sv[k]) * invW;
        st[1] = toFloat(tv[k]) * invH;
        // Floating-point halves: an odd-sized lightmap stays centred on its face.
        lm[0] = toFloat(((sv[k] - midS) / 16 + lmw / 2.0) / lmw);
        lm[1] = toFloat(((tv[k] - midT) / 16 + lmh / 2.0) / lmh);
    }

    if (s->side == 0) {
        s->frontNormal = s->plane.normal;
        s->frontOffset = -s->plane.dist;
    } else {
        s->frontNormal = s->plane.normal.negated();
        s->frontOffset = s->plane.dist;
    }
    surfaces[static_cast<std::size_t>(f)] = std::move(s);
}

int WorldMap::findLeaf(const Vec3f& p) const
{
    if (!bsp)
        return 0;
    int node = bsp->models[0].headnode[0];
    // The reader refused cycles; the bound only guards against a tree it did not see.
    for (std::size_t steps = 0; steps <= bsp->nodes.size(); ++steps) {
        const bsp_node_t& n = bsp->nodes[static_cast<std::size_t>(node)];
        const bsp_plane_t& pl = bsp->planes[static_cast<std::size_t>(n.planenum)];
        float d;
        if (pl.type >= 0 && pl.type <= 2)
            d = (pl.type == 0 ? p.x : pl.type == 1 ? p.y : p.z) - pl.dist;
        else
            d = pl.normal[0] * p.x + pl.normal[1] * p.y + pl.normal[2] * p.z - pl.dist;
        int child = n.children[d >= 0 ? 0 : 1];
        if (child < 0)
            return -(child + 1);
        node = child;
    }
    return 0;
}
