// Original pictures of the data set: splash, backdrop, the fallback sky, particles, HUD, grades, crosshairs,
// scopes, buttons with their French captions, weapon and outfit pictures, all drawn from code. The maps'
// own skies and thumbnails (and data/map/unknown.bmp) come with the maps generator.
#include "tools/mkdata/images/images_gen.h"

#include "tools/mkdata/images/picture.h"
#include "tools/mkdata/registry.h"

#include "core/outfit_list.h"
#include "core/weapon_list.h"

#include <numbers>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

namespace mkdata {

namespace fs = std::filesystem;

namespace {


// Narrows each channel with a plain cast to uint8_t, so values are expected in 0..255 (anything
// outside wraps modulo 256); alpha defaults to 255, fully opaque.
Rgba rgb(int r, int g, int b, int a = 255)
{
    return {static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b), static_cast<uint8_t>(a)};
}

// These three helpers encode the whole picture in memory and then hand the bytes to writeFile; the
// alpha flag goes to the PNG encoder, and the bit depth goes to the BMP and TGA encoders.
void savePng(const fs::path& path, const Picture& p, bool alpha = true) { writeFile(path, encodePng(p, alpha)); }
void saveBmp(const fs::path& path, const Picture& p, int bpp) { writeFile(path, encodeBmp(p, bpp)); }
void saveTga(const fs::path& path, const Picture& p, int bpp) { writeFile(path, encodeTga(p, bpp)); }

// Rounded, shaded plate used by every text button.
void buttonPlate(Picture& p, Rgba top, Rgba bottom)
{
    const int w = p.width(), h = p.height();
    // The corner radius is 30% of the shorter side; a 128 x 28 plate gets r = 8.4.
    const float r = std::min(w, h) * 0.3f;
    Picture shape(w, h, kClear);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Clamping the pixel centre into the rectangle shrunk by r gives the nearest point of
            // that inner core. d is 0 inside the core, the distance to a straight edge along the
            // sides, and the distance to the corner centre in the corners, so the outline sits
            // where d equals r.
            const float cx = std::clamp(x + 0.5f, r, w - r), cy = std::clamp(y + 0.5f, r, h - r);
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // This is a one-pixel anti-aliased edge: with r = 8.4, a pixel at d = 7.9 gets cover
            // 0.5, and any pixel beyond r gets 0.
            const float cover = std::clamp(r - d, 0.0f, 1.0f);
            // t runs from 0 on the top row to 1 on the bottom row; with h = 28, row 27 gives t = 1
            // and takes the bottom colour exactly.
            const float t = static_cast<float>(y) / (h - 1);
            Rgba c{static_cast<uint8_t>(top.r + (bottom.r - top.r) * t), static_cast<uint8_t>(top.g + (bottom.g - top.g) * t),
                   static_cast<uint8_t>(top.b + (bottom.b - top.b) * t), 255};
            // Every pixel within 2.5 of the outline takes the rim colour instead of the gradient,
            // which gives a band about two pixels wide.
            if (d > r - 2.5f)
                c = rgb(230, 230, 240); // light rim
            // The plate is blended into a separate clear picture, with cover as the weight, so the
            // corners outside the outline stay transparent.
            shape.blend(x, y, c, cover);
        }
    // This replaces p entirely and keeps only its size, so anything drawn on p before this call is
    // lost; callers draw captions and arrows afterwards.
    p = shape;
}

Picture textButton(int w, int h, const std::string& caption, Rgba top, Rgba bottom)
{
    Picture p(w, h);
    // The plate comes first because buttonPlate overwrites the whole picture; the caption is then
    // drawn over it in white.
    buttonPlate(p, top, bottom);
    drawCaption(p, caption, 4, 2, w - 4, h - 2, h / 2, rgb(255, 255, 255));
    return p;
}

// At angle 0 the triangle's tip points along +x, that is, to the right. Rows grow downward, so 90
// points down, 180 points left and -90 points up.
Picture arrowButton(int w, int h, float angleDeg)
{
    Picture p(w, h);
    buttonPlate(p, rgb(70, 90, 140), rgb(25, 35, 70));
    // s is 32% of the shorter side: a 64 x 40 button gets s = 12.8, so the tip lies 12.8 pixels
    // right of the centre and the base lies 8.96 pixels left of it.
    const float cx = w / 2.0f, cy = h / 2.0f, s = std::min(w, h) * 0.32f;
    const float a = angleDeg * std::numbers::pi_v<float> / 180;
    // This is a standard 2D rotation of a local point (fx, fy) by a, translated to the button's
    // centre.
    auto pt = [&](float fx, float fy, float& ox, float& oy) {
        ox = cx + fx * std::cos(a) - fy * std::sin(a);
        oy = cy + fx * std::sin(a) + fy * std::cos(a);
    };
    float x0, y0, x1, y1, x2, y2;
    pt(s, 0, x0, y0);
    pt(-s * 0.7f, -s, x1, y1);
    pt(-s * 0.7f, s, x2, y2);
    p.triangle(x0, y0, x1, y1, x2, y2, rgb(255, 220, 60));
    return p;
}

// ---- splash, backdrop, skies ----------------------------------------------------------------------

