// Packing of face lightmaps into a few square atlas pages, and the pixels of one block with its border.
#pragma once

#include <cstdint>
#include <vector>

// Where a lightmap block sits: the page and its first luxel; page -1 when it found no room.
struct AtlasSlot {
    int page = -1;
    int x = 0, y = 0;
};

// A row of cells of one height in a page: its cells fill [0, width) x [y, y + height) without gaps.
struct AtlasShelf {
    int page = 0, y = 0, height = 0, width = 0;
};

// Shelf packer: blocks of the same padded height share shelves, so a map of mostly equal faces packs
// without gaps and every placement is O(1). Each block is surrounded by kBorder copied edge luxels, and
// its cell is padded to a multiple of kAlign so the first mipmap levels never average two blocks.
class LightmapAtlasPacker {
public:
    static constexpr int kBorder = 1;
    static constexpr int kAlign = 4;
    // Mipmap levels past this would mix neighbouring cells.
    static constexpr int kMaxMipLevel = 2;

    LightmapAtlasPacker(int pageSize, int maxPages);
    // A block of width x height luxels; page -1 when it is larger than a page or every page is full.
    AtlasSlot place(int width, int height);
    int pagesUsed() const { return static_cast<int>(pageTop_.size()); }
    // Rows of a page that hold cells (a multiple of kAlign): a page can be made no taller than that.
    int rowsUsed(int page) const { return pageTop_[static_cast<std::size_t>(page)]; }
    int pageSize() const { return pageSize_; }
    // Every shelf opened so far, in opening order.
    const std::vector<AtlasShelf>& shelves() const { return shelves_; }

    // Side of the cell that a block side of `luxels` occupies (border and padding included).
    static int cellSide(int luxels) { return (luxels + 2 * kBorder + kAlign - 1) / kAlign * kAlign; }
    // Smallest power-of-two page (from 256 up to maxSide) that holds `cellArea` texels with some slack.
    static int choosePageSize(int64_t cellArea, int maxSide = 1024);

private:
    int pageSize_, maxPages_;
    std::vector<int> pageTop_;         // first free row of each page
    std::vector<AtlasShelf> shelves_;  // every shelf
    std::vector<int> openShelf_;       // for each cell height / kAlign, the shelf taking its cells (-1: none)
};

// Writes the cell of one block into a page of RGBA texels (alpha 255), rows of pageSize texels: the width x height luxels of
// `rgb` brightened by `brightness` steps, the border and padding repeating the nearest edge luxel.
void writeAtlasBlock(uint8_t* page, int pageSize, const AtlasSlot& slot, int width, int height, const uint8_t* rgb,
                     float brightness);
// Makes the texels of a page of `rows` rows that no cell covers white and opaque: the rest of each of its
// shelves' rows, and the rows under its last shelf. With the cells written, every texel of the page is.
void fillAtlasGaps(uint8_t* pixels, int pageSize, int rows, int page, const std::vector<AtlasShelf>& shelves);
