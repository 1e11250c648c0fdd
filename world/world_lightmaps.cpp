// The world's lightmaps in atlas pages: layout at load, page pixels at a brightness, rebuild on a gamma change.
#include "world/world_map.h"

#include "core/gl_texture.h"
#include "platform/core/prefault.h"
#include "world/lightmap_atlas.h"
#include "world/world_arrays.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// Past this many pages the remaining faces are drawn without lightmap (no real map comes near it).
constexpr int kMaxLightmapPages = 16;

// An atlas page: RGBA (the layout GL drivers keep, so nothing is converted), with mipmap levels up to
// kMaxMipLevel (further ones would mix neighbouring cells) that the GL remakes whenever level 0 changes.
void specifyPage(GLTexture& page, int width, int height, const uint8_t* pixels)
{
    glBindTexture(GL_TEXTURE_2D, page.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, LightmapAtlasPacker::kMaxMipLevel);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, GL_TRUE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    page.width = width;
    page.height = height;
}

// One page of texels, kept for the next page and the next load: every page is written whole into it, so
// the pages of a map cost no fresh memory once a map as large has been loaded.
std::vector<uint8_t>& pageScratch()
{
    static std::vector<uint8_t> pixels;
    return pixels;
}

} // namespace

void WorldMap::buildLightmapAtlas()
{
    lightmapPages.clear();
    int64_t area = 0;
    for (const auto& s : surfaces)
        if (s->lightmapBuilt)
            area += static_cast<int64_t>(LightmapAtlasPacker::cellSide(s->lightmapWidth)) *
                    LightmapAtlasPacker::cellSide(s->lightmapHeight);
    lightmapPageSize = LightmapAtlasPacker::choosePageSize(area);
    LightmapAtlasPacker packer(lightmapPageSize, kMaxLightmapPages);
    pageFaces_.clear();
    for (std::size_t f = 0; f < surfaces.size(); ++f) {
        WorldSurface& s = *surfaces[f];
        if (!s.lightmapBuilt)
            continue;
        const AtlasSlot slot = packer.place(s.lightmapWidth, s.lightmapHeight);
        if (slot.page < 0) {
            s.lightmapBuilt = false;
            continue;
        }
        s.lightmapPage = slot.page;
        s.lightmapX = static_cast<uint16_t>(slot.x);
        s.lightmapY = static_cast<uint16_t>(slot.y);
        if (pageFaces_.size() <= static_cast<std::size_t>(slot.page))
            pageFaces_.resize(static_cast<std::size_t>(slot.page) + 1);
        pageFaces_[static_cast<std::size_t>(slot.page)].push_back(static_cast<uint32_t>(f));
    }
    atlasShelves_ = packer.shelves();
    lightmapPageCount = packer.pagesUsed();
    lightmapPageHeights.clear();
    for (int p = 0; p < lightmapPageCount; ++p) {
        // Rows up to a power of two: a page of another height costs the GL of a software rasterizer a new
        // sampling routine at its first mipmap build, tens of milliseconds. Cells start on rows aligned
        // to the mipmap levels, so the added rows (left white) never mix into a level's used rows.
        int rows = 1;
        while (rows < packer.rowsUsed(p) && rows < lightmapPageSize)
            rows *= 2;
        lightmapPageHeights.push_back(rows);
    }
    if (uploadTexture)
        for (int p = 0; p < lightmapPageCount; ++p)
            lightmapPages.push_back(upload(nullptr, 0, 0, GL_RGBA, 3)); // a texture name; its image comes later
    // Block coordinates (0..1 over the face's lightmap) become page coordinates, and each lit face points
    // at its page.
    const float invW = 1.0f / static_cast<float>(lightmapPageSize);
    for (const auto& s : surfaces) {
        if (s->lightmapPage < 0)
            continue;
        const float invH = 1.0f / static_cast<float>(lightmapPageHeights[static_cast<std::size_t>(s->lightmapPage)]);
        for (int k = 0; k < s->vertexCount; ++k) {
            float* uv = g_worldLightmapCoords.at(static_cast<std::size_t>(s->firstVertex + k));
            uv[0] = (static_cast<float>(s->lightmapX) + uv[0] * static_cast<float>(s->lightmapWidth)) * invW;
            uv[1] = (static_cast<float>(s->lightmapY) + uv[1] * static_cast<float>(s->lightmapHeight)) * invH;
        }
        if (!lightmapPages.empty()) {
            s->lightmaps.setFirst(lightmapPages[static_cast<std::size_t>(s->lightmapPage)].get());
            s->currentLightmap = s->lightmaps[0];
        }
    }
}

void WorldMap::uploadLightmapPages()
{
    for (std::size_t p = 0; p < lightmapPages.size(); ++p) {
        if (!lightmapPages[p])
            continue;
        std::vector<uint8_t>& pixels = pageScratch();
        fillLightmapPage(static_cast<int>(p), 0, pixels);
        specifyPage(*lightmapPages[p], lightmapPageSize, lightmapPageHeights[p], pixels.data());
    }
}

void WorldMap::fillLightmapPage(int page, float brightness, std::vector<uint8_t>& pixels) const
{
    const int rows = lightmapPageHeights[static_cast<std::size_t>(page)];
    const std::size_t bytes = static_cast<std::size_t>(lightmapPageSize) * rows * 4;
    if (pixels.size() < bytes) {
        pixels.clear();
        pixels.reserve(bytes);
        prefaultForWrite(pixels.data(), bytes); // megabytes of fresh pages, mapped in one call
        pixels.resize(bytes);
    }
    fillAtlasGaps(pixels.data(), lightmapPageSize, rows, page, atlasShelves_);
    if (static_cast<std::size_t>(page) < pageFaces_.size())
        for (uint32_t f : pageFaces_[static_cast<std::size_t>(page)]) {
            const WorldSurface& s = *surfaces[f];
            writeAtlasBlock(pixels.data(), lightmapPageSize, {page, s.lightmapX, s.lightmapY}, s.lightmapWidth,
                            s.lightmapHeight, bsp->lighting.data() + s.lightOffset, brightness);
        }
}

std::vector<uint8_t> WorldMap::lightmapPagePixels(int page, float brightness) const
{
    std::vector<uint8_t> pixels;
    fillLightmapPage(page, brightness, pixels);
    return pixels;
}

void WorldMap::rebuildLightmaps(int brightness)
{
    // Every face that has a lightmap at load keeps its place; only the pixels and the filter change.
    for (std::size_t p = 0; p < lightmapPages.size(); ++p) {
        GLTexture* page = lightmapPages[p].get();
        if (!page)
            continue;
        std::vector<uint8_t>& pixels = pageScratch();
        fillLightmapPage(static_cast<int>(p), static_cast<float>(brightness), pixels);
        glBindTexture(GL_TEXTURE_2D, page->name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, lightmapPageSize, lightmapPageHeights[p], GL_RGBA, GL_UNSIGNED_BYTE,
                        pixels.data()); // the GL remakes the smaller levels
    }
}
