// Procedural 8-bit palette textures (4 mip levels) for the maps, their WAD3 archive, and the map images.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace mapgen {

struct MipTexture {
    std::string name;
    int width = 0, height = 0;
    std::array<std::vector<std::uint8_t>, 4> mips; // palette indices, full size then halved three times
    std::array<std::uint8_t, 768> palette{};
    std::array<float, 3> average{}; // mean RGB of mip 0, 0..255
};

// The texture a name stands for: the family comes from the name ("brique", "beton", "metal", "bois",
// "herbe", "dalle", "sable", "caisse", "porte", "echelle", "sky", "{grille", "+N~eau"...); unknown
// names get a checker of a colour derived from the name. Names starting with '{' keep palette index
// 255 = (0,0,255) for the see-through texels.
MipTexture makeTexture(const std::string& name);

// A WAD3 archive holding the textures in the order given.
std::vector<std::uint8_t> buildWad(const std::vector<MipTexture>& textures);

// Uncompressed 24-bit images; `rgb` is top row first, 3 bytes per pixel.
void writeBmp24(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgb);
void writeTga24(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgb);

// The six faces <skiesDir>/<sky>{ft,bk,lf,rt,up,dn}.tga of a procedural sky.
void writeSkyBox(const std::filesystem::path& skiesDir, const std::string& sky);

// The "unknown map" thumbnail.
void writeUnknownThumbnail(const std::filesystem::path& path);

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

} // namespace mapgen