void writeSplash(const fs::path& img)
{
    // The splash is 1024 x 768, with a dusk gradient and a soft disc as the sun.
    Picture p(1024, 768);
    p.verticalGradient(rgb(12, 16, 40), rgb(190, 90, 30));
    p.disc(760, 470, 90, rgb(255, 200, 90), 0, 3);
    // Ridge line of hills, then a flat ground band.
    for (int x = 0; x < 1024; ++x) {
        // The ridge top stays within 560 plus or minus 48, the sum of the two sine amplitudes.
        // Each one-pixel column is filled from there to the bottom, so the hills and the ground
        // form a single dark mass.
        const int top = 560 + static_cast<int>(30 * std::sin(x * 0.011f) + 18 * std::sin(x * 0.037f + 1.3f));
        p.rect(x, top, x + 1, 768, rgb(22, 20, 24));
    }
    // Two soldiers in silhouette.
    for (int k = 0; k < 2; ++k) {
        // The two figures stand 110 pixels apart, at x 250 and 360, with their feet on y = 560,
        // the base of the ridge. The drawing gives a head, a torso, two legs and a long slanted
        // line held at shoulder height.
        const float bx = 250 + k * 110.0f, by = 560;
        p.disc(bx, by - 110, 14, rgb(10, 10, 12));
        p.rect(static_cast<int>(bx - 16), static_cast<int>(by - 96), static_cast<int>(bx + 16), static_cast<int>(by - 30), rgb(10, 10, 12));
        p.line(bx - 10, by - 30, bx - 18, by + 5, 10, rgb(10, 10, 12));
        p.line(bx + 10, by - 30, bx + 16, by + 5, 10, rgb(10, 10, 12));
        p.line(bx - 14, by - 80, bx + 55, by - 85, 7, rgb(10, 10, 12));
    }
    drawCaption(p, "VANTORELLE", 0, 120, 1024, 260, 130, rgb(255, 235, 200));
    drawCaption(p, "Chargement en cours…", 0, 640, 1024, 700, 30, rgb(230, 230, 230));
    // The splash is saved with alpha off, since every pixel is already covered by the gradient.
    savePng(img / "splash.png", p, false);
}

void writeBackdrop(const fs::path& img)
{
    Picture p(512, 512);
    p.verticalGradient(rgb(30, 40, 60), rgb(8, 10, 18));
    // The stripes run at 45 degrees, 512 across and 512 down. Starting at -512 lets the lines that
    // begin left of the picture still cross its lower-left half, so the whole square is striped
    // every 32 pixels.
    for (int i = -512; i < 512; i += 32)
        p.line(static_cast<float>(i), 0, static_cast<float>(i + 512), 512, 6, rgb(255, 255, 255, 18));
    // The faint grid lines sit every 64 pixels. The last pass, at 512, lies on the picture's edge.
    for (int i = 0; i <= 512; i += 64) {
        p.rect(i, 0, i + 1, 512, rgb(120, 160, 220, 40));
        p.rect(0, i, 512, i + 1, rgb(120, 160, 220, 40));
    }
    p.noise(4, 7);
    savePng(img / "background.png", p);
}

} // namespace

void writeSky(const fs::path& dataDir, const std::string& name)
{
    // Each sky is a set of six 256 x 256 24-bit TGA files in img/skies: four sides plus up and dn.
    const fs::path dir = dataDir / "img" / "skies";
    const char* sides[] = {"ft", "bk", "lf", "rt"};
    for (int s = 0; s < 4; ++s) {
        Picture p(256, 256);
        // The sky gradient fills rows 0 to 160 and the ground gradient fills rows 160 to 256.
        p.verticalGradient(0, 0, 256, 160, rgb(40, 90, 170), rgb(170, 200, 230));
        p.verticalGradient(0, 160, 256, 256, rgb(110, 120, 100), rgb(70, 60, 45));
        for (int x = 0; x < 256; ++x) {
            // Adding s * 256 to x carries the sine phase on from one face to the next in the order
            // of sides[], so the ridge continues across faces taken in that order. Its top stays
            // within 150 plus or minus 13.
            const int top = 150 + static_cast<int>(8 * std::sin((x + s * 256) * 0.03f) + 5 * std::sin((x + s * 256) * 0.09f));
            // The ridge is drawn down to row 162, so it overlaps the ground gradient that starts
            // at 160 and leaves no sky-coloured gap.
            p.rect(x, top, x + 1, 162, rgb(80, 95, 80));
        }
        // A few clouds, and the sun on the front face.
        for (int c = 0; c < 4; ++c)
            p.disc(30.0f + c * 60 + s * 11, 40.0f + (c * 37 + s * 13) % 60, 18.0f + c % 3 * 6, rgb(255, 255, 255, 110), 0, 8);
        // Only the first face, "ft", gets the sun.
        if (s == 0)
            p.disc(180, 70, 16, rgb(255, 245, 200), 0, 4);
        saveTga(dir / (name + sides[s] + ".tga"), p, 24);
    }
    // The top face is plain sky blue with six translucent clouds. The bottom face is the ground's
    // darker colour with noise.
    Picture up(256, 256, rgb(40, 90, 170));
    for (int c = 0; c < 6; ++c)
        up.disc(40.0f + c * 35, 60.0f + (c * 53) % 140, 22, rgb(255, 255, 255, 90), 0, 10);
    saveTga(dir / (name + "up.tga"), up, 24);
    Picture dn(256, 256, rgb(70, 60, 45));
    dn.noise(10, 99);
    saveTga(dir / (name + "dn.tga"), dn, 24);
}

