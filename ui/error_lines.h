// Errors reported through the platform error sink, shown to the player in a message panel.
#pragma once

class Cchat;

// Advance of one character of the panels' monospaced face at size 12, in pixels, rounded up.
inline constexpr int kErrorCharPixels = 8;

// How many characters of a line fit between the panel's left edge and the window's right edge.
int errorLineColumns(const Cchat& panel, int screenWidth);

// Main thread, once a frame: moves every line reported since the last call into the panel, in red
// (CP1252, as the panel draws), each broken into lines that fit the window's width. Without a panel
// the lines stay queued for the next call.
void showReportedErrors(Cchat* panel, int screenWidth);
