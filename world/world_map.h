// The world map in memory: surfaces, textures, lightmaps, visibility, entities, spawn points and sky.
#pragma once

#include "core/vec3.h"
#include "world/bsp_file.h"
#include "world/collision.h"
#include "world/collision_hull.h"
#include "world/face_grid.h"
#include "world/lightmap_atlas.h"
#include "world/occlusion_grid.h"
#include "world/occlusion_tree.h"
#include "world/surface_pool.h"
#include "world/wad_file.h"

#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class GLTexture;
class Cchat;
struct PhysParticle;
struct TraceRay;

// A plane as the world keeps it for a face.
struct WorldPlane {
    Vec3f normal;
    float dist = 0;
    int type = 0;
};

// The lightmap of each of a face's four light-style slots. Only slot 0 is ever built, so only its page is
// held; the other slots read as none.
class LightmapSlots {
public:
    static constexpr std::size_t size() { return 4; }
    GLTexture* operator[](std::size_t slot) const { return slot == 0 ? first_ : nullptr; }
    void setFirst(GLTexture* page) { first_ = page; }

private:
    GLTexture* first_ = nullptr;
};

// Two cache lines: a map makes tens of thousands at once, and a load writes every one of them.
struct WorldSurface {
    // A map makes tens of thousands at once: they come from blocks of slots, not one allocation each.
    static void* operator new(std::size_t bytes) { return surfacepool::allocate(bytes); }
    static void operator delete(void* p) noexcept { surfacepool::release(p); }

    // What the chain walks of every frame and the collision index read, in the first cache line.
    WorldSurface* chainNext = nullptr;
    GLTexture* currentLightmap = nullptr;
    int firstVertex = 0, vertexCount = 0; // run in the world arrays
    int texture = -1;                     // index into WorldMap::textures
    int lightmapPage = -1;                // atlas page of the lightmap, -1 when none
    WorldPlane plane;
    int side = 0;
    int index = -1; // position in WorldMap::surfaces
    uint8_t collidable = 1;
    bool lightmapBuilt = false; // slot 0 has a lightmap from the lighting lump (with or without a GL context)
    bool wireframeMark = false; // drawn as lines by drawSurface (set while WorldMap::wireframe is on)
    // The lightmap a drawn face shows: the one of the light style the game shows, else slot 0's.
    GLTexture* shownLightmap() const;

    // Atlas page holding the face's lightmap per light-style slot (slot 0 only); it belongs to
    // WorldMap::lightmapPages.
    LightmapSlots lightmaps;
    std::array<int16_t, 4> styles{-1, -1, -1, -1}; // the map's style bytes (0..254); -1 when unused
    uint16_t lightmapX = 0, lightmapY = 0; // first luxel of the lightmap in its page (pages are at most 1024 wide)
    int lightmapWidth = 0, lightmapHeight = 0; // luxels; 0 for faces whose texinfo flags are not 0
    int lightOffset = -1;
    int primitive = 0;    // GL_TRIANGLES, GL_QUADS or GL_POLYGON
    int texinfoFlags = 0; // 0: lit by a lightmap
    Vec3f frontNormal;
    float frontOffset = 0; // frontNormal . p + frontOffset is 0 on the plane, positive in front
    // Standing, crouching and small box hulls (HullSize), built at first use (WorldMap::faceHull).
    FaceHulls hulls;
};

struct WorldTexture {
    std::unique_ptr<GLTexture> glTexture;
    std::string name;   // lower case; animation frames carry their own name
    int frameCount = 1; // entries from this one forming one animation; 0 in frames after the first
    int width = 0, height = 0;
};

struct BrushEntity {
    char classname[64] = {};
    Vec3f origin;
    Vec3f angles;
    int renderMode = 0;
    float alpha = 1.0f;
    float renderColor[3] = {1.0f, 1.0f, 1.0f};
    int model = -1;
};