const std::vector<std::string>& generatedSkyNames()
{
    // The list is a function-local static, built once on the first call, so the returned reference
    // stays valid for the rest of the program.
    static const std::vector<std::string> names = {""};
    return names;
}

namespace {

// ---- particles and decals (TGA, 32 bits, power-of-two sides) ------------------------------------

void softBlob(Picture& p, Rgba c, float radius)
{
    // The blob is centred on the picture. Every pixel is assigned rather than blended, so whatever
    // was drawn before is replaced.
    const float cx = p.width() / 2.0f, cy = p.height() / 2.0f;
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / radius;
            const float a = std::clamp(1 - d, 0.0f, 1.0f);
            Rgba px = c;
            // Alpha falls off with the square of (1 - d / radius): at half the radius a pixel
            // keeps a quarter of c.a, and from the radius outward it is 0.
            px.a = static_cast<uint8_t>(c.a * a * a);
            p.at(x, y) = px;
        }
}

void splat(Picture& p, Rgba c, uint32_t seed)
{
    uint32_t s = seed;
    // This is a linear congruential step. The top 24 bits are divided by 2^24, giving a value in
    // [0, 1). A fixed seed makes each stain the same on every rebuild.
    auto next = [&s]() {
        s = s * 1664525u + 1013904223u;
        return (s >> 8) / 16777216.0f;
    };
    p.disc(32, 32, 14, c, 0, 2);
    for (int i = 0; i < 10; ++i) {
        // Each of the ten droplets gets a random direction, a distance of 12 to 28 from the centre
        // and a radius of 2 to 7.
        const float a = next() * 2 * std::numbers::pi_v<float>, d = 12 + next() * 16, r = 2 + next() * 5;
        p.disc(32 + d * std::cos(a), 32 + d * std::sin(a), r, c, 0, 1.5f);
        // Each droplet is joined to the centre by a stroke as wide as the droplet, so it reads as
        // a spatter and not as loose dots.
        p.line(32, 32, 32 + d * std::cos(a), 32 + d * std::sin(a), r, c);
    }
}

void writeParticles(const fs::path& img)
{
    const fs::path dir = img / "particles";
    // All particle pictures are 32-bit TGA, so their alpha channel is kept.
    auto save = [&](const char* name, const Picture& p) { saveTga(dir / name, p, 32); };
    Picture p(64, 64);

    // Each decal starts from a fresh 64 x 64 picture, so nothing drawn for the previous file
    // carries over.
    p = Picture(64, 64); // bullet hole
    p.disc(32, 32, 20, rgb(40, 35, 30, 120), 0, 8);
    p.disc(32, 32, 9, rgb(10, 10, 10, 250), 0, 2);
    save("torch2.tga", p);

    p = Picture(64, 64);
    splat(p, rgb(120, 0, 0, 230), 11);
    save("blood2.tga", p);
    p = Picture(64, 64);
    splat(p, rgb(150, 5, 5, 220), 23);
    save("blood.tga", p);

    p = Picture(64, 64); // scorch mark of an explosion
    softBlob(p, rgb(15, 12, 10, 240), 31);
    save("hegrenade.tga", p);

    p = Picture(64, 64); // tyre tread
    // The tread blocks are 9 x 5, in rows 8 pixels apart and four columns at x 4, 18, 32 and 46.
    for (int y = 0; y < 64; y += 8)
        for (int x = 4; x < 60; x += 14)
            p.rect(x, y, x + 9, y + 5, rgb(20, 20, 20, 200));
    save("tire.tga", p);

    p = Picture(64, 64);
    softBlob(p, rgb(200, 10, 10, 255), 30);
    save("blood_impact.tga", p);

    p = Picture(64, 64);
    softBlob(p, rgb(160, 160, 160, 200), 31);
    save("smoke.tga", p);
    p = Picture(64, 64);
    softBlob(p, rgb(90, 90, 90, 220), 31);
    save("smoke2.tga", p);
    p = Picture(64, 64);
    softBlob(p, rgb(235, 235, 235, 230), 31);
    save("smokehe.tga", p);

    p = Picture(64, 64);
    softBlob(p, rgb(255, 140, 20, 255), 31);
    // A brighter, softer disc over the orange blob gives the flame a hot core.
    p.disc(32, 32, 12, rgb(255, 230, 120, 200), 0, 10);
    save("fire.tga", p);

    p = Picture(64, 64); // grenade body with its lever
    p.disc(32, 36, 16, rgb(60, 80, 40), 0, 1.5f);
    p.rect(28, 12, 36, 22, rgb(90, 90, 90));
    p.line(36, 14, 46, 30, 3, rgb(120, 120, 120));
    save("grenade.tga", p);

    p = Picture(64, 64); // rocket seen from the side
    p.rect(14, 27, 50, 37, rgb(150, 150, 150));
    p.triangle(50, 27, 50, 37, 60, 32, rgb(200, 40, 30));
    p.triangle(14, 27, 22, 27, 14, 20, rgb(100, 100, 100));
    p.triangle(14, 37, 22, 37, 14, 44, rgb(100, 100, 100));
    p.disc(9, 32, 6, rgb(255, 180, 40, 220), 0, 3);
    save("missile.tga", p);

    p = Picture(64, 64);
    softBlob(p, rgb(255, 40, 60, 255), 30);
    p.disc(32, 32, 6, rgb(255, 220, 230), 0, 4);
    save("lazer1.tga", p);
}

