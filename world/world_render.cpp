// Drawing the world: texture chains with their lightmaps multiplied over them, single faces, transparent
// brush entities and the debug box.
#include "world/world_map.h"

#include "core/gl_texture.h"
#include "world/occlusion_grid.h"
#include "world/world_arrays.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

// Chains of these textures are neither drawn nor lightmapped: the sky box shows through them.
bool hiddenTexture(const std::string& name) { return name == "sky" || name == "{blue"; }

// Names whose texels of colour key are cut out by the alpha test.
bool cutoutTexture(const std::string& name) { return name.size() > 1 && (name[0] == '{' || name[0] == '|'); }

GLuint textureName(const GLTexture* t) { return t ? t->name : 0; }

// A software rasterizer starts on what was queued before a flush while the game thread sets up what follows,
// so a flush every few thousand triangles lets the two overlap; the frame is the same.
constexpr std::size_t kIndicesPerFlush = 24000;
void flushNowAndThen(std::size_t& sinceFlush, std::size_t indices)
{
    sinceFlush += indices;
    if (sinceFlush >= kIndicesPerFlush) {
        glFlush();
        sinceFlush = 0;
    }
}

// The face as triangles sharing its first vertex (faces are convex), in its own winding, indices relative
// to the first vertex that the draw buffers hold.
void appendFan(std::vector<uint32_t>& out, int firstVertex, int vertexCount, int base)
{
    const uint32_t v0 = static_cast<uint32_t>(firstVertex - base);
    for (int k = 1; k + 1 < vertexCount; ++k) {
        out.push_back(v0);
        out.push_back(v0 + static_cast<uint32_t>(k));
        out.push_back(v0 + static_cast<uint32_t>(k) + 1);
    }
}

} // namespace

void WorldMap::uploadDrawBuffers()
{
    releaseDrawBuffers();
    if (surfaces.empty())
        return;
    // The map's faces occupy one run at the end of the world arrays (earlier maps' runs stay before it).
    drawBufferBase_ = surfaces.front()->firstVertex;
    drawBufferCount_ = static_cast<int>(g_worldVertices.count()) - drawBufferBase_;
    if (drawBufferCount_ <= 0)
        return;
    const std::size_t n = static_cast<std::size_t>(drawBufferCount_);
    const std::size_t base = static_cast<std::size_t>(drawBufferBase_);
    glGenBuffers(1, &drawBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, drawBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(n * 7 * sizeof(float)), nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(n * 3 * sizeof(float)), g_worldVertices.at(base));
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(n * 3 * sizeof(float)),
                    static_cast<GLsizeiptr>(n * 2 * sizeof(float)), g_worldTexCoords.at(base));
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(n * 5 * sizeof(float)),
                    static_cast<GLsizeiptr>(n * 2 * sizeof(float)), g_worldLightmapCoords.at(base));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void WorldMap::releaseDrawBuffers()
{
    if (drawBuffer_)
        glDeleteBuffers(1, &drawBuffer_);
    drawBuffer_ = 0;
    drawBufferBase_ = drawBufferCount_ = 0;
    sharedEdgeOf_.clear();
    occlusionTree_ = OcclusionTree{};
}

