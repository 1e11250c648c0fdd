// Numeric helpers shared by every 3D part: random floats, half-up rounding, float trigonometry.
#pragma once

// a + (b - a) * r with r = (rand() & 0x7fff) / 32767: both ends reachable. The C generator is never
// seeded, so every run draws the same sequence.
float randomFloat(float a, float b);
// The same arithmetic for a given draw 0..32767.
float randomFloatFromDraw(float a, float b, int draw);
// floor(x) + 1 when the fraction is >= 0.5: 2.5 gives 3, -2.5 gives -2.
int roundHalfUp(double x);
float acosFloat(float x);
float floorFloat(float x);
float sinRad(float x);
float cosRad(float x);