// ---- HUD, grades, scoreboard, vehicle ------------------------------------------------------------

// 8-bit palette icon on the transparent pure-blue key; edges stay hard so no blue fringe remains.
void saveKeyedIcon(const fs::path& path, const Picture& art)
{
    // The output starts as all key colour, and only art pixels with alpha of 128 or more are
    // copied over, made fully opaque. Semi-transparent edges therefore become either solid or key,
    // never a blend with blue.
    Picture out(art.width(), art.height(), kPureBlue);
    for (int y = 0; y < art.height(); ++y)
        for (int x = 0; x < art.width(); ++x) {
            Rgba c = art.at(x, y);
            if (c.a >= 128) {
                c.a = 255;
                // An art pixel that happens to be exactly pure blue is moved to 254 blue, so it is
                // not taken for the transparent key.
                if (c.r == 0 && c.g == 0 && c.b == 255)
                    c.b = 254;
                out.at(x, y) = c;
            }
        }
    saveBmp(path, out, 8);
}

void writeHud(const fs::path& img)
{
    const fs::path hub = img / "hub";
    Picture p(64, 64);

    p = Picture(64, 64); // grenades
    p.disc(24, 38, 14, rgb(70, 100, 50));
    p.disc(42, 40, 12, rgb(60, 90, 45));
    p.rect(20, 18, 28, 26, rgb(150, 150, 150));
    saveKeyedIcon(hub / "ammog.bmp", p);

    p = Picture(64, 64); // three cartridges
    for (int i = 0; i < 3; ++i) {
        const int x = 14 + i * 14;
        p.rect(x, 26, x + 10, 54, rgb(200, 160, 40));
        p.triangle(static_cast<float>(x), 26, static_cast<float>(x + 10), 26, x + 5.0f, 12, rgb(180, 110, 60));
    }
    saveKeyedIcon(hub / "ammo.bmp", p);

    p = Picture(64, 64); // smoke canister with a puff
    p.rect(22, 26, 42, 56, rgb(110, 110, 120));
    p.rect(22, 32, 42, 36, rgb(230, 230, 230));
    p.disc(32, 14, 10, rgb(200, 200, 200));
    p.disc(44, 18, 8, rgb(180, 180, 180));
    saveKeyedIcon(hub / "smoke2.bmp", p);

    p = Picture(64, 64); // health: a red cross (square picture)
    p.rect(24, 8, 40, 56, rgb(220, 20, 20));
    p.rect(8, 24, 56, 40, rgb(220, 20, 20));
    saveKeyedIcon(hub / "vie.bmp", p);

    p = Picture(64, 64); // C4 block
    p.rect(10, 20, 54, 48, rgb(200, 190, 150));
    p.rect(10, 30, 54, 34, rgb(40, 40, 40));
    p.rect(38, 22, 50, 28, rgb(30, 30, 30));
    p.disc(44, 25, 2, rgb(255, 30, 30));
    saveKeyedIcon(hub / "lazer1.bmp", p);

    p = Picture(64, 64); // rocket
    p.rect(14, 28, 48, 36, rgb(160, 160, 160));
    p.triangle(48, 26, 48, 38, 60, 32, rgb(200, 40, 30));
    p.triangle(14, 28, 24, 28, 10, 18, rgb(90, 90, 90));
    p.triangle(14, 36, 24, 36, 10, 46, rgb(90, 90, 90));
    saveKeyedIcon(hub / "missile.bmp", p);

    p = Picture(64, 64); // players: two figures (square picture)
    for (int k = 0; k < 2; ++k) {
        const float cx = 22.0f + k * 20;
        const Rgba c = k ? rgb(80, 160, 255) : rgb(255, 200, 60);
        p.disc(cx, 18, 8, c);
        p.disc(cx, 48, 14, c);
        p.rect(static_cast<int>(cx - 14), 48, static_cast<int>(cx + 14), 62, c);
    }
    // The players icon keeps its alpha as a PNG, unlike the keyed BMP icons above.
    savePng(hub / "players.png", p);

    // The panel is drawn over the icons and bars, so it is a translucent frame with clear windows where
    // they sit (picture rows count from the top: window y 16 + 64 - row).
    p = Picture(450, 64);
    // The panel starts as a button plate. Its alpha is then halved, so the plate's opaque 255
    // becomes 127 and the game view shows through.
    buttonPlate(p, rgb(40, 48, 70), rgb(15, 18, 30));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 450; ++x)
            p.at(x, y).a = static_cast<uint8_t>(p.at(x, y).a * 0.5f);
    const Rgba rim = rgb(220, 220, 230, 220);
    // The lambda draws a 2-pixel rim just outside the given box and clears the box itself. For
    // example, the health bar's rows 34 to 44 map to window y 46 down to 36 under the formula
    // above.
    auto window = [&](int x0, int y0, int x1, int y1) {
        p.frame(x0 - 2, y0 - 2, x1 + 2, y1 + 2, 2, rim);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                p.at(x, y) = kClear;
    };
    window(180, 34, 330, 44); // health bar
    window(180, 14, 330, 24); // energy bar
    window(350, 32, 382, 62); // weapon icon
    // Each of the three round windows gets a rim disc and has every pixel closer than 23 to its
    // centre cleared. For cx = 35 the scan covers columns 11 to 58 and rows 8 to 56.
    for (float cx : {35.0f, 95.0f, 155.0f}) { // players, grade and health icons
        p.disc(cx, 32, 25, rim, 23, 1);
        for (int y = 8; y < 57; ++y)
            for (int x = static_cast<int>(cx) - 24; x < static_cast<int>(cx) + 24; ++x)
                if (std::hypot(x + 0.5f - cx, y + 0.5f - 32) < 23)
                    p.at(x, y) = kClear;
    }
    savePng(hub / "hud.png", p);

    // Grades 1 to 5 show n chevrons, 7 pixels apart from y 18, so five of them reach y 54, inside
    // the ring. Grades 6 to 10 show n - 5 stars.
    for (int n = 1; n <= 10; ++n) { // grade insignia: chevrons, then stars
        Picture g(64, 64);
        const Rgba gold = rgb(230, 190, 60), dark = rgb(40, 40, 50);
        g.disc(32, 32, 30, dark, 0, 1.5f);
        g.disc(32, 32, 30, gold, 27, 1.5f);
        if (n <= 5) {
            for (int i = 0; i < n; ++i) {
                const float y = 18 + i * 7.0f;
                g.line(16, y, 32, y + 8, 4, gold);
                g.line(32, y + 8, 48, y, 4, gold);
            }
        } else {
            for (int i = 0; i < n - 5; ++i) {
                // The stars are centred as a group, 10 pixels apart: for n = 8 the three stars sit
                // at x 22, 32 and 42.
                const float cx = 32 + (i - (n - 6) / 2.0f) * 10, cy = 32;
                for (int k = 0; k < 5; ++k) {
                    // Each star is five spokes of length 6, the first pointing straight up, at -pi
                    // / 2, with the rest every 72 degrees.
                    const float a = -std::numbers::pi_v<float> / 2 + k * 2 * std::numbers::pi_v<float> / 5;
                    g.line(cx, cy, cx + 6 * std::cos(a), cy + 6 * std::sin(a), 2.5f, gold);
                }
            }
        }
        savePng(img / "grades" / (std::to_string(n) + ".png"), g);
    }

    Picture ping(256, 256, rgb(10, 14, 30, 200)); // scoreboard backdrop
    for (int y = 0; y < 256; y += 16)
        ping.rect(0, y, 256, y + 1, rgb(90, 120, 200, 90));
    // The four signal bars rise to the right: bar i spans x 200 + 12i to 208 + 12i and runs down
    // to y 72 from 60 - 12i, so bar 3 covers x 236 to 244 and y 24 to 72.
    for (int i = 0; i < 4; ++i)
        ping.rect(200 + i * 12, 60 - i * 12, 208 + i * 12, 72, rgb(80, 220, 80, 160));
    ping.frame(0, 0, 256, 256, 3, rgb(150, 170, 220, 220));
    saveBmp(img / "pings.bmp", ping, 32);

    // The skin is a 256 x 256 base colour with noise and seams every 64 pixels, plus two pale
    // discs, a dark band and a white ring-and-cross emblem.
    Picture jeep(256, 256, rgb(85, 95, 55)); // vehicle skin, 32 bits as its texture is RGBA
    jeep.noise(8, 5);
    for (int i = 0; i < 256; i += 64) {
        jeep.rect(i, 0, i + 2, 256, rgb(45, 50, 30));
        jeep.rect(0, i, 256, i + 2, rgb(45, 50, 30));
    }
    jeep.disc(40, 40, 12, rgb(250, 250, 210));
    jeep.disc(216, 40, 12, rgb(250, 250, 210));
    jeep.rect(60, 150, 196, 200, rgb(30, 30, 30));
    jeep.disc(128, 100, 26, rgb(240, 240, 240), 20);
    jeep.rect(124, 80, 132, 120, rgb(240, 240, 240));
    jeep.rect(108, 96, 148, 104, rgb(240, 240, 240));
    saveBmp(img / "jeep1.bmp", jeep, 32);
}

