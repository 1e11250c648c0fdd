// Entity passes of a loaded map: sky images, spawn points, flags, ladders, brush entities and their leaves.
#include "world/world_map.h"

#include "core/exceptions.h"
#include "core/gl_texture.h"
#include "core/math_util.h"
#include "core/raw_image.h"
#include "platform/core/data_path.h"
#include "world/map_limits.h"
#include "world/world_arrays.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace {

// Reads up to n numbers the way sscanf does with "%d %d %d" (or "%f %f %f"): each number may be preceded by
// blanks, and reading stops at the first text that is not a number. Out-of-range integers saturate instead
// of invoking undefined behaviour. Returns how many were read.
int scanInts(const char* s, int n, int* out)
{
    int got = 0;
    while (got < n) {
        // Blanks are skipped before strtol, so "end == s" below means the text at this position is
        // not a number at all.
        while (std::isspace(static_cast<unsigned char>(*s)))
            ++s;
        char* end = nullptr;
        errno = 0;
        long v = std::strtol(s, &end, 10);
        // Reading stops at the first non-number and the remaining outputs keep what the caller put
        // there. "12 x 5" yields one number.
        if (end == s)
            break;
        // strtol saturates at the limits of long; these clamps then fit the value into int, so
        // "99999999999" reads as INT_MAX.
        if (v > INT_MAX)
            v = INT_MAX;
        if (v < INT_MIN)
            v = INT_MIN;
        out[got++] = static_cast<int>(v);
        s = end;
    }
    return got;
}

int scanFloats(const char* s, int n, float* out)
{
    int got = 0;
    while (got < n) {
        char* end = nullptr;
        // strtof skips leading blanks itself, so no separate skip is needed.
        float v = std::strtof(s, &end);
        if (end == s)
            break;
        out[got++] = v;
        s = end;
    }
    return got;
}

Vec3f intOrigin(const std::string& text)
{
    int v[3] = {0, 0, 0};
    // Components that do not parse stay 0. "1.5 2 3" reads 1, then stops at ".5", giving (1, 0,
    // 0).
    scanInts(text.c_str(), 3, v);
    return {static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2])};
}

// "*n": true with n when the text is a '*' followed by a number.
bool parseModelRef(const std::string& text, int& n)
{
    if (text.empty() || text[0] != '*')
        return false;
    // scanInts skips blanks, so "* 3" is accepted as 3. "*-2" parses as -2, and "*" alone or
    // "model.mdl" is rejected.
    return scanInts(text.c_str() + 1, 1, &n) == 1;
}

// Image i of the sky is loaded from suffix i, so skyTextures follows this order.
const char* const kSkySuffixes[6] = {"ft.tga", "bk.tga", "lf.tga", "rt.tga", "up.tga", "dn.tga"};

} // namespace

bool WorldMap::skyImagePaths(const std::string& skyname, std::array<std::string, 6>& out)
{
    // The name comes from the map's entity text (a downloaded file): it may name a sky, never a path.
    if (!skyname.empty() && !platform::isSafeResourceName(skyname))
        return false;
    // An empty name skips the name check and yields the bare suffix files in the skies directory.
    for (int i = 0; i < 6; ++i)
        out[static_cast<std::size_t>(i)] = platform::dataPath(std::string("data\\img\\skies\\") + skyname + kSkySuffixes[i]);
    return true;
}

void WorldMap::buildSky()
{
    skyImagesFound = 0;
    std::array<std::string, 6> paths;
    // Entity 0's key gives the sky name.
    const bool safe = skyImagePaths(bsp->GetKeyValue(0, "skyname"), paths);
    for (int i = 0; i < 6; ++i) {
        RawImage image;
        // Images are loaded even without upload, so skyImagesFound still counts the files present.
        // A rejected name loads nothing and leaves the count at 0.
        if (safe && image.load(paths[static_cast<std::size_t>(i)].c_str()))
            ++skyImagesFound;
        // A missing image gives an empty texture: the sky box is then drawn untextured.
        if (uploadTexture)
            skyTextures[static_cast<std::size_t>(i)] = std::make_unique<GLTexture>(image, GL_RGB, 0);
    }
    if (uploadTexture)
        compileSkyList();
}

