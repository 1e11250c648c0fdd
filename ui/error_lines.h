// Errors reported through the platform error sink, shown to the player in a message panel.
#pragma once

class Cchat;

// Main thread, once a frame: moves every line reported since the last call into the panel, in red
// (CP1252, as the panel draws). Without a panel the lines stay queued for the next call.
void showReportedErrors(Cchat* panel);
