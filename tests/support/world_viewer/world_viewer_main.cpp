// world_viewer <data folder> <map> <out.png> [eye x y z target x y z]: one frame of a map to a PNG, from the
// first GIGN spawn looking at the first TERRO spawn unless a view is given.
#include "tests/support/world_viewer/world_viewer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 10) {
        std::fprintf(stderr, "usage: world_viewer <data folder> <map> <out.png> [ex ey ez tx ty tz]\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::absolute(argv[3]);
    std::filesystem::current_path(std::filesystem::absolute(argv[1]).parent_path());
    const std::string map = argv[2];
    viewer::GlWindow gl(800, 600);
    WorldMap world;
    try {
        viewer::loadMap(world, "data/map/" + map + ".bsp", "data/map/" + map + ".wad");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "world_viewer: %s\n", e.what());
        return 1;
    }
    Vec3f eye, target;
    if (argc == 10) {
        eye = {std::strtof(argv[4], nullptr), std::strtof(argv[5], nullptr), std::strtof(argv[6], nullptr)};
        target = {std::strtof(argv[7], nullptr), std::strtof(argv[8], nullptr), std::strtof(argv[9], nullptr)};
    } else {
        eye = world.randomSpawnPoint(true).plus({0, 0, 28});
        target = world.spawnsTerro.empty() ? eye.plus({100, 0, 0}) : world.spawnsTerro.front().plus({0, 0, 28});
    }
    viewer::drawFrame(world, viewer::lookAt(eye, target), gl.width, gl.height);
    const bool ok = viewer::savePng(out.string(), gl.width, gl.height);
    std::printf("%s: %d faces drawn, %d leaves culled, %d lightmap pages of %d -> %s\n", map.c_str(),
                world.drawnSurfaces, world.culledCount, world.lightmapPageCount, world.lightmapPageSize,
                out.string().c_str());
    world.releaseGpu();
    return ok ? 0 : 1;
}