namespace {

// Depth clamping (which keeps faces beyond the far plane) can only be on where the GL knows it.
bool depthClampKnown()
{
    static const bool known = [] {
        const char* e = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        return e && std::strstr(e, "GL_ARB_depth_clamp") != nullptr;
    }();
    return known;
}

// Whether the GL state lets faces hidden behind drawn ones be left out of the draw: depth tested and written
// with LESS or LEQUAL, filled polygons, no stencil, depth offset or depth clamp, no alpha test yet and an
// opaque current colour (so the cut-out test that the chains switch on never removes an opaque face). Sets
// `winding` to the window winding the GL draws (+1 counter-clockwise, -1 clockwise, 0 both).
bool hiddenFacesMayBeLeftOut(int& winding)
{
    GLboolean depthWrite = GL_FALSE;
    GLint depthFunc = 0, polygonMode[2] = {0, 0}, cullMode = 0, frontFace = 0;
    GLfloat depthRange[2] = {0, 0}, colour[4] = {0, 0, 0, 0};
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthWrite);
    glGetIntegerv(GL_DEPTH_FUNC, &depthFunc);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    glGetFloatv(GL_DEPTH_RANGE, depthRange);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    if (!glIsEnabled(GL_DEPTH_TEST) || !depthWrite || (depthFunc != GL_LESS && depthFunc != GL_LEQUAL) ||
        polygonMode[0] != GL_FILL || polygonMode[1] != GL_FILL || glIsEnabled(GL_STENCIL_TEST) ||
        glIsEnabled(GL_POLYGON_OFFSET_FILL) || (depthClampKnown() && glIsEnabled(GL_DEPTH_CLAMP)) || glIsEnabled(GL_ALPHA_TEST) ||
        !(depthRange[0] < depthRange[1]) || !(colour[3] > 0.5f))
        return false;
    winding = 0;
    if (glIsEnabled(GL_CULL_FACE)) {
        glGetIntegerv(GL_CULL_FACE_MODE, &cullMode);
        glGetIntegerv(GL_FRONT_FACE, &frontFace);
        if (cullMode == GL_FRONT_AND_BACK)
            return false;
        const int front = frontFace == GL_CW ? -1 : 1;
        winding = cullMode == GL_BACK ? front : -front;
    }
    return true;
}

// The GL's current projection times modelview, column-major.
void clipMatrix(float out[16])
{
    float mv[16], pr[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    glGetFloatv(GL_PROJECTION_MATRIX, pr);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += pr[k * 4 + r] * mv[c * 4 + k];
            out[c * 4 + r] = sum;
        }
}

} // namespace

int WorldMap::sharedEdgeBase() const
{
    // The map's faces hold the end of the world arrays, from its first face's first vertex.
    const int first = surfaces.empty() ? 0 : surfaces.front()->firstVertex;
    return std::clamp(first, 0, static_cast<int>(g_worldVertices.count()));
}

