// Translucent double-framed panel of the overlay.
#include "core/draw_2d.h"

#include <GL/gl.h>

void drawTranslucentPanel(float x1, float y1, float x2, float y2)
{
    glEnable(GL_BLEND);
    // The background keeps 1 - 0.1 of itself under each quad, and the new colour is scaled by the
    // framebuffer's alpha.
    glBlendFunc(GL_DST_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.2f, 0.2f, 0.3f, 0.1f);
    glBegin(GL_QUADS);
    glVertex3f(x1, y1, -0.1f);
    glVertex3f(x2, y1, -0.1f);
    glVertex3f(x2, y2, -0.1f);
    glVertex3f(x1, y2, -0.1f);
    glEnd();
    // The inner quad is inset by 5 on every side and blends over the outer one, so each side must
    // span more than 10.
    glColor4f(0.3f, 0.3f, 0.3f, 0.1f);
    glBegin(GL_QUADS);
    glVertex3f(x1 + 5, y1 + 5, -0.1f);
    glVertex3f(x2 - 5, y1 + 5, -0.1f);
    glVertex3f(x2 - 5, y2 - 5, -0.1f);
    glVertex3f(x1 + 5, y2 - 5, -0.1f);
    glEnd();
}