// Leaves visible from one leaf, in increasing order. Leaves whose rows start at the same offset of the
// visibility lump share one decoded row, so a map where thousands of leaves see each other costs one row.
class LeafList {
public:
    using value_type = int;
    using iterator = const int*;
    using const_iterator = const int*;
    LeafList() = default;
    explicit LeafList(const std::vector<int>* row) : row_(row) {}
    const int* begin() const { return row_ ? row_->data() : nullptr; }
    const int* end() const { return row_ ? row_->data() + row_->size() : nullptr; }
    std::size_t size() const { return row_ ? row_->size() : 0; }
    bool empty() const { return size() == 0; }
    int operator[](std::size_t i) const { return (*row_)[i]; }
    friend bool operator==(const LeafList& a, const LeafList& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }
    friend bool operator==(const LeafList& a, const std::vector<int>& b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

private:
    const std::vector<int>* row_ = nullptr;
};

struct FramePlane {
    Vec3f normal;
    float distance = 0;
};

class Camera;

// Makes GPU textures from pixels. Unset (the default) the world loads without a GL context: surfaces,
// lightmap flags and texture entries are built, GPU objects are not.
using TextureUploader = std::function<std::unique_ptr<GLTexture>(const void* pixels, int width, int height,
                                                                   GLenum format, int filterMode)>;

class WorldMap {
public:
    WorldMap();
    ~WorldMap();
    WorldMap(const WorldMap&) = delete;
    WorldMap& operator=(const WorldMap&) = delete;

    // Builds the world from a BSP file (or from bytes: the fuzz entry point) with the archives added since
    // the previous load; the previous map and its archives are released first. Throws basic_exception (with
    // an ErrorKind; Limit names the limit broken) / out_of_memory; on failure the world is left unloaded,
    // its archives closed.
    void load(const std::string& bspPath);
    void load(const uint8_t* bytes, std::size_t size);
    // Frees the map, its archives and the world arrays.
    void unload();
    // unload plus the sky display list: the Engine calls it while its GL context is still current.
    void releaseGpu();
    bool loaded() const { return bsp != nullptr; }

    void addWad(const std::string& path);
    void addWad(std::unique_ptr<wad_file_t> wad);
    bool findWadTexture(const std::string& name, WadTexture& out) const;
    int findTexture(const std::string& name) const;

    void decompressVisibility();

    // Entity passes, in the order load runs them.
    void buildSky();
    void scanEntities();
    void setupBrushEntities();
    void linkEntitiesToLeaves();
    Vec3f randomSpawnPoint(bool gignSide) const;
    void drawSky(float x, float y, float z) const;

    // Leaf of a point: 0 (the solid leaf) without a map.
    int findLeaf(const Vec3f& p) const;

    // ---- collision: traces over the linked chains (traces.cpp), box queries on hulls (box_queries.cpp) ----
    TraceHit traceLine(const Vec3f& start, const Vec3f& delta) const;
    TraceHit traceRay(const Vec3f& start, const Vec3f& delta, int n) const;
    void sweepSphere(const Vec3f& position, const float delta[3], TraceHit& result, float radius) const;
    Vec3f slideMove(const Vec3f& start, const Vec3f& delta, int depth);
    bool isOnLadder(float x, float y, float z) const;
    static int classifyBoxes(const std::array<int16_t, 3>& minA, const std::array<int16_t, 3>& maxA,
                             const std::array<int16_t, 3>& minB, const std::array<int16_t, 3>& maxB);
    static int classifyIntervals(float a, float b, float c, float d);
    void traceChain(const WorldSurface* first, TraceRay& ray) const;
    bool collideWithBoxes(int hullSize, bool& onGround, bool& hitCeiling, bool& stepped,
                          const std::vector<NearbyPlayer>& nearby, const Vec3f& from, Vec3f& to);
    bool inBoxes(int hullSize, const Vec3f& point, const std::vector<NearbyPlayer>& nearby);
    Vec3f getOutCollBox(int hullSize, const Vec3f& point);
    // The surface's vertices widened to double; empty below three vertices.
    std::vector<Vec3d> faceToPolygon(const WorldSurface& s) const;
    // Hull `size` of a map surface, built the first time it is asked for; null for a face without three
    // distinct vertices.
    const CollisionHull* faceHull(const WorldSurface& s, int size) const;
    // Builds every surface's three hulls now (a load leaves them to the first query that needs them).
    void buildFaceHulls();
    void buildBodyHulls(bool otherCrouching, bool moverCrouching);

