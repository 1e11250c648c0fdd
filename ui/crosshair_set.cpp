// Crosshair drawing: the sheet cell scaled by the settings' size, the scopes over the whole window.
#include "ui/crosshair_set.h"

#include "ui/ui_context.h"

#include <algorithm>

// Draws the aiming cross either from a 4 x 4 sheet, scaled around the window's centre by the
// settings' size, or as a rifle or sniper scope stretched over the whole window. configure clamps
// the settings once, style is set each frame before draw, and block maps a cell number to texture
// coordinates.
CrosshairSet::CrosshairSet(const std::string& sheet, const std::string& rifle, const std::string& sniper,
                           const std::string& mask)
{
    Renderer2D& r = uiRenderer();
    textures_[0] = r.loadTexture(sheet, UiTexFormat::Rgba);
    textures_[1] = r.loadTexture(rifle, UiTexFormat::Rgba, 1024, 1024);
    textures_[2] = r.loadTexture(sniper, UiTexFormat::Rgba, 1024, 1024);
    textures_[3] = r.loadTexture(mask, UiTexFormat::Rgb);
}

CrosshairSet::~CrosshairSet() = default;

void CrosshairSet::configure(int choice, int size)
{
    cell = std::clamp(choice, 1, 16);
    // A size of 0..2 becomes a scale factor of 1..3.
    scale = std::clamp(size, 0, 2) + 1;
}

Quad CrosshairSet::block(int k)
{
    Quad q = rectQuad(0, 0, 0, 0);
    float s0 = 0.f, t0 = 0.f, s1 = 1.f, t1 = 0.75f;
    // Example: k = 6 gives i = 5, so s runs 0.25..0.5 and t runs 0.5..0.75. Any other k, including
    // 0 for the scopes, spans s 0..1 and t 0..0.75.
    if (k >= 1 && k <= 16) {
        const int i = k - 1;
        s0 = 0.25f * float(i % 4);
        t0 = 0.75f - 0.25f * float(i / 4);
        s1 = s0 + 0.25f;
        t1 = t0 + 0.25f;
    }
    q.s[0] = s0, q.t[0] = t0;
    q.s[1] = s1, q.t[1] = t0;
    q.s[2] = s1, q.t[2] = t1;
    q.s[3] = s0, q.t[3] = t1;
    return q;
}

void CrosshairSet::draw(int W, int H)
{
    const int st = std::clamp(style, 0, 2);
    Renderer2D& r = uiRenderer();
    if (st == 0) {
        const UiTexture* sheet = textures_[0].get();
        // At scale 1 the drawn cross is a quarter of the sheet across, one cell; a 256-pixel sheet
        // at scale 2 gives hw = 64, a 128-pixel cross.
        const int hw = (scale * sheet->width) / 8, hh = (scale * sheet->height) / 8;
        Quad q = block(std::clamp(cell, 1, 16));
        Quad corners = rectQuad(float(W / 2 - hw), float(H / 2 - hh), float(W / 2 + hw), float(H / 2 + hh));
        // Only the screen corners are replaced; the cell's texture coordinates from block stay.
        std::copy(corners.x, corners.x + 4, q.x);
        std::copy(corners.y, corners.y + 4, q.y);
        r.quad(sheet, q, Rgba{}, UiFilter::Nearest);
        return;
    }
    Quad q = block(0);
    Quad corners = rectQuad(0.f, 0.f, float(W), float(H));
    std::copy(corners.x, corners.x + 4, q.x);
    std::copy(corners.y, corners.y + 4, q.y);
    // Here st is 1 or 2, which selects the rifle or sniper scope texture.
    r.quad(textures_[st].get(), q, Rgba{}, UiFilter::Linear);
}
