// Corner helper shared by every widget.
#include "ui/renderer_2d.h"

Quad rectQuad(float x1, float y1, float x2, float y2)
{
    Quad q;
    q.x[0] = x1, q.y[0] = y1;
    q.x[1] = x2, q.y[1] = y1;
    q.x[2] = x2, q.y[2] = y2;
    q.x[3] = x1, q.y[3] = y2;
    return q;
}