    // The six sky image paths for a sky name, ft bk lf rt up dn; false when the name could leave the skies folder.
    static bool skyImagePaths(const std::string& skyname, std::array<std::string, 6>& out);

    // ---- view and visibility (world_view.cpp, world_chains.cpp) ----
    // Projection for a window: 80-degree field of view, near plane at zoom, far at 14196.
    void setViewport(int width, int height);
    // The projection values of setViewport without touching GL.
    void computeProjection(int width, int height);
    void applyZoom();
    // Five planes through the eye (near, right, left, top, bottom), outward normals, in world space.
    void buildFrustum(const Camera& camera);
    bool boxCulled(const int16_t mins[3], const int16_t maxs[3]) const;
    // Links the faces the camera may see into textureChains (one chain per texture).
    void buildVisibleChains(const Camera& camera);
    // Links the faces of the leaves visible from p that face p: the set the traces test.
    void buildLeafChains(const Vec3f& p);
    // Inside the view cone (walls do not hide the point).
    bool isPointVisible(const Camera& camera, const Vec3f& p);
    void animateTextures(float dt);
    // Called by the physics before each particle's sweep against the world, with the particle and its
    // motion: a place for debugging tools to watch the probes. The game does nothing there.
    void probeHook(const PhysParticle& probe, const Vec3f& motion) const;

    // ---- drawing (world_render.cpp); need a current GL context ----
    void drawChains(const Vec3f& lightPos, bool useLight);
    void drawSurface(const WorldSurface& s);
    void drawTransparentEntities(const Camera& camera);
    // Lightmaps again at a brightness (the gamma setting 0..8): the atlas pages are refilled.
    void rebuildLightmaps(int brightness);
    static void brightenLightmap(uint8_t* rgb, int bytes, float brightness);
    static void drawDebugBox(float x, float y, float z);

    // Atlas pages of the lightmaps (world_lightmaps.cpp). Without a GPU the layout is still made; with one,
    // the page textures are named and the faces point at them, their texels given by uploadLightmapPages.
    void buildLightmapAtlas();
    void uploadLightmapPages();
    // RGBA pixels of one atlas page at a brightness: every lightmap of the page with its border.
    std::vector<uint8_t> lightmapPagePixels(int page, float brightness) const;
    // The same into the first bytes of `pixels`, whatever it held: grown to the page when smaller (never
    // shrunk), every texel of the page written.
    void fillLightmapPage(int page, float brightness, std::vector<uint8_t>& pixels) const;
    int lightmapPageSize = 0;  // width of every page
    int lightmapPageCount = 0;
    std::vector<int> lightmapPageHeights; // rows of each page: the last one stops at the power of two above its cells
    std::vector<std::unique_ptr<GLTexture>> lightmapPages;

    // Included entity files must lie in this folder (relative to the working folder).
    std::string includeRoot = "data/map/";
    // GPU seam; see TextureUploader.
    TextureUploader uploadTexture;

