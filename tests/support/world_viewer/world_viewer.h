// A camera placed in a loaded map and one world frame drawn as the in-game pass draws it, read back as RGB.
#pragma once

#include "tests/support/world_viewer/world_camera.h"
#include "world/world_map.h"

#include <SFML/Graphics/RenderWindow.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace viewer {

// A hidden window with a GL context of the given size and the game's fixed GL state.
class GlWindow {
public:
    GlWindow(int width, int height);
    int width, height;
    std::unique_ptr<sf::RenderWindow> window;
};

// Loads data/map/<name>.bsp and .wad relative to the working folder, with textures uploaded.
void loadMap(WorldMap& world, const std::string& bspPath, const std::string& wadPath);

struct FrameOptions {
    bool sky = true;
    bool world = true;
    bool transparent = true;
    float dt = 0;
};

// Projection, chains from the camera, sky, chains, animation step, transparent entities.
void drawFrame(WorldMap& world, const Camera& camera, int width, int height, const FrameOptions& options = {});

// The frame buffer as RGB rows, bottom row first (GL order).
std::vector<uint8_t> readPixels(int width, int height);
// Saves the frame buffer as a PNG (top row first).
bool savePng(const std::string& path, int width, int height);

} // namespace viewer
