// Shelf packing of lightmap blocks into atlas pages, and the border copy around each block.
#include "world/lightmap_atlas.h"

#include "world/world_map.h"

#include <algorithm>
#include <cmath>

LightmapAtlasPacker::LightmapAtlasPacker(int pageSize, int maxPages) : pageSize_(pageSize), maxPages_(maxPages) {}

int LightmapAtlasPacker::choosePageSize(int64_t cellArea, int maxSide)
{
    int side = 256;
    while (side < maxSide && static_cast<int64_t>(side) * side < cellArea + cellArea / 4)
        side *= 2;
    return side;
}

AtlasSlot LightmapAtlasPacker::place(int width, int height)
{
    if (width <= 0 || height <= 0)
        return {};
    const int cw = cellSide(width), ch = cellSide(height);
    if (cw > pageSize_ || ch > pageSize_)
        return {};
    const std::size_t key = static_cast<std::size_t>(ch / kAlign);
    if (shelves_.size() <= key)
        shelves_.resize(key + 1);
    Shelf& shelf = shelves_[key];
    if (shelf.page < 0 || shelf.x + cw > pageSize_) {
        // A new shelf of this height in the first page with rows left, or in a new page.
        int page = -1;
        for (int p = 0; p < pagesUsed(); ++p)
            if (pageTop_[static_cast<std::size_t>(p)] + ch <= pageSize_) {
                page = p;
                break;
            }
        if (page < 0) {
            if (pagesUsed() >= maxPages_)
                return {};
            pageTop_.push_back(0);
            page = pagesUsed() - 1;
        }
        shelf = {page, pageTop_[static_cast<std::size_t>(page)], 0};
        pageTop_[static_cast<std::size_t>(page)] += ch;
    }
    AtlasSlot slot{shelf.page, shelf.x + kBorder, shelf.y + kBorder};
    shelf.x += cw;
    return slot;
}

void writeAtlasBlock(uint8_t* page, int pageSize, const AtlasSlot& slot, int width, int height, const uint8_t* rgb,
                     float brightness)
{
    const int b = LightmapAtlasPacker::kBorder;
    const int cw = LightmapAtlasPacker::cellSide(width), ch = LightmapAtlasPacker::cellSide(height);
    const int x0 = slot.x - b, y0 = slot.y - b;
    const bool plain = brightness == 0;
    for (int cy = 0; cy < ch; ++cy) {
        const int ly = std::clamp(cy - b, 0, height - 1);
        uint8_t* row = page + (static_cast<std::size_t>(y0 + cy) * pageSize + x0) * 4;
        const uint8_t* src = rgb + static_cast<std::size_t>(ly) * width * 3;
        for (int cx = 0; cx < cw; ++cx) {
            const uint8_t* luxel = src + std::clamp(cx - b, 0, width - 1) * 3;
            uint8_t* texel = row + cx * 4;
            texel[0] = luxel[0];
            texel[1] = luxel[1];
            texel[2] = luxel[2];
            texel[3] = 255;
            if (!plain)
                WorldMap::brightenLightmap(texel, 3, brightness);
        }
    }
}

void WorldMap::brightenLightmap(uint8_t* rgb, int bytes, float brightness)
{
    const int n = bytes / 3 * 3;
    for (int i = 0; i < n; ++i) {
        const float v = brightness * 10.0f + static_cast<float>(rgb[i]);
        rgb[i] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v)));
    }
}
