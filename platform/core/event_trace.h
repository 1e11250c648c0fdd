// A test-only trace of what the end-to-end tests must see (menu states, panel lines, players, local health, shots):
// one line per event appended to the file named by VT_TRACE_FILE; without that variable nothing is written.
#pragma once

#include <string_view>

namespace platform {

// True when VT_TRACE_FILE names a file (read once).
bool eventTraceOn();
// Appends "<ms since start> <kind> <text>\n" and flushes, from any thread; newlines in text become blanks.
void traceEvent(std::string_view kind, std::string_view text);

} // namespace platform
