// The frame's side of the error sink: network and loader threads queue lines, the frame shows the newest.
#include "ui/error_lines.h"

#include "platform/core/cp1252.h"
#include "platform/core/error_sink.h"
#include "platform/core/text_wrap.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

namespace {
constexpr Rgba kRed{255, 0, 0, 255};
constexpr size_t kMaxShownLines = 6; // an error longer than that keeps its beginning; the terminal has it all
} // namespace

int errorLineColumns(int screenWidth)
{
    const int room = screenWidth - 2 * kErrorMargin;
    return room < kErrorCharPixels * 8 ? 8 : room / kErrorCharPixels;
}

void ErrorLines::update(int screenWidth, uint32_t presses)
{
    std::vector<std::string> reported = platform::takePendingErrors();
    if (reported.empty()) {
        if (!lines_.empty() && presses != pressesWhenShown_)
            lines_.clear();
        return;
    }
    lines_.clear();
    pressesWhenShown_ = presses;
    for (const std::string& part : platform::wrapText(reported.back(), size_t(errorLineColumns(screenWidth)))) {
        if (lines_.size() == kMaxShownLines)
            break;
        lines_.push_back(platform::utf8ToCp1252(part));
    }
}

void ErrorLines::draw(TextRenderer* font, int, int screenHeight) const
{
    if (!font)
        return;
    int y = screenHeight - kErrorMargin;
    for (const std::string& line : lines_) {
        y -= kErrorLineHeight;
        uiRenderer().text(font, kErrorMargin, y, line, kRed);
    }
}