void WorldMap::findSharedEdges()
{
    // Edge k of a face runs from its vertex k to k + 1. Two faces of one plane (and side) whose edges join
    // the same two points in opposite directions border each other along it.
    struct EdgeEntry {
        std::array<uint32_t, 11> key; // the two ends (lower first), plane normal, distance, side
        int face, edge;
        bool reversed;
    };
    std::vector<EdgeEntry> entries;
    const int base = sharedEdgeBase();
    sharedEdgeOf_.assign(g_worldVertices.count() - static_cast<std::size_t>(base), -1);
    faceDraw_.resize(surfaces.size());
    for (std::size_t f = 0; f < surfaces.size(); ++f) {
        const WorldSurface& s = *surfaces[f];
        faceDraw_[f] = {s.firstVertex, s.vertexCount, s.texture, s.shownLightmap() ? s.lightmapPage : -1};
    }
    auto bits = [](float f) {
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    for (std::size_t f = 0; f < surfaces.size(); ++f) {
        const WorldSurface& s = *surfaces[f];
        for (int k = 0; k < s.vertexCount; ++k) {
            const float* a = g_worldVertices.at(static_cast<std::size_t>(s.firstVertex + k));
            const float* b = g_worldVertices.at(static_cast<std::size_t>(s.firstVertex + (k + 1) % s.vertexCount));
            EdgeEntry e{};
            const bool reversed = std::lexicographical_compare(b, b + 3, a, a + 3);
            const float* lo = reversed ? b : a;
            const float* hi = reversed ? a : b;
            for (int i = 0; i < 3; ++i) {
                e.key[static_cast<std::size_t>(i)] = bits(lo[i]);
                e.key[static_cast<std::size_t>(i) + 3] = bits(hi[i]);
            }
            e.key[6] = bits(s.plane.normal.x), e.key[7] = bits(s.plane.normal.y), e.key[8] = bits(s.plane.normal.z);
            e.key[9] = bits(s.plane.dist), e.key[10] = static_cast<uint32_t>(s.side);
            e.face = static_cast<int>(f), e.edge = k, e.reversed = reversed;
            entries.push_back(e);
        }
    }
    std::sort(entries.begin(), entries.end(), [](const EdgeEntry& a, const EdgeEntry& b) { return a.key < b.key; });
    for (std::size_t i = 0; i < entries.size();) {
        std::size_t j = i + 1;
        while (j < entries.size() && entries[j].key == entries[i].key)
            ++j;
        const EdgeEntry& a = entries[i];
        const EdgeEntry& b = entries[i + 1];
        if (j - i == 2 && a.reversed != b.reversed && a.face != b.face) {
            const WorldSurface& sa = *surfaces[static_cast<std::size_t>(a.face)];
            const WorldSurface& sb = *surfaces[static_cast<std::size_t>(b.face)];
            sharedEdgeOf_[static_cast<std::size_t>(sa.firstVertex - base + a.edge)] = b.face;
            sharedEdgeOf_[static_cast<std::size_t>(sb.firstVertex - base + b.edge)] = a.face;
        }
        i = j;
    }
}

void WorldMap::forgetDrawTables()
{
    faceDraw_.clear();
    sharedEdgeOf_.clear();
    occlusionTree_ = OcclusionTree{};
}

std::size_t WorldMap::drawListIndex(std::size_t texture, int page) const
{
    const std::size_t pages = lightmapPages.size();
    const bool lit = page >= 0 && static_cast<std::size_t>(page) < pages;
    return texture * drawSlots_ + (lit ? static_cast<std::size_t>(page) : pages);
}

void WorldMap::buildDrawLists(int base, const std::function<void()>& drawSoFar)
{
    drawSlots_ = lightmapPages.size() + 1;
    drawLists_.resize(textures.size() * drawSlots_);
    for (std::size_t i : usedLists_)
        drawLists_[i].clear();
    usedLists_.clear();
    occludedCount = 0;
    int winding = 0;
    if (!occlusionCulling || wireframe || !hiddenFacesMayBeLeftOut(winding)) {
        appendAllChains(base);
        return;
    }
    beginOcclusion(winding);
    const int linked = linkDrawnFaces();
    occludedCount = linked - judgeFaces(base, drawSoFar);
}

void WorldMap::appendAllChains(int base)
{
    for (std::size_t t = 0; t < textureChains.size(); ++t)
        if (textureChains[t] && !hiddenTexture(textures[t]->name))
            for (const WorldSurface* s = textureChains[t]; s; s = s->chainNext) {
                const std::size_t i = drawListIndex(t, s->currentLightmap ? s->lightmapPage : -1);
                if (drawLists_[i].empty())
                    usedLists_.push_back(i);
                appendFan(drawLists_[i], s->firstVertex, s->vertexCount, base);
            }
}

// The occlusion grid for this view, the shared edges and the per-texture flags the judging reads.
void WorldMap::beginOcclusion(int winding)
{
    float clip[16];
    GLint viewport[4];
    clipMatrix(clip);
    glGetIntegerv(GL_VIEWPORT, viewport);
    if (!occlusion_)
        occlusion_ = std::make_unique<OcclusionGrid>();
    occlusion_->begin(clip, viewport, winding);
    const int edgeBase = sharedEdgeBase();
    if (sharedEdgeOf_.size() != g_worldVertices.count() - static_cast<std::size_t>(edgeBase) ||
        faceDraw_.size() != surfaces.size())
        findSharedEdges();
    // Faces whose pixels can hide others: drawn (linked this frame), of a texture neither hidden nor cut out.
    textureHides_.resize(textures.size());
    textureShown_.resize(textures.size());
    for (std::size_t t = 0; t < textures.size(); ++t) {
        textureShown_[t] = !hiddenTexture(textures[t]->name);
        textureHides_[t] = textureShown_[t] && !cutoutTexture(textures[t]->name);
    }
}

int WorldMap::linkDrawnFaces()
{
    // Faces linked this frame in a drawn texture, by index: set from the chain pass's marks while they still
    // describe the chains (read in order, no surface touched), else from the chains.
    const std::size_t words = surfaces.size() / 32 + 1;
    linkedFaces_.assign(words, 0);
    otherFaces_.clear();
    otherSurfaces_.clear();
    int linked = 0;
    auto link = [&](std::size_t f) {
        ++linked;
        linkedFaces_[f >> 5] |= 1u << (f & 31);
        if (!occlusionTree_.listed(f))
            otherFaces_.push_back(static_cast<uint32_t>(f));
    };
    if (occlusionTree_.faceCount() != surfaces.size())
        occlusionTree_.build(*bsp, surfaces.size(), [&](std::size_t f, int& count) -> const float* {
            const WorldSurface& s = *surfaces[f];
            count = std::max(s.vertexCount, 0);
            if (s.firstVertex < 0 || static_cast<std::size_t>(s.firstVertex) + static_cast<std::size_t>(count) > g_worldVertices.count())
                return nullptr;
            return g_worldVertices.at(static_cast<std::size_t>(s.firstVertex));
        });
    if (!markedChainHeads.empty() && markedChainHeads == textureChains && faceMarks.size() >= words) {
        for (std::size_t w = 0; w < words; ++w)
            for (uint32_t bits = faceMarks[w]; bits; bits &= bits - 1) {
                const std::size_t f = w * 32 + static_cast<std::size_t>(__builtin_ctz(bits));
                const std::size_t t = f < faceDraw_.size() ? static_cast<std::size_t>(faceDraw_[f].texture) : textureShown_.size();
                if (t < textureShown_.size() && textureShown_[t])
                    link(f);
            }
    } else {
        for (std::size_t t = 0; t < textureChains.size(); ++t)
            if (t < textureShown_.size() && textureShown_[t])
                for (const WorldSurface* s = textureChains[t]; s; s = s->chainNext) {
                    const std::size_t f = static_cast<std::size_t>(s->index);
                    if (s->index >= 0 && f < surfaces.size() && surfaces[f].get() == s) {
                        link(f);
                    } else {
                        ++linked;
                        otherSurfaces_.push_back({s, static_cast<uint32_t>(drawListIndex(t, s->currentLightmap ? s->lightmapPage : -1))});
                    }
                }
    }
    return linked;
}

int WorldMap::judgeFaces(int base, const std::function<void()>& drawSoFar)
{
    const int edgeBase = sharedEdgeBase();
    auto hides = [&](int face) {
        const std::size_t f = static_cast<std::size_t>(face);
        if (f >= faceDraw_.size() || !((linkedFaces_[f >> 5] >> (f & 31)) & 1u))
            return false;
        return textureHides_[static_cast<std::size_t>(faceDraw_[f].texture)] != 0;
    };
    auto listOf = [&](const FaceDraw& d) {
        return static_cast<uint32_t>(drawListIndex(static_cast<std::size_t>(d.texture), d.page));
    };

    // The eye: the modelview's translation taken back through its rotation. It only orders the walk.
    float mv[16], eye[3];
    glGetFloatv(GL_MODELVIEW_MATRIX, mv);
    for (int i = 0; i < 3; ++i)
        eye[i] = -(mv[i * 4] * mv[12] + mv[i * 4 + 1] * mv[13] + mv[i * 4 + 2] * mv[14]);

    // A face is judged once: drawn, or left out when no pixel of it can pass the depth test against the
    // opaque faces drawn so far, which then hide more.
    int drawn = 0;
    std::size_t sinceStep = 0;
    auto judge = [&](int firstVertex, int vertexCount, uint32_t listIndex) {
        const int count = std::max(vertexCount, 0);
        projected_.resize(static_cast<std::size_t>(count));
        OcclusionGrid::Vertex* v = projected_.data();
        const float* p = g_worldVertices.at(static_cast<std::size_t>(firstVertex));
        const bool judged = occlusion_->project(p, count, v);
        float nearest = judged && count ? v[0].w : 0, extent = 0;
        for (int k = 0; judged && k < count; ++k) {
            nearest = std::min(nearest, v[k].w);
            extent = std::max(extent, std::fabs(p[3 * k]) + std::fabs(p[3 * k + 1]) + std::fabs(p[3 * k + 2]));
        }
        const float error = judged ? occlusion_->pixelError(extent, nearest) : 0;
        OcclusionGrid::Face face(v, judged ? count : 0, error);
        if (judged && occlusion_->hidden(face))
            return;
        ++drawn;
        std::vector<uint32_t>& list = drawLists_[listIndex];
        if (list.empty())
            usedLists_.push_back(listIndex);
        appendFan(list, firstVertex, count, base);
        sinceStep += static_cast<std::size_t>(std::max(count - 2, 0)) * 3;
        if (drawSoFar && sinceStep >= indicesPerDrawStep) {
            drawSoFar();
            sinceStep = 0;
        }
        if (!judged || !textureHides_[listIndex / drawSlots_])
            return;
        uint64_t shared = 0;
        for (int k = 0; k < count; ++k) {
            const std::size_t at = static_cast<std::size_t>(firstVertex - edgeBase + k);
            const int other = at < sharedEdgeOf_.size() ? sharedEdgeOf_[at] : -1;
            if (k < 64 && other >= 0 && hides(other))
                shared |= uint64_t{1} << k;
        }
        occlusion_->add(face, shared);
    };

    // The faces the leaves list wait for the walk of the tree; the others (brush entities') are judged after it.
    waitingFaces_ = linkedFaces_;
    float corners[24];
    OcclusionGrid::Vertex cornerVertices[8];
    occlusionTree_.walk(
        eye,
        [&](const OcclusionTree::Box& box) {
            box.corners(corners);
            return occlusion_->project(corners, 8, cornerVertices) && occlusion_->hidden(cornerVertices, 8, -1.0f);
        },
        [&](int leaf) {
            const bsp_dleaf_t& d = bsp->leafs[static_cast<std::size_t>(leaf)].leaf;
            const uint16_t* marks = bsp->marksurfaces.data() + d.firstmarksurface;
            for (int i = 0; i < d.nummarksurfaces; ++i) {
                const std::size_t f = marks[i];
                uint32_t& word = waitingFaces_[f >> 5];
                const uint32_t bit = 1u << (f & 31);
                if (!(word & bit))
                    continue;
                word &= ~bit;
                const FaceDraw& d = faceDraw_[f];
                judge(d.firstVertex, d.vertexCount, listOf(d));
            }
        });
    for (uint32_t f : otherFaces_) {
        const FaceDraw& d = faceDraw_[f];
        judge(d.firstVertex, d.vertexCount, listOf(d));
    }
    for (const auto& [s, list] : otherSurfaces_)
        judge(s->firstVertex, s->vertexCount, list);
    return drawn;
}

void WorldMap::drawChainsTwoPasses(const void* lightmapCoords)
{
    const std::size_t pages = lightmapPages.size();
    std::size_t sinceFlush = 0;
    for (std::size_t i = 0; i < textureChains.size(); ++i) {
        const WorldSurface* head = textureChains[i];
        const WorldTexture& tex = *textures[i];
        if (!head || hiddenTexture(tex.name))
            continue;
        if (cutoutTexture(tex.name)) {
            glAlphaFunc(GL_GREATER, 0.3f);
            glEnable(GL_ALPHA_TEST); // stays on to the end of the chains
        }
        glBindTexture(GL_TEXTURE_2D, textureName(tex.glTexture.get()));
        for (std::size_t p = 0; p <= pages; ++p) {
            const std::vector<uint32_t>& list = drawLists_[i * drawSlots_ + p];
            if (list.empty())
                continue;
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.size()), GL_UNSIGNED_INT, list.data());
            flushNowAndThen(sinceFlush, list.size());
        }
    }

    // Lightmaps multiply the colour already drawn where the depth is the face's own.
    glBlendFunc(GL_ZERO, GL_SRC_COLOR);
    glEnable(GL_BLEND);
    glDepthMask(GL_FALSE);
    glDepthFunc(GL_EQUAL);
    glTexCoordPointer(2, GL_FLOAT, 0, lightmapCoords);
    for (std::size_t p = 0; p < pages; ++p) {
        glBindTexture(GL_TEXTURE_2D, textureName(lightmapPages[p].get()));
        for (std::size_t i = 0; i < textureChains.size(); ++i) {
            const std::vector<uint32_t>& list = drawLists_[i * drawSlots_ + p];
            if (!list.empty())
                glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.size()), GL_UNSIGNED_INT, list.data());
        }
    }
}

