// Writes data/config.ini where none exists: debug off, both servers on this machine.
#include "tools/mkdata/config/config_ini.h"

#include "tools/mkdata/registry.h"

#include <cstring>
#include <stdexcept>

namespace mkdata {

ConfigSettings shippedConfig()
{
    ConfigSettings s;
    s.debug = false;
    s.gamma = 5;
    s.width = 800;
    s.height = 600;
    s.colourDepth = 32;
    s.fpsLimit = 60;
    s.refreshRate = 0;
    s.vsync = false;
    s.fullscreen = false;
    std::strcpy(s.accountServer, "localhost");
    std::strcpy(s.chatServer, "localhost");
    s.mouse = 120;
    s.musicOn = true;
    s.crosshair = 10;
    s.crosshairSize = 0;
    s.progressiveZoom = false;
    s.permanentZoom = true;
    for (int32_t& w : s.weaponChoice)
        w = 3;
    s.soundVolume = 100;
    s.musicVolume = 100;
    s.outfit[0] = 0;
    s.outfit[1] = 0;
    return s;
}

void writeConfigIni(const std::filesystem::path& dataDir)
{
    std::filesystem::create_directories(dataDir);
    // Every rebuild of the data set runs this; the player's own settings (or a link in their place) stay.
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(dataDir / "config.ini", ec)))
        return;
    if (!shippedConfig().saveTo((dataDir / "config.ini").string()))
        throw std::runtime_error("cannot write " + (dataDir / "config.ini").string());
}

namespace {
Register reg("config", 0, &writeConfigIni);
}

} // namespace mkdata
