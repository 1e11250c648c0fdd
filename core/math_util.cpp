// Numeric helpers: the unseeded C generator is kept so every run draws the same sequence.
#include "core/math_util.h"

#include <climits>
#include <cmath>
#include <cstdlib>

float randomFloatFromDraw(float a, float b, int draw)
{
    const float r = float((draw & 0x7fff) / 32767.0);
    return a + (b - a) * r;
}

float randomFloat(float a, float b) { return randomFloatFromDraw(a, b, std::rand()); }

int roundHalfUp(double x)
{
    if (!(x == x))
        return 0;
    const double f = std::floor(x);
    const double r = x - f >= 0.5 ? f + 1.0 : f;
    // Out of range values saturate instead of being undefined.
    return r >= 2147483647.0 ? INT_MAX : r <= -2147483648.0 ? INT_MIN : int(r);
}

float acosFloat(float x) { return std::acos(x); }
float floorFloat(float x) { return std::floor(x); }
float sinRad(float x) { return std::sin(x); }
float cosRad(float x) { return std::cos(x); }