void WorldMap::drawListsOneStep(std::size_t& sinceFlush)
{
    const std::size_t pages = lightmapPages.size();
    std::sort(usedLists_.begin(), usedLists_.end());
    std::size_t boundTexture = textures.size();
    for (std::size_t i : usedLists_) {
        std::vector<uint32_t>& list = drawLists_[i];
        const std::size_t t = i / drawSlots_, p = i % drawSlots_;
        if (t != boundTexture) {
            boundTexture = t;
            const WorldTexture& tex = *textures[t];
            // Cut-out texels are dropped; opaque textures are drawn whole, as the hidden-face grid takes them.
            if (cutoutTexture(tex.name)) {
                glAlphaFunc(GL_GREATER, 0.3f);
                glEnable(GL_ALPHA_TEST);
            } else {
                glDisable(GL_ALPHA_TEST);
            }
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, textureName(tex.glTexture.get()));
        }
        glActiveTexture(GL_TEXTURE1);
        if (p < pages) {
            glBindTexture(GL_TEXTURE_2D, textureName(lightmapPages[p].get()));
            glEnable(GL_TEXTURE_2D);
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glActiveTexture(GL_TEXTURE0);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(list.size()), GL_UNSIGNED_INT, list.data());
        flushNowAndThen(sinceFlush, list.size());
        list.clear();
    }
    usedLists_.clear();
}