int WorldMap::modelOfEntity(int entity, const std::string& value) const
{
    // Returns -1 when the value is not a "*n" reference. A negative n is returned as is, so
    // callers that test for < 0 treat both as "no model".
    int n = 0;
    if (!parseModelRef(value, n))
        return -1;
    if (n < 0)
        return n;
    // An index past the model table throws a Format error, which aborts the pass: with 5 models,
    // "*5" throws.
    if (n >= static_cast<int>(bsp->models.size()))
        throw basic_exception::format(ErrorKind::Format, "entity %d model index *%d out of range", entity, n);
    return n;
}

void WorldMap::scanEntities()
{
    spawnsGign.clear();
    spawnsTerro.clear();
    armouries.clear();
    ladderModels.clear();
    // Each flag entity overwrites its position, so the last one of a class wins. Every flag class
    // also sets hasFlags.
    for (int i = 0; i < bsp->num_entities(); ++i) {
        const std::string& cls = bsp->GetKeyValue(i, "classname");
        if (cls == "flag_gign") {
            flagPosGign = intOrigin(bsp->GetKeyValue(i, "origin"));
            hasFlags = 1;
        } else if (cls == "flag_terro") {
            flagPosTerro = intOrigin(bsp->GetKeyValue(i, "origin"));
            hasFlags = 1;
        } else if (cls == "flag_gign_rec") {
            capturePosGign = intOrigin(bsp->GetKeyValue(i, "origin"));
            hasFlags = 1;
        } else if (cls == "flag_terro_rec") {
            capturePosTerro = intOrigin(bsp->GetKeyValue(i, "origin"));
            hasFlags = 1;
        } else if (cls == "info_player_start") {
            spawnsGign.push_back(intOrigin(bsp->GetKeyValue(i, "origin")));
        } else if (cls == "info_player_deathmatch") {
            spawnsTerro.push_back(intOrigin(bsp->GetKeyValue(i, "origin")));
        } else if (cls == "armoury_entity") {
            armouries.push_back(intOrigin(bsp->GetKeyValue(i, "origin")));
        } else if (cls == "func_ladder") {
            int n = modelOfEntity(i, bsp->GetKeyValue(i, "model"));
            // A ladder whose model key is not a reference records model 0.
            ladderModels.push_back(n < 0 ? 0 : n);
        }
    }
    // Without any flag entity, each side's flag stands at its first spawn point.
    if (!hasFlags) {
        if (!spawnsGign.empty())
            flagPosGign = spawnsGign.front();
        if (!spawnsTerro.empty())
            flagPosTerro = spawnsTerro.front();
    }
    // A capture x of 0 on both sides is taken as unset, and the capture points then fall back to
    // the flag positions.
    if (capturePosGign.x == 0 && capturePosTerro.x == 0) {
        capturePosGign = flagPosGign;
        capturePosTerro = flagPosTerro;
    }
}

