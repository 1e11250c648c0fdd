// Shelf packing of lightmap blocks into atlas pages, and the border copy around each block.
#include "world/lightmap_atlas.h"

#include "world/world_map.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// No page exists until the first placement needs one, so pagesUsed() starts at zero.
LightmapAtlasPacker::LightmapAtlasPacker(int pageSize, int maxPages) : pageSize_(pageSize), maxPages_(maxPages) {}

int LightmapAtlasPacker::choosePageSize(int64_t cellArea, int maxSide)
{
    // Doubles from 256 while the side is below maxSide and the page holds less than the area plus
    // a quarter of slack: for cellArea 100000 the target is 125000, 256² = 65536 falls short, 512²
    // = 262144 does not, so the page is 512.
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
    // Cell heights are multiples of kAlign, so ch / kAlign numbers the height class: a 10-luxel
    // block has cellSide (10 + 2 + 3) / 4 * 4 = 12 and key 3.
    const std::size_t key = static_cast<std::size_t>(ch / kAlign);
    if (openShelf_.size() <= key)
        openShelf_.resize(key + 1, -1);
    int& open = openShelf_[key];
    // A shelf is opened when this height has none or the open one would overflow the page width.
    // openShelf_ then points at the new shelf, so width left in the old one is not used again.
    if (open < 0 || shelves_[static_cast<std::size_t>(open)].width + cw > pageSize_) {
        // A new shelf of this height in the first page with rows left, or in a new page.
        int page = -1;
        // First fit: pages are scanned in order, so the cost of opening a shelf grows with the
        // pages in use.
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
        // The shelf starts at the page's first free row with no width used. Raising pageTop_ by
        // its height stacks the next shelf directly below it.
        shelves_.push_back({page, pageTop_[static_cast<std::size_t>(page)], ch, 0});
        open = static_cast<int>(shelves_.size()) - 1;
        pageTop_[static_cast<std::size_t>(page)] += ch;
    }
    AtlasShelf& shelf = shelves_[static_cast<std::size_t>(open)];
    // The slot is the first luxel, inside the border; the cell itself starts at (width, y). On an
    // empty shelf at row 0 the slot is (1, 1).
    AtlasSlot slot{shelf.page, shelf.width + kBorder, shelf.y + kBorder};
    shelf.width += cw;
    return slot;
}

namespace {

inline void putLuxel(uint8_t* texel, const uint8_t* luxel)
{
    texel[0] = luxel[0];
    texel[1] = luxel[1];
    texel[2] = luxel[2];
    // The lightmap is RGB; atlas texels are always opaque.
    texel[3] = 255;
}

} // namespace

void writeAtlasBlock(uint8_t* page, int pageSize, const AtlasSlot& slot, int width, int height, const uint8_t* rgb,
                     float brightness)
{
    const int b = LightmapAtlasPacker::kBorder;
    const int cw = LightmapAtlasPacker::cellSide(width), ch = LightmapAtlasPacker::cellSide(height);
    const std::size_t stride = static_cast<std::size_t>(pageSize) * 4, rowBytes = static_cast<std::size_t>(cw) * 4;
    // Steps back by the border from the slot's first luxel to the cell's top-left texel.
    uint8_t* const cell = page + static_cast<std::size_t>(slot.y - b) * stride + static_cast<std::size_t>(slot.x - b) * 4;
    // Each luxel row once, with its border and padding repeating its edge luxels; the rows above and below
    // the luxels repeat the edge rows.
    for (int ly = 0; ly < height; ++ly) {
        uint8_t* texel = cell + static_cast<std::size_t>(ly + b) * stride;
        const uint8_t* src = rgb + static_cast<std::size_t>(ly) * width * 3;
        // The left border repeats the row's first luxel.
        for (int i = 0; i < b; ++i, texel += 4)
            putLuxel(texel, src);
        for (int x = 0; x < width; ++x, texel += 4)
            putLuxel(texel, src + x * 3);
        const uint8_t* last = src + (width - 1) * 3;
        // The right border and the alignment padding, cw - b - width texels, repeat the row's last
        // luxel.
        for (int x = b + width; x < cw; ++x, texel += 4)
            putLuxel(texel, last);
        // Three bytes per texel are brightened, so alpha stays 255. The border texels are
        // included, so they match the luxels they copy.
        if (brightness != 0)
            for (int x = 0; x < cw; ++x)
                WorldMap::brightenLightmap(cell + static_cast<std::size_t>(ly + b) * stride + x * 4, 3, brightness);
    }
    // The top border rows copy the first finished luxel row. It is already brightened, so this
    // must run after the loop.
    for (int cy = 0; cy < b; ++cy)
        std::memcpy(cell + cy * stride, cell + b * stride, rowBytes);
    // The rows below the luxels, border and padding alike, copy the last luxel row.
    for (int cy = b + height; cy < ch; ++cy)
        std::memcpy(cell + cy * stride, cell + static_cast<std::size_t>(b + height - 1) * stride, rowBytes);
}

void fillAtlasGaps(uint8_t* pixels, int pageSize, int rows, int page, const std::vector<AtlasShelf>& shelves)
{
    const std::size_t stride = static_cast<std::size_t>(pageSize) * 4;
    int top = 0;
    for (const AtlasShelf& s : shelves) {
        if (s.page != page)
            continue;
        // Each byte set to 255 makes the texels from the shelf's used width to the page edge white
        // and opaque. Rows past `rows` are skipped.
        for (int y = s.y; y < s.y + s.height && y < rows; ++y)
            std::memset(pixels + y * stride + static_cast<std::size_t>(s.width) * 4, 255,
                        static_cast<std::size_t>(pageSize - s.width) * 4);
        // top ends as the lowest shelf bottom on this page, and everything under it is filled
        // next.
        top = std::max(top, s.y + s.height);
    }
    if (top < rows)
        std::memset(pixels + static_cast<std::size_t>(top) * stride, 255, static_cast<std::size_t>(rows - top) * stride);
}

void WorldMap::brightenLightmap(uint8_t* rgb, int bytes, float brightness)
{
    // Only whole RGB triples are touched: 7 bytes are treated as 6.
    const int n = bytes / 3 * 3;
    for (int i = 0; i < n; ++i) {
        // Each brightness step is 10 levels, clamped to 0..255. A byte of 250 with brightness 1.5
        // gives 265, stored as 255.
        const float v = brightness * 10.0f + static_cast<float>(rgb[i]);
        rgb[i] = static_cast<uint8_t>(std::min(255.0f, std::max(0.0f, v)));
    }
}