// ---- crosshairs and scopes -------------------------------------------------------------------------

void drawCross(Picture& p, int cell, float cx, float cy)
{
    // cell % 4 picks the colour and cell / 4 picks the shape. On the 4 x 4 sheet each row is
    // therefore one shape and each column one colour, and rows from 3 up fall to the chevron.
    const Rgba colours[4] = {rgb(0, 255, 0), rgb(255, 255, 255), rgb(255, 40, 40), rgb(255, 230, 0)};
    const Rgba c = colours[cell % 4];
    switch (cell / 4) {
    case 0: // plain cross with a gap
        // The four arms run from 3 to 12 pixels out from the centre, leaving a 6-pixel gap around
        // the aim point.
        p.rect(static_cast<int>(cx) - 12, static_cast<int>(cy) - 1, static_cast<int>(cx) - 3, static_cast<int>(cy) + 1, c);
        p.rect(static_cast<int>(cx) + 3, static_cast<int>(cy) - 1, static_cast<int>(cx) + 12, static_cast<int>(cy) + 1, c);
        p.rect(static_cast<int>(cx) - 1, static_cast<int>(cy) - 12, static_cast<int>(cx) + 1, static_cast<int>(cy) - 3, c);
        p.rect(static_cast<int>(cx) - 1, static_cast<int>(cy) + 3, static_cast<int>(cx) + 1, static_cast<int>(cy) + 12, c);
        break;
    case 1: // circle with a dot
        p.disc(cx, cy, 11, c, 9, 0.3f);
        p.disc(cx, cy, 2, c, 0, 0.3f);
        break;
    case 2: // diagonal cross
        p.line(cx - 10, cy - 10, cx - 3, cy - 3, 2, c);
        p.line(cx + 3, cy + 3, cx + 10, cy + 10, 2, c);
        p.line(cx - 10, cy + 10, cx - 3, cy + 3, 2, c);
        p.line(cx + 3, cy - 3, cx + 10, cy - 10, 2, c);
        break;
    default: // chevron with a dot
        p.line(cx - 10, cy + 8, cx, cy, 2, c);
        p.line(cx, cy, cx + 10, cy + 8, 2, c);
        p.disc(cx, cy - 6, 2, c, 0, 0.3f);
        break;
    }
}

