// Map list box: panel, track and thumb, arrow and drag scrolling, a red band behind the selected row.
#include "ui/map_box.h"

#include "core/text_renderer.h"
#include "online/download_list.h"
#include "ui/ui_context.h"

#include <algorithm>
#include <cstring>
#include <optional>

MapBox::MapBox()
{
    upArrow.setImage("suivant.bmp");
    downArrow.setImage("precedent.bmp");
    upArrow.visible = true;
    downArrow.visible = true;
}

void MapBox::setPosition(int x_, int y_)
{
    x = x_;
    y = y_;
    // The down arrow sits below the rows: with 13 rows it is at y + 374.
    upArrow.setPosition(x_ + 200, y_ + 32);
    downArrow.setPosition(x_ + 200, y_ + visibleRows * 30 - 16);
}

int MapBox::entryCount() const
{
    if (!list)
        return 0;
    // The list's count is clamped to [0, kCapacity], so a negative or oversized count cannot index
    // past entries.
    return std::clamp(int(list->count), 0, int(DownloadList::kCapacity));
}

void MapBox::clearRows() { rows.clear(); }

void MapBox::setMapList(const DownloadList* l)
{
    list = l;
    clearRows();
    const int n = entryCount();
    for (int i = 0; i < n; ++i) {
        auto b = std::make_unique<bouton>();
        b->visible = true;
        const char* nm = list->entries[i].name;
        // strnlen is bounded by the field, so a name that fills it with no terminator is still
        // read within it.
        b->setName(std::string(nm, strnlen(nm, sizeof list->entries[i].name)));
        b->setFont(font);
        rows.push_back(std::move(b));
    }
    // A selection left over from a longer list would name an entry that is not there any more.
    selected = n == 0 ? 0 : std::clamp(selected, 0, n - 1);
    // Clamped after the rows are rebuilt, because the bound depends on rows.size().
    clampScroll();
}

// firstRow stays in [0, rows - visibleRows]: 20 rows with 13 visible allow 0..7, and 5 rows allow
// only 0.
void MapBox::clampScroll() { firstRow = std::clamp(firstRow, 0, std::max(0, int(rows.size()) - visibleRows)); }

void MapBox::scrollUp() { firstRow = std::max(0, firstRow - 1); }

void MapBox::scrollDown()
{
    ++firstRow;
    clampScroll();
}

void MapBox::setScroll(int n)
{
    firstRow = n;
    clampScroll();
}