    // ---- members in the game's order ----
    float sphereRadius = 0;
    std::vector<Vec3f> spawnsGign, spawnsTerro, armouries;
    std::vector<int> ladderModels;
    std::vector<BrushEntity> opaqueEntities, transparentEntities;
    uint8_t hasFlags = 0;
    Vec3f flagPosGign, flagPosTerro, capturePosGign, capturePosTerro;
    int animFrame = 0;
    float animTimer = 0;
    uint8_t wireframe = 0;
    std::array<std::unique_ptr<GLTexture>, 6> skyTextures;
    int skyImagesFound = 0; // sky images read (of six) at the last load
    uint8_t hitWall = 0;
    Vec3f hitNormal;
    double zoom = 1.0;
    double frustumExtents[6] = {};
    uint8_t multitexture = 1;
    // Where the box queries report a cell entry they could not read (text, colour code); none when empty.
    std::function<void(const char*, int)> console;
    std::unique_ptr<bsp_file_t> bsp;
    std::vector<uint32_t> faceMarks; // one bit per face
    // The chain heads as the last chain pass left them, when that pass linked exactly the faces set in
    // faceMarks (empty otherwise): while the heads still match, the marks list the linked faces, read far
    // faster than the chains' pointers.
    std::vector<WorldSurface*> markedChainHeads;
    std::vector<std::unique_ptr<WorldSurface>> surfaces;
    std::vector<std::unique_ptr<WorldTexture>> textures;
    std::vector<std::unique_ptr<wad_file_t>> wads;
    std::vector<LeafList> visibleLeaves; // one per BSP leaf
    std::vector<WorldSurface*> textureChains;
    FramePlane frustumPlanes[5];
    GLuint skyList = 0;
    double projectionDistance = 0, halfAngleH = 0, halfAngleV = 0, sinHalfH = 0, cosHalfH = 0, sinHalfV = 0, cosHalfV = 0;
    int culledCount = 0, drawnSurfaces = 0;
    // drawChains leaves out faces that nearer faces hide entirely (the frame is the same); occludedCount is
    // the number it left out last time.
    bool occlusionCulling = true;
    int occludedCount = 0;
    // Indices the hidden-face walk gathers before it hands them to the GL: few enough that the rasterizer
    // starts early, enough that the texture changes of each step stay few.
    std::size_t indicesPerDrawStep = 8000;
    // How many times the last drawChains handed its lists to the GL (1: all after the build).
    int drawSteps = 0;
    // [other player crouching][mover crouching]: 14 hulls of a body centred on the origin.
    std::array<std::array<std::vector<CollisionHull>, 2>, 2> bodyHulls;
    std::unique_ptr<FaceGrid> faceGrid;

private:
    void clearMap(bool releaseArrays);
    void beginLoad();
    void build(std::unique_ptr<bsp_file_t> file);
    void noteTexture();
    const WadTexture* decodedTexture(const std::string& name);
    void buildSurface(int f);
    // The texture entry of a miptex of the map, loaded from the archives the first time it is named.
    int resolveTexture(std::size_t miptex);
    int loadTexture(const std::string& name);
    std::unique_ptr<GLTexture> upload(const void* pixels, int w, int h, GLenum format, int filterMode) const;
    int modelOfEntity(int entity, const std::string& value) const;

    // GL-only steps, skipped when no uploader is set.
    void bindClientArrays();
    void compileSkyList();
    // The map's vertex run in one GL buffer for the chain drawing, and its release.
    void uploadDrawBuffers();
    void releaseDrawBuffers();
    // Without a second texture unit: the texture pass, then the lightmap pass multiplying the frame buffer.
    void drawChainsTwoPasses(const void* lightmapCoords);
    // The chains' faces as index lists (relative to `base`), one per texture and lightmap slot: the pages,
    // then faces without a lightmap; faces hidden behind nearer drawn faces are left out when the GL state
    // allows it. With `drawSoFar`, the walk hands over the lists every few thousand indices (the nearest
    // faces first) so that the GL rasterizes them while the farther ones are judged.
    void buildDrawLists(int base, const std::function<void()>& drawSoFar = {});
    // Its steps: every chain's faces, none judged; the occlusion set up for this view; the faces linked this
    // frame (gives how many); each of them judged, nearest first (gives how many are drawn).
    void appendAllChains(int base);
    void beginOcclusion(int winding);
    int linkDrawnFaces();
    int judgeFaces(int base, const std::function<void()>& drawSoFar);
    // The lists filled since the last call, in texture then slot order, with each face's lightmap on the
    // second unit; they are emptied.
    void drawListsOneStep(std::size_t& sinceFlush);
    // The per-face tables the draw keeps of a map, dropped with it: the next map may have as many faces.
    void forgetDrawTables();
    // The list of a texture's faces on a lightmap page (-1, or a page the map lacks: the faces without one).
    std::size_t drawListIndex(std::size_t texture, int page) const;
    GLuint drawBuffer_ = 0;
    int drawBufferBase_ = 0, drawBufferCount_ = 0;
    std::size_t drawSlots_ = 0;                    // lightmap pages + 1
    std::vector<std::vector<uint32_t>> drawLists_; // [texture * drawSlots_ + slot]
    std::vector<std::size_t> usedLists_;           // lists filled by the last build
    std::unique_ptr<OcclusionGrid> occlusion_;
    OcclusionTree occlusionTree_;
    std::vector<OcclusionGrid::Vertex> projected_;
    // Per face, what its draw needs, copied once from the surfaces so that a frame reads no surface: its
    // vertex run, texture, and lightmap page (-1 when it shows none).
    struct FaceDraw {
        int firstVertex = 0, vertexCount = 0, texture = 0, page = -1;
    };
    std::vector<FaceDraw> faceDraw_;
    std::vector<uint32_t> linkedFaces_;  // bit per face: linked this frame, texture drawn
    std::vector<uint32_t> waitingFaces_; // the linked faces the walk has still to judge
    std::vector<uint32_t> otherFaces_;   // linked faces no leaf lists
    std::vector<std::pair<const WorldSurface*, uint32_t>> otherSurfaces_; // linked, not in `surfaces` at their index
    // Per vertex of the map's run: the face of the same plane across the edge that starts there, or -1.
    void findSharedEdges();
    int sharedEdgeBase() const;
    std::vector<int> sharedEdgeOf_;
    std::vector<char> textureHides_; // per texture: drawn and opaque
    std::vector<char> textureShown_; // per texture: drawn