void WorldMap::setupBrushEntities()
{
    opaqueEntities.clear();
    transparentEntities.clear();
    for (int i = 0; i < bsp->num_entities(); ++i) {
        const std::string& cls = bsp->GetKeyValue(i, "classname");
        if (cls.empty())
            continue;
        BrushEntity e;
        // Longer classnames are cut to the record's 63 characters.
        std::strncpy(e.classname, cls.c_str(), sizeof e.classname - 1);
        const std::string& origin = bsp->GetKeyValue(i, "origin");
        // This origin only lasts for entities without a model; one with a model is recentred
        // below.
        if (!origin.empty()) {
            float v[3] = {0, 0, 0};
            scanFloats(origin.c_str(), 3, v);
            e.origin = {v[0], v[1], v[2]};
        }
        const std::string& angle = bsp->GetKeyValue(i, "angle");
        // A single "angle" key sets only the yaw component, angles.y.
        if (!angle.empty())
            scanFloats(angle.c_str(), 1, &e.angles.y);
        const std::string& amt = bsp->GetKeyValue(i, "renderamt");
        if (!amt.empty()) {
            int a = 0;
            // renderamt 0..255 becomes alpha: 128 gives about 0.502.
            if (scanInts(amt.c_str(), 1, &a) == 1)
                e.alpha = static_cast<float>(a / 255.0);
        }
        const std::string& mode = bsp->GetKeyValue(i, "rendermode");
        if (!mode.empty())
            scanInts(mode.c_str(), 1, &e.renderMode);
        const std::string& colour = bsp->GetKeyValue(i, "rendercolor");
        if (!colour.empty()) {
            int c[3] = {0, 0, 0};
            int got = scanInts(colour.c_str(), 3, c);
            // Only the components read are set: "255 128" sets red and green.
            for (int k = 0; k < got; ++k)
                e.renderColor[k] = static_cast<float>(c[k] / 255.0);
        }
        const std::string& model = bsp->GetKeyValue(i, "model");
        if (!model.empty())
            e.model = modelOfEntity(i, model);

        if (e.model >= 0) {
            const bsp_model_t& m = bsp->models[static_cast<std::size_t>(e.model)];
            // The origin becomes the centre of the model's bounds: mins 0 and maxs 64 give 32.
            e.origin = {(m.mins[0] + m.maxs[0]) / 2, (m.mins[1] + m.maxs[1]) / 2, (m.mins[2] + m.maxs[2]) / 2};
            // Every model entity's faces are marked, including those of classes dropped below.
            // Only func_wall, and func_illusionary with rendermode 4, collide; every other model's
            // faces are cleared.
            const bool collide = cls == "func_wall" || (cls == "func_illusionary" && bsp->GetKeyFloat(i, "rendermode") == 4);
            for (int f = m.firstface; f < m.firstface + m.numfaces; ++f)
                surfaces[static_cast<std::size_t>(f)]->collidable = collide ? 1 : 0;
        }

        const bool keptClass = cls == "func_wall" || cls == "func_illusionary" || cls == "func_button" ||
                               cls == "func_friction" || cls == "func_pushable" || cls == "func_water";
        // A listed class is kept only when its skin is not "-1" or it names a model.
        if (!keptClass || !(bsp->GetKeyValue(i, "skin") != "-1" || !model.empty()))
            continue;
        // Rendermodes 2 and 5 go to the transparent list and every other mode to the opaque one.
        if (e.renderMode == 2 || e.renderMode == 5)
            transparentEntities.push_back(e);
        else
            opaqueEntities.push_back(e);
    }
    // Leaves store pointers into both entity vectors. Linking must therefore follow the last
    // push_back, since a later one could reallocate and leave the stored pointers dangling.
    linkEntitiesToLeaves();
}