void MapBox::updateAndDraw(int mouseX, int mouseY, int W, int H, bool buttonDown, bool showCaption, float dt)
{
    // Layout is in a 1000x1000 virtual space scaled to the window: W = 800 gives sx = 0.8. A zero
    // or negative window size returns here, before any division by sx or sy.
    const float sx = float(W) / 1000.f, sy = float(H) / 1000.f;
    if (sx <= 0.f || sy <= 0.f)
        return;
    const int n = entryCount();
    // span is at least 1, so the thumb position and the drag mapping never divide by zero when all
    // entries fit.
    const int span = std::max(1, n - visibleRows);
    Renderer2D& r = uiRenderer();
    auto rect = [&](float left, float top, float width, float height) {
        // rect takes its top measured down from the top of the window and turns it into GL's
        // bottom-up y.
        return rectQuad(left, float(H) - top - height, left + width, float(H) - top);
    };
    const Rgba green{0, 255, 0, 255}, black{0, 0, 0, 255};
    const float panelH = float(visibleRows * 30 + 5) * sy;
    Quad panel = rect(float(x - 5) * sx, float(y - 25) * sy, 215.f * sx, panelH);
    r.quad(nullptr, panel, rgbaOf(0.5f, 0.5f, 0.5f, 0.5f));
    r.lineLoop(panel, green);
    Quad track = rect(float(x + 214) * sx, float(y - 25) * sy, 41.f * sx, panelH);
    r.quad(nullptr, track, black);
    r.lineLoop(track, green);
    const float u = float(upArrow.y), d = float(downArrow.y);
    // The thumb slides from u + 8 to d - 72 in proportion to firstRow / span. With y = 0 (u = 32,
    // d = 374), firstRow 0 puts it at 40 and firstRow = span puts it at 302, both before the -16
    // shift and the sy scaling.
    const float thumbTop = (u + 8.f + (float(firstRow) / float(span)) * (d - u - 80.f)) * sy - 16.f * sy;
    Quad thumb = rect(float(x + 215) * sx + 1.f, thumbTop, 37.f * sx, 32.f * sx);
    r.quad(nullptr, thumb, black);
    r.lineLoop(thumb, green);
    // pointerCovered is copied to the arrows and rows, so none of them reacts while another widget
    // holds the pointer.
    upArrow.pointerCovered = downArrow.pointerCovered = pointerCovered;
    for (auto& row : rows)
        row->pointerCovered = pointerCovered;
    // A press in the arrows' column, between the two arrows, sets the scroll with the inverse of
    // the thumb formula. A press halfway along the range gives span / 2.
    if (buttonDown && !pointerCovered) {
        const float vx = float(mouseX) / sx, vy = float(mouseY) / sy;
        if (float(upArrow.x) < vx && vx < float(upArrow.x + 64) && u + 8.f < vy && vy < d - 32.f && d - u - 80.f != 0.f)
            setScroll(int((vy - (u + 8.f)) / (d - u - 80.f) * float(span)));
    }
    upArrow.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt);
    downArrow.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt);
    // Arrow clicks change firstRow after the thumb has been drawn, so the thumb shows the move on
    // the next frame.
    if (upArrow.clicked)
        scrollUp();
    if (downArrow.clicked)
        scrollDown();
    // Without a list, only the panel, track, thumb and arrows are drawn.
    if (!list)
        return;
    const int rowCount = int(rows.size());
    // Only the visible rows are given a y, each 30 units below the previous one.
    for (int j = firstRow; j < rowCount && j < firstRow + visibleRows; ++j)
        rows[size_t(j)]->y = y + (j - firstRow) * 30;
    // The rows are text only: one text batch for all of them, closed under the highlight so that it
    // lies over the rows above it, as when each row was drawn on its own.
    std::optional<TextRenderer::Batch> rowTexts;
    rowTexts.emplace(font);
    // Bounded by both n and rowCount, because the list's count is read again every frame while
    // rows are rebuilt only by setMapList.
    for (int i = firstRow; i < n && i < rowCount && i < firstRow + visibleRows; ++i) {
        bouton& row = *rows[size_t(i)];
        if (i == selected) {
            rowTexts.reset();
            r.quad(nullptr, rect(float(x) * sx, float(row.y - 25) * sy, 205.f * sx, 30.f * sy), Rgba{255, 0, 0, 255});
            rowTexts.emplace(font);
            // The selected row is indented 10 units. Its own click is not read, because it is
            // already the selection.
            row.x = x + 10;
            row.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt);
        } else {
            row.x = x;
            row.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt);
            // A click on any other visible row makes it the selection.
            if (row.clicked)
                selected = i;
        }
    }
}

bool MapBox::takesPointer(int mouseX, int mouseY, int W, int H) const
{
    const float sx = float(W) / 1000.f, sy = float(H) / 1000.f;
    if (!visible || sx <= 0.f || sy <= 0.f)
        return false;
    // The panel and the track beside it, as drawn (virtual units, y from the top).
    const float vx = float(mouseX) / sx, vy = float(mouseY) / sy;
    const float top = float(y - 25), bottom = top + float(visibleRows * 30 + 5);
    // The width x - 5 .. x + 255 covers the 215-wide panel and the 41-wide track that starts at x
    // + 214.
    const bool onPanel = float(x - 5) <= vx && vx <= float(x + 255) && top <= vy && vy <= bottom;
    return onPanel || upArrow.takesPointer(mouseX, mouseY, W, H) || downArrow.takesPointer(mouseX, mouseY, W, H);
}
