// Procedural textures of the maps (families chosen by name), the WAD3 writer, BMP/TGA writers and skies.
#include "tools/mkdata/maps/map_textures.h"

#include "tools/mkdata/images/picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

namespace mapgen {
namespace {

using Rgb = std::array<float, 3>;

// Standard 32-bit FNV-1a over the name's bytes. Textures and skies draw every seed from it, so the
// same name gives the same pixels on every run.
std::uint32_t hashStr(const std::string& s)
{
    std::uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

std::uint32_t hash3(int x, int y, std::uint32_t seed)
{
    // The coordinates are cast to unsigned before multiplying, so negative cells wrap instead of
    // overflowing a signed int. The shifts and the multiply that follow spread the bits of x, y
    // and seed through the whole word.
    std::uint32_t h = seed ^ (static_cast<std::uint32_t>(x) * 0x8da6b343u) ^ (static_cast<std::uint32_t>(y) * 0xd8163841u);
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Keeps the low 24 bits and divides by 2^24, so the result lies in [0, 1) and each step can be
// represented exactly in a float. For example, 0xffffff gives 0.99999994.
float rnd(int x, int y, std::uint32_t seed) { return (hash3(x, y, seed) & 0xffffff) / 16777216.0f; }

// Tileable value noise with the given period in cells.
float valueNoise(float x, float y, int period, std::uint32_t seed)
{
    // floor rather than truncation, so that for x = -0.5 the cell is -1 and fx is 0.5, not cell 0
    // with a negative fraction.
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto at = [&](int ix, int iy) {
        // A double modulo wraps negative indices as well: ix = -1 with period 4 gives ((-1 % 4) +
        // 4) % 4 = 3. This wrap is what makes the noise tile.
        ix = ((ix % period) + period) % period;
        iy = ((iy % period) + period) % period;
        return rnd(ix, iy, seed);
    };
    // Smoothstep fade, 3t²-2t³. Its slope is zero at cell borders, so the bilinear blend below
    // shows no creases on the grid lines.
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Fractal noise over a size x size tile, 0..1.
float fbm(int x, int y, int size, std::uint32_t seed, int baseCells = 4)
{
    // Four octaves weighted 0.5, 0.25, 0.125 and 0.0625. norm ends at 0.9375, and dividing by it
    // keeps the sum in 0..1.
    float sum = 0, amp = 0.5f, norm = 0;
    int cells = baseCells;
    for (int o = 0; o < 4; ++o) {
        // The period equals the number of cells across the tile, so every octave wraps exactly at
        // size. With size 64 and baseCells 4, octave 0 samples x/16 with period 4, and octave 3
        // samples x/2 with period 32. seed + o*101 gives each octave its own lattice.
        sum += amp * valueNoise(x * cells / float(size), y * cells / float(size), cells, seed + o * 101);
        norm += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    return sum / norm;
}

// makeTexture maps value 0 to dark, 0.5 to mid and 1 to light through a 255-entry palette.
struct Recipe {
    Rgb dark, mid, light;
    std::function<float(int, int)> value; // 0..1, or < 0 for a see-through texel
};

Recipe recipeFor(const std::string& name, int size)
{
    std::uint32_t seed = hashStr(name);
    std::string base = name;
    int frame = 0;
    // An animation prefix "+N~" is stripped off: "+2~eau" gives frame 2 and base "eau". The seed
    // above is hashed from the full name, so each frame has its own seed.
    if (base.size() > 3 && base[0] == '+' && base[2] == '~') {
        frame = base[1] - '0';
        base = base.substr(3);
    }
    // The '{' is dropped only for family matching, so "{grille" picks the grille pattern.
    // Transparency is decided in makeTexture from the raw name.
    if (!base.empty() && base[0] == '{')
        base = base.substr(1);

    // rfind(prefix, 0) == 0 is a starts-with test. Bricks are 32×16, and odd rows are shifted by
    // 16 so the joints are staggered. The first two columns and rows of each brick are mortar near
    // the light colour.
    if (base.rfind("brique", 0) == 0)
        return {{40, 15, 10}, {150, 55, 35}, {205, 198, 186}, [=](int x, int y) {
                    int row = y / 16, off = (row % 2) * 16;
                    int bx = (x + off) % 32, by = y % 16;
                    if (bx < 2 || by < 2)
                        return 0.9f + 0.08f * rnd(x, y, seed);
                    // Keyed by the brick's column and row, so every texel of one brick gets the
                    // same tint.
                    float tone = 0.25f * rnd((x + off) / 32, row, seed + 7);
                    return 0.28f + tone + 0.18f * fbm(x, y, size, seed, 8);
                }};
    if (base.rfind("metal", 0) == 0 || base.rfind("porte", 0) == 0) {
        bool door = base.rfind("porte", 0) == 0;
        Rgb d = door ? Rgb{40, 20, 5} : Rgb{20, 25, 35}, m = door ? Rgb{170, 90, 30} : Rgb{95, 105, 120},
            l = door ? Rgb{240, 200, 140} : Rgb{205, 215, 228};
        return {d, m, l, [=](int x, int y) {
                    // Panels are 32 texels square. Seams at px or py 0 are dark, and rivets at
                    // (4,4), (4,28), (28,4) and (28,28) are bright.
                    int px = x % 32, py = y % 32;
                    if (px == 0 || py == 0)
                        return 0.12f;
                    if ((px == 4 || px == 28) && (py == 4 || py == 28))
                        return 0.95f;
                    // For doors, y/8 must be even and py must lie in 9..23. In a 64 tile that
                    // holds only for rows 16–23 and 48–55, which become bands at 0.7.
                    if (door && ((y / 8) % 2 == 0) && py > 8 && py < 24)
                        return 0.7f;
                    // The noise gets a new cell every 2 texels along x but only every 8 texels
                    // along y, so streaks run vertically. A small per-texel rnd adds grit.
                    return 0.45f + 0.15f * valueNoise(x * 0.5f, y * 8.0f / size, 32, seed) + 0.05f * rnd(x, y, seed);
                }};
    }
    if (base.rfind("bois", 0) == 0 || base.rfind("caisse", 0) == 0) {
        bool crate = base.rfind("caisse", 0) == 0;
        return {{35, 20, 8}, {130, 85, 40}, {220, 175, 115}, [=](int x, int y) {
                    if (crate) {
                        // m is the distance to the nearest tile edge. Crates get a 6-texel frame
                        // and a diagonal brace where |x - y| < 4; only texels outside both fall
                        // through to the planks.
                        int m = std::min({x, y, size - 1 - x, size - 1 - y});
                        if (m < 6)
                            return 0.75f + 0.1f * rnd(x, y, seed);
                        if (std::abs(x - y) < 4)
                            return 0.7f;
                    }
                    // Planks are 16 texels wide, with a dark line on each plank's first column.
                    int plank = x / 16;
                    if (x % 16 == 0)
                        return 0.08f;
                    // Sinusoidal grain along y, warped by fbm. The fbm seed and the phase both
                    // depend on the plank, so neighbouring planks don't line up.
                    float grain = std::sin(y * 0.35f + 5.0f * fbm(x, y, size, seed + plank, 4) + plank * 1.7f);
                    return 0.4f + 0.18f * grain + 0.1f * rnd(plank, 0, seed);
                }};
    }
    if (base.rfind("herbe", 0) == 0)
        return {{10, 30, 5}, {60, 120, 30}, {170, 215, 90}, [=](int x, int y) {
                    // Grass and sand are both fbm plus per-texel speckle. Grass uses finer base
                    // cells (8 against 4) and a wider fbm range.
                    return 0.3f + 0.45f * fbm(x, y, size, seed, 8) + 0.2f * rnd(x, y, seed);
                }};
    if (base.rfind("sable", 0) == 0)
        return {{90, 70, 40}, {190, 160, 110}, {245, 230, 190}, [=](int x, int y) {
                    return 0.35f + 0.35f * fbm(x, y, size, seed, 4) + 0.2f * rnd(x, y, seed);
                }};
    if (base.rfind("dalle", 0) == 0)
        return {{50, 45, 35}, {170, 160, 130}, {238, 232, 218}, [=](int x, int y) {
                    // Square 32-texel slabs with 2-texel joints. The rnd is keyed by slab, so each
                    // slab keeps one tone.
                    if (x % 32 < 2 || y % 32 < 2)
                        return 0.15f;
                    float tone = 0.2f * rnd(x / 32, y / 32, seed);
                    return 0.5f + tone + 0.15f * fbm(x, y, size, seed, 8);
                }};
    if (base.rfind("echelle", 0) == 0)
        return {{20, 15, 10}, {110, 75, 40}, {200, 160, 100}, [=](int x, int y) {
                    // Rails and rungs sit at fixed texel columns, 8..13 and 50..55, so the pattern
                    // assumes a 64 tile. Rungs are 4 rows high every 16 rows and span between the
                    // rails; everything else stays near the dark colour.
                    bool rail = (x >= 8 && x < 14) || (x >= 50 && x < 56);
                    bool rung = (y % 16) >= 6 && (y % 16) < 10 && x >= 8 && x < 56;
                    if (rail || rung)
                        return 0.55f + 0.2f * fbm(x, y, size, seed, 8);
                    return 0.05f + 0.05f * rnd(x, y, seed);
                }};
    if (base == "sky")
        return {{60, 100, 180}, {120, 160, 220}, {235, 242, 255}, [=](int x, int y) {
                    // The fbm is scaled down toward the bottom, from a factor of 1 at y = 0 to 0.7
                    // at y = size.
                    return 0.2f + 0.7f * fbm(x, y, size, seed, 4) * (1.0f - y / float(size) * 0.3f);
                }};
    if (base.rfind("grille", 0) == 0)
        return {{20, 30, 20}, {90, 110, 90}, {200, 215, 200}, [=](int x, int y) {
                    // Two diagonal line families, one every 16 texels. Adding size keeps x - y
                    // non-negative for texels inside the tile. A texel is a hole (-1) unless it
                    // lies within 3 of a line: x=5, y=1 gives a=6 and b=4, so it is a hole.
                    int a = (x + y) % 16, b = (x - y + size) % 16;
                    if (a >= 3 && b >= 3)
                        return -1.0f;
                    return 0.4f + 0.3f * rnd(x, y, seed);
                }};
    if (base.rfind("eau", 0) == 0)
        return {{5, 20, 60}, {20, 85, 155}, {160, 215, 245}, [=](int x, int y) {
                    // Each frame advances the phase by a quarter turn (π/2). The first wave
                    // repeats after 4 frames and the second, at twice the phase, after 2.
                    float ph = frame * 1.5707963f;
                    // Both waves have a whole number of periods across the tile: 2 along x+y and 1
                    // along x-2y. This keeps the water tileable.
                    float w = std::sin((x + y) * 6.2831853f / size * 2 + ph) * 0.5f +
                              std::sin((x - 2 * y) * 6.2831853f / size + ph * 2) * 0.5f;
                    return 0.45f + 0.2f * w + 0.15f * fbm(x, y, size, seed - frame, 4);
                }};
    if (base.rfind("beton", 0) == 0)
        return {{40, 40, 42}, {128, 128, 124}, {212, 212, 206}, [=](int x, int y) {
                    // About 3% of texels (rnd > 0.97) get a +0.25 bright fleck over the fbm base.
                    return 0.3f + 0.4f * fbm(x, y, size, seed, 4) + (rnd(x, y, seed) > 0.97f ? 0.25f : 0.0f);
                }};
    // Unknown: a two-tone checker in a colour taken from the name.
    Rgb c{float(64 + seed % 160), float(64 + (seed >> 8) % 160), float(64 + (seed >> 16) % 160)};
    // Each channel takes one byte-range of the seed modulo 160, plus 64, so the mid colour stays
    // in 64..223. The checker alternates 0.35 and 0.6 every 16 texels.
    return {{c[0] * 0.2f, c[1] * 0.2f, c[2] * 0.2f}, c, {255, 255, 255}, [=](int x, int y) {
                return ((x / 16 + y / 16) % 2) ? 0.35f : 0.6f;
            }};
}

// No clamping: t outside 0..1 extrapolates. Callers round and clamp the results.
Rgb lerp(const Rgb& a, const Rgb& b, float t)
{
    return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t};
}

// Little-endian, as the WAD format expects.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v)
{
    out.push_back(v & 0xff);
    out.push_back(v >> 8);
}
void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((v >> (8 * i)) & 0xff);
}

} // namespace

MipTexture makeTexture(const std::string& name)
{
    // The name must fit the 16-byte name fields of buildWad with a terminating zero.
    if (name.empty() || name.size() > 15)
        throw std::runtime_error("texture name must have 1 to 15 characters: " + name);
    const int size = 64;
    Recipe r = recipeFor(name, size);
    bool seeThrough = name[0] == '{';
    MipTexture t;
    t.name = name;
    t.width = t.height = size;
    // Indices 0..254 form a ramp: u = i/254 blends dark to mid over the first half and mid to
    // light over the second. i = 127 gives u = 0.5, exactly mid.
    for (int i = 0; i < 255; ++i) {
        float u = i / 254.0f;
        Rgb c = u < 0.5f ? lerp(r.dark, r.mid, u * 2) : lerp(r.mid, r.light, u * 2 - 1);
        for (int k = 0; k < 3; ++k)
            t.palette[i * 3 + k] = static_cast<std::uint8_t>(std::clamp(std::lround(c[k]), 0L, 255L));
    }
    // A palette never holds pure blue by accident: only see-through textures use it, at index 255.
    for (int i = 0; i < 255; ++i)
        if (t.palette[i * 3] == 0 && t.palette[i * 3 + 1] == 0 && t.palette[i * 3 + 2] == 255)
            t.palette[i * 3 + 1] = 1;
    // For other textures, entry 255 copies entry 254, so a stray 255 shows as the lightest colour.
    if (seeThrough) {
        t.palette[765] = 0;
        t.palette[766] = 0;
        t.palette[767] = 255;
    } else {
        t.palette[765] = t.palette[762];
        t.palette[766] = t.palette[763];
        t.palette[767] = t.palette[764];
    }

    // The recipe is evaluated once at full resolution, and every mip level is derived from these
    // samples.
    std::vector<float> value(size * size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            value[y * size + x] = r.value(x, y);
    double sum[3] = {0, 0, 0};
    // The levels are 64, 32, 16 and 8 wide. Each texel of level L box-filters a 2^L × 2^L block of
    // the level-0 values, not the previous mip.
    for (int level = 0; level < 4; ++level) {
        int s = size >> level, step = 1 << level;
        auto& mip = t.mips[level];
        mip.resize(s * s);
        for (int y = 0; y < s; ++y)
            for (int x = 0; x < s; ++x) {
                float acc = 0;
                int holes = 0, n = 0;
                for (int dy = 0; dy < step; ++dy)
                    for (int dx = 0; dx < step; ++dx) {
                        float v = value[(y * step + dy) * size + x * step + dx];
                        if (v < 0)
                            ++holes;
                        else
                            acc += v;
                        ++n;
                    }
                std::uint8_t idx;
                // A see-through texel is chosen when at least half its block are holes; for
                // example, 8 of 16 at level 2 gives index 255. Otherwise the mean of the non-hole
                // values is scaled to 0..254.
                if (seeThrough && holes * 2 >= n)
                    idx = 255;
                else
                    idx = static_cast<std::uint8_t>(std::clamp(std::lround(acc / (n - holes) * 254.0f), 0L, 254L));
                mip[y * s + x] = idx;
                // The average uses level 0's palette colours only, so it is divided by 64 × 64 =
                // 4096 texels.
                if (level == 0)
                    for (int k = 0; k < 3; ++k)
                        sum[k] += t.palette[idx * 3 + k];
            }
    }
    for (int k = 0; k < 3; ++k)
        t.average[k] = static_cast<float>(sum[k] / (size * size));
    return t;
}

std::vector<std::uint8_t> buildWad(const std::vector<MipTexture>& textures)
{
    std::vector<std::uint8_t> out;
    // The header is 12 bytes: magic, lump count and directory offset. The offset is known only
    // after all lumps are written.
    out.insert(out.end(), {'W', 'A', 'D', '3'});
    put32(out, static_cast<std::uint32_t>(textures.size()));
    put32(out, 0); // directory offset, patched below
    struct Entry {
        std::uint32_t pos, size;
        std::string name;
    };
    std::vector<Entry> entries;
    for (const auto& t : textures) {
        // Mip offsets are relative to the lump start. 40 = 16-byte name + width + height + four
        // offsets. For 64×64 the offsets are 40, 4136, 5160 and 5416. The data ends at 5480, the
        // count and palette bring it to 6250, and padding gives 6252.
        std::uint32_t pos = static_cast<std::uint32_t>(out.size());
        char name[16] = {};
        std::memcpy(name, t.name.data(), std::min<size_t>(15, t.name.size()));
        out.insert(out.end(), name, name + 16);
        put32(out, t.width);
        put32(out, t.height);
        std::uint32_t off = 40;
        for (int l = 0; l < 4; ++l) {
            put32(out, off);
            off += static_cast<std::uint32_t>(t.mips[l].size());
        }
        for (int l = 0; l < 4; ++l)
            out.insert(out.end(), t.mips[l].begin(), t.mips[l].end());
        put16(out, 256);
        out.insert(out.end(), t.palette.begin(), t.palette.end());
        // Padding keeps every lump, and the directory, on a 4-byte boundary.
        while (out.size() % 4)
            out.push_back(0);
        entries.push_back({pos, static_cast<std::uint32_t>(out.size() - pos), t.name});
    }
    std::uint32_t dir = static_cast<std::uint32_t>(out.size());
    // Each directory entry is 32 bytes: offset, two sizes, type, compression, two pad bytes and
    // the 16-byte name.
    for (const auto& e : entries) {
        put32(out, e.pos);
        put32(out, e.size); // disksize
        put32(out, e.size); // size
        out.push_back(0x43); // miptex
        out.push_back(0);    // no compression
        put16(out, 0);
        char name[16] = {};
        std::memcpy(name, e.name.data(), std::min<size_t>(15, e.name.size()));
        out.insert(out.end(), name, name + 16);
    }
    // Writes the directory offset little-endian into bytes 8..11.
    for (int i = 0; i < 4; ++i)
        out[8 + i] = (dir >> (8 * i)) & 0xff;
    return out;
}

void writeFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) { mkdata::writeFile(path, bytes); }

namespace {
// The image writers take pictures; the map code works on packed RGB rows, top row first.
mkdata::Picture pictureFromRgb(int width, int height, const std::vector<std::uint8_t>& rgb)
{
    // rgb must hold width × height × 3 bytes. Alpha is always 255.
    mkdata::Picture p(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* c = &rgb[(static_cast<size_t>(y) * width + x) * 3];
            p.at(x, y) = mkdata::Rgba{c[0], c[1], c[2], 255};
        }
    return p;
}
} // namespace

void writeBmp24(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    mkdata::writeFile(path, mkdata::encodeBmp(pictureFromRgb(width, height, rgb), 24));
}

void writeTga24(const std::filesystem::path& path, int width, int height, const std::vector<std::uint8_t>& rgb)
{
    mkdata::writeFile(path, mkdata::encodeTga(pictureFromRgb(width, height, rgb), 24));
}

void writeSkyBox(const std::filesystem::path& skiesDir, const std::string& sky)
{
    const int size = 128;
    std::uint32_t seed = hashStr(sky);
    // warm lies in 0..0.99 and shifts the horizon from (170,190,230) toward (230,210,190).
    float warm = (seed % 100) / 100.0f; // some skies lean toward dusk
    const char* faces[6] = {"ft", "bk", "lf", "rt", "up", "dn"};
    for (int f = 0; f < 6; ++f) {
        std::vector<std::uint8_t> rgb(size * size * 3);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                Rgb c;
                // The "dn" face is plain low-contrast fbm with no gradient or clouds.
                if (f == 5) {
                    float n = fbm(x, y, size, seed + 5, 4);
                    c = {50 + 40 * n, 55 + 35 * n, 45 + 25 * n};
                } else {
                    // Dividing by size - 1 makes the top row exactly 1 and the bottom row exactly
                    // 0. The "up" face is 1 everywhere, which gives the zenith colour.
                    float h = f == 4 ? 1.0f : 1.0f - y / float(size - 1); // 1 at the top
                    Rgb zenith{40, 80, 170}, horizon{170 + 60 * warm, 190 + 20 * warm, 230 - 40 * warm};
                    c = lerp(horizon, zenith, h);
                    // The x offset and a per-face seed give each face different clouds. fbm still
                    // tiles over 128.
                    float cloud = fbm(x + f * 37, y, size, seed + (f == 4 ? 9 : f), 4);
                    // Clouds appear only where the fbm exceeds 0.55 and reach full white near
                    // 0.88. On side faces they are scaled by h, so they fade out at the horizon.
                    float k = std::clamp((cloud - 0.55f) * 3.0f, 0.0f, 1.0f) * (f == 4 ? 1.0f : h);
                    c = lerp(c, {245, 245, 250}, k);
                }
                for (int k = 0; k < 3; ++k)
                    rgb[(y * size + x) * 3 + k] = static_cast<std::uint8_t>(std::clamp(std::lround(c[k]), 0L, 255L));
            }
        // For example, sky "desert" writes "desertft.tga" through "desertdn.tga".
        writeTga24(skiesDir / (sky + faces[f] + ".tga"), size, size, rgb);
    }
}

void writeUnknownThumbnail(const std::filesystem::path& path)
{
    const int w = 128, h = 96;
    std::vector<std::uint8_t> rgb(w * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float cx = x - 64.0f, cy = y - 36.0f;
            float r = std::sqrt(cx * cx + cy * cy);
            // A ring of radius 12–20 around (64,36), minus the part below the centre and left of x
            // = 68, drawn above a stem and a separate square dot.
            bool arc = r > 12 && r < 20 && !(cy > 0 && cx < 4);
            bool stem = x >= 60 && x < 68 && y >= 52 && y < 66;
            bool dot = x >= 60 && x < 68 && y >= 72 && y < 80;
            bool mark = arc || stem || dot;
            // Marks are (230,230,120). The background is an 8-texel checker of greys 40 and 50.
            std::uint8_t v = mark ? 230 : static_cast<std::uint8_t>(40 + ((x / 8 + y / 8) % 2) * 10);
            rgb[(y * w + x) * 3] = v;
            rgb[(y * w + x) * 3 + 1] = v;
            rgb[(y * w + x) * 3 + 2] = mark ? 120 : v;
        }
    writeBmp24(path, w, h, rgb);
}

} // namespace mapgen