void WorldMap::linkEntitiesToLeaves()
{
    // Cleared first so a repeated call does not link the same entities twice.
    for (auto& leaf : bsp->leafs) {
        leaf.opaqueEntities.clear();
        leaf.transparentEntities.clear();
    }
    // Entities may all name the same large model: the leaves of a model's faces are found once per model,
    // each map vertex searched once, and the total work is bounded, so a crafted map cannot keep the load
    // busy for minutes.
    std::vector<int> leafOfVertex(bsp->vertexes.size(), -1);
    // A leaf is stamped with the current round when first met, so it is collected once per model
    // without clearing stamp between models.
    std::vector<uint32_t> stamp(bsp->leafs.size(), 0);
    uint32_t round = 0;
    std::size_t points = 0, links = 0;
    std::unordered_map<int, std::vector<int>> leavesOfModel;
    auto modelLeaves = [&](int model) -> const std::vector<int>& {
        auto it = leavesOfModel.find(model);
        if (it != leavesOfModel.end())
            return it->second;
        std::vector<int> out;
        ++round;
        const bsp_model_t& m = bsp->models[static_cast<std::size_t>(model)];
        for (int f = m.firstface; f < m.firstface + m.numfaces; ++f) {
            const bsp_face_t& face = bsp->faces[static_cast<std::size_t>(f)];
            // Points are counted per face before its vertices are looked up, so the limit stops
            // the load before the work is done.
            points += static_cast<std::size_t>(face.numedges);
            if (points > maplimits::kMaxLinkPoints)
                throw basic_exception::format(ErrorKind::Limit, "brush entity models above the limit of %zu face vertices to link",
                                              maplimits::kMaxLinkPoints);
            for (int k = 0; k < face.numedges; ++k) {
                const int32_t e = bsp->surfedges[static_cast<std::size_t>(face.firstedge + k)];
                // A negative surfedge uses its edge reversed. The negation is done in 64 bits so
                // INT_MIN cannot overflow.
                const bsp_edge_t& edge = bsp->edges[static_cast<std::size_t>(e >= 0 ? e : -static_cast<int64_t>(e))];
                // The face's vertex is the edge's start in the face's direction: v[0] forward,
                // v[1] reversed.
                const uint16_t v = e >= 0 ? edge.v[0] : edge.v[1];
                // findLeaf runs at most once per vertex, even when many models share it.
                int& leaf = leafOfVertex[v];
                if (leaf < 0) {
                    const bsp_vertex_t& p = bsp->vertexes[v];
                    leaf = findLeaf({p.point[0], p.point[1], p.point[2]});
                }
                if (stamp[static_cast<std::size_t>(leaf)] != round) {
                    stamp[static_cast<std::size_t>(leaf)] = round;
                    out.push_back(leaf);
                }
            }
        }
        return leavesOfModel.emplace(model, std::move(out)).first->second;
    };
    auto link = [&](BrushEntity& e, bool withOrigin, std::vector<BrushEntity*> bsp_leaf_t::*list) {
        if (e.model < 0)
            return;
        const std::vector<int>& leaves = modelLeaves(e.model);
        // Only opaque entities also link the leaf of their origin, and only when the model has
        // faces.
        const int originLeaf = withOrigin && bsp->models[static_cast<std::size_t>(e.model)].numfaces > 0 ? findLeaf(e.origin) : -1;
        // Links are counted per entity, so many entities naming one large model each add its full
        // leaf count.
        links += leaves.size() + (originLeaf >= 0 ? 1 : 0);
        if (links > maplimits::kMaxLeafLinks)
            throw basic_exception::format(ErrorKind::Limit, "brush entities above the limit of %zu leaf links", maplimits::kMaxLeafLinks);
        if (originLeaf >= 0)
            (bsp->leafs[static_cast<std::size_t>(originLeaf)].*list).push_back(&e);
        // The origin leaf is skipped here because it was already linked above.
        for (int leaf : leaves)
            if (leaf != originLeaf)
                (bsp->leafs[static_cast<std::size_t>(leaf)].*list).push_back(&e);
    };
    for (auto& e : opaqueEntities)
        link(e, true, &bsp_leaf_t::opaqueEntities);
    for (auto& e : transparentEntities)
        link(e, false, &bsp_leaf_t::transparentEntities);
}

Vec3f WorldMap::randomSpawnPoint(bool gignSide) const
{
    const std::vector<Vec3f>& list = gignSide ? spawnsGign : spawnsTerro;
    if (list.empty())
        return {};
    const std::size_t n = list.size();
    // floor of r picks an index, and the min keeps it in range even if r reaches n: with 3 spawns,
    // r = 2.7 picks index 2.
    float r = randomFloat(0, static_cast<float>(n));
    std::size_t index = r >= 0 ? static_cast<std::size_t>(std::floor(r)) : 0;
    return list[std::min(index, n - 1)];
}