void WorldMap::drawChains(const Vec3f& lightPos, bool useLight)
{
    if (useLight) {
        glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
        const GLfloat ambient[4] = {0, 0, 0, 1}, white[4] = {1, 1, 1, 1};
        const GLfloat position[4] = {lightPos.x, lightPos.y, lightPos.z, 1};
        glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
        glLightfv(GL_LIGHT1, GL_DIFFUSE, white);
        glLightfv(GL_LIGHT1, GL_SPECULAR, white);
        glLightfv(GL_LIGHT1, GL_POSITION, position);
        glEnable(GL_LIGHT1);
        glEnable(GL_LIGHTING);
        glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
    }

    // One draw per chain and lightmap page from the map's buffers: the chains' faces as triangle fans of
    // each polygon, less those that faces nearer the eye hide entirely.
    const bool buffered = drawBuffer_ != 0;
    const int base = buffered ? drawBufferBase_ : 0;
    const std::size_t n = static_cast<std::size_t>(drawBufferCount_);
    auto offset = [&](std::size_t floats, const float* client) -> const void* {
        return buffered ? reinterpret_cast<const void*>(floats * sizeof(float)) : static_cast<const void*>(client);
    };
    drawSteps = 1;
    if (buffered)
        glBindBuffer(GL_ARRAY_BUFFER, drawBuffer_);
    glVertexPointer(3, GL_FLOAT, 0, offset(0, g_worldVertices.data()));
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, 0, offset(n * 3, g_worldTexCoords.data()));

    if (multitexture) {
        // One pass: unit 1 multiplies each face's texture by its lightmap, the product the lightmap pass
        // would leave in the frame buffer (up to the rounding of one 8-bit step).
        glClientActiveTexture(GL_TEXTURE1);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexCoordPointer(2, GL_FLOAT, 0, offset(n * 5, g_worldLightmapCoords.data()));
        glClientActiveTexture(GL_TEXTURE0);
        std::size_t sinceFlush = 0;
        buildDrawLists(base, [&] {
            drawListsOneStep(sinceFlush);
            glFlush();
            sinceFlush = 0;
            ++drawSteps;
        });
        drawListsOneStep(sinceFlush);
        glActiveTexture(GL_TEXTURE1);
        glDisable(GL_TEXTURE_2D);
        glActiveTexture(GL_TEXTURE0);
    } else {
        // Both passes follow the whole build: a face drawn in a later step at the very depth of an earlier
        // one would take the earlier one's lightmap a second time.
        buildDrawLists(base);
        drawChainsTwoPasses(offset(n * 5, g_worldLightmapCoords.data()));
    }

    glDepthFunc(GL_LESS);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    if (useLight)
        glDisable(GL_LIGHTING);
    if (buffered)
        glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Back to the world arrays, the state drawSurface relies on.
    bindClientArrays();
    if (!multitexture)
        glTexCoordPointer(2, GL_FLOAT, 0, g_worldLightmapCoords.data());
}