Picture scope(bool sniper)
{
    // The whole screen starts black and opaque. Only pixels inside the radius are made
    // see-through, so everything outside the lens stays covered.
    Picture p(1024, 768, rgb(0, 0, 0));
    const float cx = 512, cy = 384, r = sniper ? 360.0f : 330.0f;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Inside the lens, alpha is 0 up to r - 6 and then ramps to 255 over the last 6
            // pixels. With r = 360, a pixel at d = 357 gets alpha 127.
            if (d < r)
                p.at(x, y).a = static_cast<uint8_t>(255 * std::clamp((d - (r - 6)) / 6, 0.0f, 1.0f));
        }
    const Rgba ink = rgb(0, 0, 0, 230);
    // Both reticle lines span the full lens diameter. The sniper variant uses thinner lines.
    p.line(cx - r, cy, cx + r, cy, sniper ? 1.5f : 2.5f, ink);
    p.line(cx, cy - r, cx, cy + r, sniper ? 1.5f : 2.5f, ink);
    if (sniper) {
        // The sniper scope adds eight dots on each arm, every 30 pixels out to 240. The other
        // scope gets a thin ring of radius 40 instead.
        for (int i = 1; i <= 8; ++i) {
            p.disc(cx + i * 30.0f, cy, 2.5f, ink);
            p.disc(cx - i * 30.0f, cy, 2.5f, ink);
            p.disc(cx, cy + i * 30.0f, 2.5f, ink);
            p.disc(cx, cy - i * 30.0f, 2.5f, ink);
        }
    } else {
        p.disc(cx, cy, 40, ink, 38.5f);
    }
    return p;
}

void writeCrosshairs(const fs::path& img)
{
    const fs::path dir = img / "viseurs";
    Picture art(128, 128, kClear);
    // The sheet has sixteen cells of 32 pixels each, and each cross is centred at 16 + 32k along
    // both axes. The whole sheet goes through the blue-key path.
    for (int cell = 0; cell < 16; ++cell)
        drawCross(art, cell, (cell % 4) * 32 + 16.0f, (cell / 4) * 32 + 16.0f);
    saveKeyedIcon(dir / "lescroix.bmp", art);
    // scope(false) is written as sniper_rifle.png and scope(true) as sniper.png.
    savePng(dir / "sniper_rifle.png", scope(false));
    savePng(dir / "sniper.png", scope(true));
    saveBmp(dir / "noir.bmp", Picture(64, 64, rgb(0, 0, 0)), 24);
}

// ---- menu buttons ----------------------------------------------------------------------------------

