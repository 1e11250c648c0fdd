// Generators of the data set's pictures and fonts; callable from tests to fill a temporary folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace mkdata {

// Every picture the game and the settings tool open under data/img and data/weapons (the maps' skies and
// thumbnails come with the maps generator).
void writeImages(const std::filesystem::path& dataDir);
// The four fonts under the file names the game opens, with their licences, in data/polices.
void writeFonts(const std::filesystem::path& dataDir);
// The six faces <name>ft.tga ... <name>dn.tga of a sky box under data/img/skies.
void writeSky(const std::filesystem::path& dataDir, const std::string& name);

// Sky boxes this generator writes: the empty name, looked for by a map without "skyname".
const std::vector<std::string>& generatedSkyNames();
// The weapon names of the settings tool (core/weapon_list.h), which are also the thumbnail file names.
const std::vector<std::string>& weaponThumbnailNames();

} // namespace mkdata
