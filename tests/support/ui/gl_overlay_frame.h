// A cleared frame with the 2D overlay's set-up (window pixels, origin bottom-left, alpha blending) and the
// pixel reads the GL drawing tests and benches compare.
#pragma once

#include <SFML/OpenGL.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

inline void startOverlayFrame(int w, int h, float r = 0.f, float g = 0.f, float b = 0.f)
{
    glViewport(0, 0, w, h);
    glClearColor(r, g, b, 1.f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, w, 0, h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// The frame's RGB bytes, bottom row first.
inline std::vector<uint8_t> readFrameRgb(int w, int h)
{
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

inline int largestByteDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    if (a.size() != b.size())
        return 255;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}