void writeButtons(const fs::path& img)
{
    const fs::path dir = img / "btn";
    const Rgba blueTop = rgb(70, 110, 190), blueBottom = rgb(20, 40, 100);
    const Rgba greenTop = rgb(70, 170, 80), greenBottom = rgb(20, 80, 30);
    const Rgba redTop = rgb(200, 70, 60), redBottom = rgb(100, 20, 20);
    struct Text {
        const char* file;
        const char* caption;
        Rgba top, bottom;
    };
    const Text pngs[] = {
        {"internet.png", "INTERNET", blueTop, blueBottom},
        {"login.png", "CONNEXION", greenTop, greenBottom},
        {"jouer.png", "JOUER", greenTop, greenBottom},
        {"quitter.png", "QUITTER", redTop, redBottom},
        {"creer.png", "CRÉER", blueTop, blueBottom},
        {"retour.png", "RETOUR", redTop, redBottom},
        {"lancer.png", "LANCER", greenTop, greenBottom},
        {"ctf.png", "DRAPEAU", blueTop, blueBottom},
        {"team.png", "ÉQUIPES", blueTop, blueBottom},
        {"normal.png", "NORMAL", blueTop, blueBottom},
        {"tirs_normeaux.png", "TIRS NORMAUX", blueTop, blueBottom},
        {"friendly.png", "TIRS AMIS", blueTop, blueBottom},
        {"fire_self.png", "TIRS SUR SOI", blueTop, blueBottom},
        {"valider.png", "VALIDER", greenTop, greenBottom},
        {"lan.png", "RÉSEAU LOCAL", blueTop, blueBottom},
        {"deconnexion.png", "DÉCONNEXION", redTop, redBottom},
    };
    // 28 pixels high: in debug mode each button's file name is drawn 20 pixels below it, and the right-hand
    // column's slots are 80 units apart, so a taller plate would put that name on the button below (48
    // pixels lower at 800 x 600).
    constexpr int kPlateW = 128, kPlateH = 28;
    for (const Text& t : pngs)
        savePng(dir / t.file, textButton(kPlateW, kPlateH, t.caption, t.top, t.bottom));
    const Text bmps[] = {
        {"vie.bmp", "MA VIE", greenTop, greenBottom},
        {"tournois.bmp", "TOURNOIS", blueTop, blueBottom},
        {"avec_mdp.bmp", "AVEC MOT DE PASSE", blueTop, blueBottom},
        {"sans_mdp.bmp", "SANS MOT DE PASSE", blueTop, blueBottom},
        {"sniper_btn.bmp", "SNIPER", redTop, redBottom},
    };
    // The buttons listed here are written as 32-bit BMP, drawn from the same plate and caption
    // routine as the PNGs.
    for (const Text& t : bmps)
        saveBmp(dir / t.file, textButton(kPlateW, kPlateH, t.caption, t.top, t.bottom), 32);

    // The left and right arrows are 64 x 40 and turn through 0 and 180 degrees; the list arrows
    // are smaller.
    saveBmp(dir / "droite.bmp", arrowButton(64, 40, 0), 32);
    saveBmp(dir / "gauche.bmp", arrowButton(64, 40, 180), 32);
    saveBmp(dir / "suivant.bmp", arrowButton(40, 32, -90), 32);   // up: towards the first entries
    saveBmp(dir / "precedent.bmp", arrowButton(40, 32, 90), 32);  // down
    saveBmp(dir / "suivant_droite.bmp", arrowButton(32, 32, 0), 32);
    saveBmp(dir / "nb_plus.bmp", textButton(40, 40, "+", greenTop, greenBottom), 32);

    // This is a translucent yellow strip, 300 x 24, with a one-pixel frame. It stays translucent
    // because its gradient colours carry alpha below 255.
    Picture fond(300, 24);
    fond.verticalGradient(rgb(255, 255, 160, 110), rgb(255, 200, 60, 70));
    fond.frame(0, 0, 300, 24, 1, rgb(255, 240, 150, 200));
    saveBmp(dir / "fond.bmp", fond, 32);

    // mark 1 adds a green tick and mark 2 a red cross; any other value leaves the box empty.
    auto box = [&](const char* file, int mark) {
        Picture b(32, 32);
        b.rect(3, 3, 29, 29, rgb(20, 25, 40, 220));
        b.frame(3, 3, 29, 29, 2, rgb(230, 230, 240));
        if (mark == 1) { // ticked
            b.line(9, 16, 14, 23, 3.5f, rgb(80, 230, 90));
            b.line(14, 23, 24, 9, 3.5f, rgb(80, 230, 90));
        } else if (mark == 2) { // crossed out
            b.line(9, 9, 23, 23, 3.5f, rgb(240, 60, 50));
            b.line(23, 9, 9, 23, 3.5f, rgb(240, 60, 50));
        }
        savePng(dir / file, b);
    };
    box("case_vide.png", 0);
    box("case_pleine.png", 1);
    box("case_erreur.png", 2);
}

// ---- settings-tool pictures --------------------------------------------------------------------------

void writeWeaponThumbs(const fs::path& dataDir)
{
    const auto& names = weaponThumbnailNames();
    for (size_t i = 0; i < names.size(); ++i) {
        // The names are taken in groups of four, and each group is one category. Category 6 covers
        // indices 24 to 27, and each of those picks a body colour by i % 4.
        const int category = static_cast<int>(i / 4);
        Picture p(330, 64);
        p.verticalGradient(rgb(55, 60, 70), rgb(25, 28, 34));
        const Rgba metal = rgb(30, 30, 32), wood = rgb(120, 80, 40);
        if (category == 6) { // explosives
            const Rgba body = i % 4 == 0 ? rgb(120, 120, 130) : i % 4 == 1 ? rgb(60, 90, 50) : i % 4 == 2 ? rgb(200, 190, 150) : rgb(80, 200, 255);
            p.disc(250, 34, 20, body);
            p.rect(244, 8, 256, 16, rgb(140, 140, 140));
        } else {
            // The barrel end always lands at x 270, because x0 = 270 - length. Category 0 spans
            // 200 to 270 and category 5 spans 90 to 270. The stock always ends at 306, inside the
            // 330-pixel width.
            const int length = 70 + category * 22;                 // longer barrels for bigger weapons
            const int x0 = 310 - length - 40;
            p.rect(x0, 22, x0 + length, 32, metal);                  // barrel and body
            p.rect(x0 + length - 50, 18, x0 + length, 38, metal);    // receiver
            p.triangle(static_cast<float>(x0 + length - 30), 38, static_cast<float>(x0 + length - 14), 38,
                       static_cast<float>(x0 + length - 20), 58, metal); // grip
            // Every category from 1 up gets a wooden stock, and every category from 4 up also gets
            // a scope over the receiver.
            if (category >= 1)
                p.rect(x0 + length, 22, x0 + length + 36, 40, wood); // stock
            if (category >= 4)
                p.rect(x0 + length - 60, 10, x0 + length - 20, 16, rgb(20, 20, 20)); // telescopic sight
        }
        drawText(p, names[i], 10, 40, 22, rgb(240, 240, 240));
        // Unlike the other pictures, the thumbnails go under dataDir/weapons/thumbs and not under
        // img.
        savePng(dataDir / "weapons" / "thumbs" / (names[i] + ".png"), p);
    }
}