void WorldMap::drawSurface(const WorldSurface& s)
{
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    const std::size_t t = static_cast<std::size_t>(s.texture);
    if (multitexture) {
        glActiveTexture(GL_TEXTURE0);
        const int frames = textures[t]->frameCount;
        const std::size_t f = frames > 1 ? static_cast<std::size_t>(animFrame % frames) : 0;
        glBindTexture(GL_TEXTURE_2D, textureName(textures[t + f]->glTexture.get()));
        glEnable(GL_TEXTURE_2D);
        if (s.currentLightmap) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, s.currentLightmap->name);
            glEnable(GL_TEXTURE_2D);
        }
        if (s.wireframeMark) {
            glLineWidth(2.0f);
            glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        }
        glDrawArrays(static_cast<GLenum>(s.primitive), s.firstVertex, s.vertexCount);
        if (s.currentLightmap) {
            glDisable(GL_TEXTURE_2D);
            glActiveTexture(GL_TEXTURE0);
        }
        glDisable(GL_TEXTURE_2D);
        if (wireframe)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        return;
    }
    glBindTexture(GL_TEXTURE_2D, textureName(textures[t]->glTexture.get()));
    glTexCoordPointer(2, GL_FLOAT, 0, g_worldTexCoords.data());
    glDrawArrays(static_cast<GLenum>(s.primitive), s.firstVertex, s.vertexCount);
    if (s.currentLightmap) {
        glBlendFunc(GL_ZERO, GL_SRC_COLOR);
        glEnable(GL_BLEND);
        glDepthMask(GL_FALSE);
        glDepthFunc(GL_EQUAL);
        glBindTexture(GL_TEXTURE_2D, s.currentLightmap->name);
        glTexCoordPointer(2, GL_FLOAT, 0, g_worldLightmapCoords.data());
        glDrawArrays(static_cast<GLenum>(s.primitive), s.firstVertex, s.vertexCount);
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
        glDepthFunc(GL_LESS);
    }
}

