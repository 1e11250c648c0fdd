// The frame's side of the error sink: network and loader threads queue lines, the frame shows them.
#include "ui/error_lines.h"

#include "platform/core/cp1252.h"
#include "platform/core/error_sink.h"
#include "platform/core/text_wrap.h"
#include "ui/cchat.h"

namespace {
constexpr int kRed = 1;        // MessageColour
constexpr int kRightMargin = 8; // pixels kept free at the window's edge
} // namespace

int errorLineColumns(const Cchat& panel, int screenWidth)
{
    int room = screenWidth - int(panel.x) - kRightMargin;
    return room < kErrorCharPixels * 8 ? 8 : room / kErrorCharPixels;
}

void showReportedErrors(Cchat* panel, int screenWidth)
{
    if (!panel)
        return;
    const auto columns = static_cast<std::size_t>(errorLineColumns(*panel, screenWidth));
    for (const std::string& line : platform::takePendingErrors())
        for (const std::string& part : platform::wrapText(line, columns))
            panel->add(platform::utf8ToCp1252(part), kRed);
}