void writeOutfits(const fs::path& img)
{
    // The pictures of both teams' outfits, 0..13 in order (agtx to wolfgang), that the settings tool shows.
    struct Outfit {
        Rgba cloth, accent;
    };
    // There is one cloth and accent pair per outfit, indexed like outfitStem and isTeam1Skin,
    // across both teams.
    const Outfit looks[2 * kTeamOutfitCount] = {
        {rgb(40, 40, 45), rgb(200, 200, 200)}, {rgb(20, 20, 20), rgb(150, 0, 0)},     {rgb(90, 100, 60), rgb(60, 70, 40)},
        {rgb(50, 90, 40), rgb(90, 70, 40)},    {rgb(20, 30, 70), rgb(230, 230, 230)}, {rgb(100, 100, 110), rgb(30, 30, 30)},
        {rgb(160, 140, 90), rgb(80, 60, 30)},  {rgb(30, 30, 30), rgb(200, 0, 0)},     {rgb(120, 60, 30), rgb(40, 40, 40)},
        {rgb(200, 200, 210), rgb(60, 120, 200)}, {rgb(110, 90, 60), rgb(150, 30, 30)}, {rgb(80, 90, 50), rgb(160, 120, 60)},
        {rgb(40, 60, 150), rgb(240, 240, 240)}, {rgb(60, 60, 60), rgb(180, 160, 100)}};
    // Each outfit figure is 64 x 128 on a fully transparent ground. The file name is the outfit's
    // stem plus ".png".
    auto draw = [&](const fs::path& dir, const std::string_view name, const Outfit& o) {
        Picture p(64, 128, rgb(0, 0, 0, 0));
        const Rgba skin = rgb(220, 180, 140);
        p.disc(32, 16, 10, skin);
        p.rect(22, 4, 42, 11, o.accent);                 // headgear
        p.rect(18, 28, 46, 70, o.cloth);                 // torso
        p.rect(18, 40, 46, 46, o.accent);                // belt / band
        p.line(16, 30, 10, 68, 7, o.cloth);              // arms
        p.line(48, 30, 54, 68, 7, o.cloth);
        p.rect(20, 70, 31, 116, o.cloth);                // legs
        p.rect(33, 70, 44, 116, o.cloth);
        p.rect(18, 116, 31, 122, rgb(25, 20, 15));       // boots
        p.rect(33, 116, 46, 122, rgb(25, 20, 15));
        savePng(dir / (std::string(name) + ".png"), p);
    };
    for (int i = 0; i < 2 * kTeamOutfitCount; ++i)
        draw(img / "tenues" / (isTeam1Skin(i) ? "equipe1" : "equipe2"), outfitStem(i), looks[i]);
}

} // namespace

const std::vector<std::string>& weaponThumbnailNames()
{
    // This copies kWeaponNames once, on the first call, into a function-local static that lives
    // for the rest of the program.
    static const std::vector<std::string> names(std::begin(kWeaponNames), std::end(kWeaponNames));
    return names;
}

void writeImages(const fs::path& dataDir)
{
    // The skies and the weapon thumbnails take dataDir itself and build their own subpaths. Every
    // other writer works under img.
    const fs::path img = dataDir / "img";
    writeSplash(img);
    writeBackdrop(img);
    for (const std::string& sky : generatedSkyNames())
        writeSky(dataDir, sky);
    writeParticles(img);
    writeHud(img);
    writeCrosshairs(img);
    writeButtons(img);
    writeWeaponThumbs(dataDir);
    writeOutfits(img);
}

void writeFonts(const fs::path& dataDir)
{
    const fs::path dir = dataDir / "polices";
    fs::create_directories(dir);
    // The font sources are fixed system paths.
    const fs::path dejavu = "/usr/share/fonts/truetype/dejavu", liberation = "/usr/share/fonts/truetype/liberation2";
    const struct {
        fs::path from;
        const char* to;
    } copies[] = {
        {liberation / "LiberationSans-Bold.ttf", "arialbd.ttf"},
        {dejavu / "DejaVuSans-Bold.ttf", "rexlia free.ttf"},
        {dejavu / "DejaVuSansMono-Bold.ttf", "DejaVuSansMono-Bold.ttf"},
        {dejavu / "DejaVuSansMono.ttf", "zepto.ttf"},
        {"/usr/share/doc/fonts-liberation2/copyright", "LICENCE-Liberation.txt"},
        {"/usr/share/doc/fonts-dejavu-core/copyright", "LICENCE-DejaVu.txt"},
    };
    for (const auto& c : copies)
        fs::copy_file(c.from, dir / c.to, fs::copy_options::overwrite_existing);
    std::vector<uint8_t> note;
    // The note names each copied font's source, states that it was copied unchanged and points to
    // its licence file.
    const std::string text =
        "Polices copiees sans modification des paquets Debian fonts-liberation2 et fonts-dejavu-core :\n"
        "arialbd.ttf = LiberationSans-Bold.ttf (SIL Open Font License 1.1, voir LICENCE-Liberation.txt)\n"
        "rexlia free.ttf = DejaVuSans-Bold.ttf, DejaVuSansMono-Bold.ttf, zepto.ttf = DejaVuSansMono.ttf\n"
        "(licence Bitstream Vera / DejaVu, voir LICENCE-DejaVu.txt)\n";
    note.assign(text.begin(), text.end());
    writeFile(dir / "LISEZMOI.txt", note);
}

namespace {
const Register registerFonts("fonts", 10, &writeFonts);
const Register registerImages("images", 20, &writeImages);
} // namespace

} // namespace mkdata