    // The face grid over the surfaces, and its release when the surfaces go.
    void buildFaceGrid();
    void releaseCollision();

    // Names already resolved this load that are not in the table under their own name (an animation whose
    // frame 0 is missing, a missing texture): later faces reuse the answer instead of loading again.
    std::unordered_map<std::string, int> resolvedNames_;
    std::unordered_set<std::string> missingNames_;
    // Per miptex of the map, the texture entry its faces take once a name was found (-1 until then): the
    // faces of a map share a few names, each resolved once rather than once per face.
    std::vector<int> miptexTextures_;
    // Name -> first texture entry, kept as the loader appends (indexedTextures_ entries covered).
    std::unordered_map<std::string, int> textureIndex_;
    std::size_t indexedTextures_ = 0;
    // Lumps decoded during the current load, by archive, position, size and transparency.
    struct DecodedKey {
        std::size_t wad;
        int32_t filepos, disksize;
        bool transparent;
        bool operator<(const DecodedKey& o) const
        {
            return std::tie(wad, filepos, disksize, transparent) < std::tie(o.wad, o.filepos, o.disksize, o.transparent);
        }
    };
    std::map<DecodedKey, WadTexture> decoded_;
    // Texture entries whose pixels the GL gets at the end of the load, with their decoded pixels.
    std::vector<std::pair<std::size_t, const WadTexture*>> pendingUploads_;
    void uploadPendingTextures();
    uint64_t texelsThisLoad_ = 0;
    std::size_t wadsOfLoadedMap_ = 0; // archives that came with the loaded map (the first ones of wads)
    // The atlas layout kept for refilling the pages: each page's lit faces and the shelves of cells.
    std::vector<std::vector<uint32_t>> pageFaces_;
    std::vector<AtlasShelf> atlasShelves_;
    // Decoded visibility rows, one per distinct offset; visibleLeaves points into them.
    std::vector<std::unique_ptr<std::vector<int>>> visRows_;
};

// Visibility row of one leaf: leaves (1..numLeafs-1) whose bit is set in the run-length row starting at
// `visofs`, covering leaves 1..visLeafs. Throws basic_exception when the row runs past the lump.
std::vector<int> decompressVisRow(const std::vector<uint8_t>& vis, int visofs, int visLeafs, int numLeafs);

// Every leaf's visibility row, each distinct row decoded once: `rowOfLeaf[i]` indexes `rows`, or is -1 for a
// leaf that lists none. Throws basic_exception for a row that runs past the lump (Format) and for rows that
// together list or walk more than a real map does (Limit).
struct DecodedVisibility {
    std::vector<std::unique_ptr<std::vector<int>>> rows;
    std::vector<int> rowOfLeaf;
};
DecodedVisibility decodeVisibility(const bsp_file_t& bsp);

// Zeroes `count` words of a bit set.
void clearBitWords(uint32_t* words, std::size_t count);

// The one world of the game.
extern WorldMap g_world;
