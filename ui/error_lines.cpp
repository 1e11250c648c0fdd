// The frame's side of the error sink: network and loader threads queue lines, the frame shows them.
#include "ui/error_lines.h"

#include "platform/core/cp1252.h"
#include "platform/core/error_sink.h"
#include "ui/cchat.h"

namespace {
constexpr int kRed = 1; // MessageColour
}

void showReportedErrors(Cchat* panel)
{
    if (!panel)
        return;
    for (const std::string& line : platform::takePendingErrors())
        panel->add(platform::utf8ToCp1252(line), kRed);
}
