// The world's lightmaps in atlas pages: layout at load, page pixels at a brightness, rebuild on a gamma change.
#define GL_GLEXT_PROTOTYPES 1
#include "world/world_map.h"

#include "core/gl_texture.h"
#include "world/lightmap_atlas.h"
#include "world/world_arrays.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace {

// Past this many pages the remaining faces are drawn without lightmap (no real map comes near it).
constexpr int kMaxLightmapPages = 16;

void limitMipLevels(const GLTexture& page)
{
    glBindTexture(GL_TEXTURE_2D, page.name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, LightmapAtlasPacker::kMaxMipLevel);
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
    const float inv = 1.0f / static_cast<float>(lightmapPageSize);
    for (const auto& s : surfaces) {
        if (!s->lightmapBuilt)
            continue;
        const AtlasSlot slot = packer.place(s->lightmapWidth, s->lightmapHeight);
        if (slot.page < 0) {
            s->lightmapBuilt = false;
            continue;
        }
        s->lightmapPage = slot.page;
        s->lightmapX = slot.x;
        s->lightmapY = slot.y;
        // Block coordinates (0..1 over the face's lightmap) become page coordinates.
        for (int k = 0; k < s->vertexCount; ++k) {
            float* uv = g_worldLightmapCoords.at(static_cast<std::size_t>(s->firstVertex + k));
            uv[0] = (static_cast<float>(slot.x) + uv[0] * static_cast<float>(s->lightmapWidth)) * inv;
            uv[1] = (static_cast<float>(slot.y) + uv[1] * static_cast<float>(s->lightmapHeight)) * inv;
        }
    }
    lightmapPageCount = packer.pagesUsed();
    if (!uploadTexture)
        return;
    for (int p = 0; p < lightmapPageCount; ++p) {
        const std::vector<uint8_t> pixels = lightmapPagePixels(p, 0);
        lightmapPages.push_back(upload(pixels.data(), lightmapPageSize, lightmapPageSize, GL_RGB, 3));
        if (lightmapPages.back())
            limitMipLevels(*lightmapPages.back());
    }
    for (const auto& s : surfaces)
        if (s->lightmapPage >= 0) {
            s->lightmaps[0] = lightmapPages[static_cast<std::size_t>(s->lightmapPage)].get();
            s->currentLightmap = s->lightmaps[0];
        }
}

std::vector<uint8_t> WorldMap::lightmapPagePixels(int page, float brightness) const
{
    std::vector<uint8_t> pixels(static_cast<std::size_t>(lightmapPageSize) * lightmapPageSize * 3, 0);
    for (const auto& s : surfaces)
        if (s->lightmapPage == page)
            writeAtlasBlock(pixels.data(), lightmapPageSize, {page, s->lightmapX, s->lightmapY}, s->lightmapWidth,
                            s->lightmapHeight, bsp->lighting.data() + s->lightOffset, brightness);
    return pixels;
}

void WorldMap::rebuildLightmaps(int brightness)
{
    // Every face that has a lightmap at load keeps its place; only the pixels and the filter change.
    for (std::size_t p = 0; p < lightmapPages.size(); ++p) {
        GLTexture* page = lightmapPages[p].get();
        if (!page)
            continue;
        const std::vector<uint8_t> pixels = lightmapPagePixels(static_cast<int>(p), static_cast<float>(brightness));
        glBindTexture(GL_TEXTURE_2D, page->name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, lightmapPageSize, lightmapPageSize, GL_RGB, GL_UNSIGNED_BYTE,
                        pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glGenerateMipmap(GL_TEXTURE_2D);
    }
}