namespace {

int16_t truncatedBound(float v)
{
    if (!(v > -32768.0f))
        return -32768;
    if (!(v < 32767.0f))
        return 32767;
    return static_cast<int16_t>(v);
}

} // namespace

void WorldMap::drawTransparentEntities(const Camera&)
{
    // The world arrays may have moved since the chains were drawn (another map appended to them).
    bindClientArrays();
    for (const BrushEntity& e : transparentEntities) {
        if (e.model <= 0)
            continue;
        const bsp_model_t& m = bsp->models[static_cast<std::size_t>(e.model)];
        const int16_t mins[3] = {truncatedBound(m.mins[0]), truncatedBound(m.mins[1]), truncatedBound(m.mins[2])};
        const int16_t maxs[3] = {truncatedBound(m.maxs[0]), truncatedBound(m.maxs[1]), truncatedBound(m.maxs[2])};
        if (boxCulled(mins, maxs))
            continue;
        for (int f = m.firstface; f < m.firstface + m.numfaces; ++f) {
            if (f < 0 || static_cast<std::size_t>(f) >= surfaces.size())
                continue;
            const WorldSurface& s = *surfaces[static_cast<std::size_t>(f)];
            if (s.texinfoFlags & 1)
                continue;
            glEnable(GL_TEXTURE_2D);
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            if (cutoutTexture(textures[static_cast<std::size_t>(s.texture)]->name)) {
                glAlphaFunc(GL_GREATER, 0.3f);
                glEnable(GL_ALPHA_TEST);
            }
            glColor4f(1, 1, 1, e.alpha);
            drawSurface(s);
        }
    }
    glColor4f(1, 1, 1, 1);
}

void WorldMap::drawDebugBox(float x, float y, float z)
{
    glColor4f(1, 0, 0, 1);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    const float lx = x - 2, hx = x + 2, ly = y - 2, hy = y + 2, lz = z - 2, hz = z + 2;
    glBegin(GL_QUAD_STRIP);
    glVertex3f(lx, hy, lz);
    glVertex3f(lx, ly, lz);
    glVertex3f(hx, hy, lz);
    glVertex3f(hx, ly, lz);
    glVertex3f(hx, hy, hz);
    glVertex3f(hx, ly, hz);
    glVertex3f(lx, hy, hz);
    glVertex3f(lx, ly, hz);
    glVertex3f(lx, hy, lz);
    glVertex3f(lx, ly, lz);
    glEnd();
    glBegin(GL_QUAD_STRIP); // +y
    glVertex3f(lx, hy, lz);
    glVertex3f(hx, hy, lz);
    glVertex3f(lx, hy, hz);
    glVertex3f(hx, hy, hz);
    glEnd();
    glBegin(GL_QUAD_STRIP); // -y
    glVertex3f(lx, ly, lz);
    glVertex3f(hx, ly, lz);
    glVertex3f(lx, ly, hz);
    glVertex3f(hx, ly, hz);
    glEnd();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    glColor4f(1, 1, 1, 1);
}
