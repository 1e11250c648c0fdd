// Small 2D overlay drawing helpers used between GLWindow::begin2D and GLWindow::end2D.
#pragma once

// A translucent grey-blue panel with an inner frame 5 pixels in; leaves blending enabled.
// Callers draw it with texturing off.
void drawTranslucentPanel(float x1, float y1, float x2, float y2);
