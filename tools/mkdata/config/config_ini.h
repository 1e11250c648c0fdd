// The shipped settings file: every value set, playable offline on a first start.
#pragma once

#include "core/config_settings.h"

#include <filesystem>

namespace mkdata {

// The settings the data set ships with.
ConfigSettings shippedConfig();
// Writes dataDir/config.ini unless one is already there (the player's settings survive a rebuild); throws std::runtime_error when it cannot be written.
void writeConfigIni(const std::filesystem::path& dataDir);

} // namespace mkdata
