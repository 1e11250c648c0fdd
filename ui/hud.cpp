// HUD drawing in fixed window pixels; markers fade over 10 s and leave from the front.
#include "ui/hud.h"

#include "ui/bouton.h"
#include "ui/ui_context.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Every image is loaded through uiRenderer() as RGBA when the Hud is built: the six named ones, a
// fixed missile image, the 512x64 panel and ten grade pictures.
Hud::Hud(const std::string& grenadeAmmoImage, const std::string& ammoImage, const std::string& smokeImage,
         const std::string& healthImage, const std::string& playersImage, const std::string& laserImage)
{
    Renderer2D& r = uiRenderer();
    grenadeAmmo_ = r.loadTexture(grenadeAmmoImage, UiTexFormat::Rgba);
    ammo_ = r.loadTexture(ammoImage, UiTexFormat::Rgba);
    smoke_ = r.loadTexture(smokeImage, UiTexFormat::Rgba);
    health_ = r.loadTexture(healthImage, UiTexFormat::Rgba);
    players_ = r.loadTexture(playersImage, UiTexFormat::Rgba);
    laser_ = r.loadTexture(laserImage, UiTexFormat::Rgba);
    missile_ = r.loadTexture("data/img/hub/missile.bmp", UiTexFormat::Rgba);
    panel_ = r.loadTexture("data/img/hub/hud.png", UiTexFormat::Rgba, 512, 64);
    // Grade files are numbered from 1 while grades_ is indexed from 0: i = 0 loads "1.png" and i =
    // 9 loads "10.png".
    for (int i = 0; i < 10; ++i) {
        char path[64];
        std::snprintf(path, sizeof path, "data/img/grades/%d.png", i + 1);
        grades_[i] = r.loadTexture(path, UiTexFormat::Rgba);
    }
}

Hud::~Hud() = default;

void Hud::tick(float dt)
{
    // Pulses stop advancing once they reach 30 s, so a long idle spell leaves them near 30 rather
    // than growing without end.
    for (float* p : {&playersPulse, &gradePulse})
        if (*p < 30.f)
            *p += dt;
    if (damagePulse_ < 30.f)
        damagePulse_ += dt;
    for (auto& m : markers_)
        m.life -= dt;
    // Every marker is pushed with a 10 s life and loses the same dt each tick, so lives rise from
    // front to back and the expired ones are always at the front. A marker at exactly 0 stays for
    // one more tick.
    while (!markers_.empty() && markers_.front().life < 0.f)
        markers_.pop_front();
}

void Hud::addDamageMarker(float direction)
{
    // Restarting the damage pulse drives the health icon's size and tint in draw through
    // pulse(damagePulseTime()).
    damagePulse_ = 0.f;
    markers_.push_back({direction, 10.f});
}

void Hud::setGrade(int n)
{
    // Out-of-range grades are pinned to the nearest end: 0 becomes 1 and 14 becomes 10.
    grade = std::clamp(n, 1, 10);
    restartGradePulse();
}

size_t Hud::markerCount() const
{
    return markers_.size();
}

float Hud::damagePulseTime() const
{
    return damagePulse_;
}

const UiTexture* Hud::weaponIcon(const std::string& name) const
{
    // Any name not matched here, including an empty one, gets the ammo icon.
    if (name == "grenade")
        return grenadeAmmo_.get();
    if (name == "fumigene")
        return smoke_.get();
    if (name == "plasma")
        return missile_.get();
    if (name == "c4")
        return laser_.get();
    return ammo_.get();
}

// Screen size, ammo and tirs are not read; the layout is in fixed window pixels. Negative health
// is raised to 0, so the health bar never gets a negative width.
void Hud::draw(int, int, int, int, int health, int energy, int playerCount, const std::string& weaponName, float viewAngle)
{
    if (health < 0)
        health = 0;
    Renderer2D& r = uiRenderer();
    r.setBlend(true);
    r.setDepthWrite(false);
    const Rgba white{};
    // The health and players icons swap the image's width and height; kept, the pictures are square.
    auto icon = [&](const UiTexture* t, float cx, float cy, float hw, float hh, Rgba c) {
        r.quad(t, rectQuad(cx - hw, cy - hh, cx + hw, cy + hh), c);
    };
    const float hw = float(health_->height), hh = float(health_->width);
    const float damage = pulse(damagePulseTime());
    // The half-sizes are divided by s: with a pulse of 0 the icon spans 2/3 of its image's size.
    float s = 3.f + damage / 2.f;
    // Green and blue follow 1 + damage, clamped to [0, 1]. A value of 0 or more keeps the icon
    // white, and -0.4 gives (1, 0.6, 0.6).
    const float c = std::clamp(1.f + damage, 0.f, 1.f);
    icon(health_.get(), 155.f, 48.f, hw / s, hh / s, rgbaOf(1.f, c, c, 1.f));
    s = 3.f + pulse(playersPulse);
    icon(players_.get(), 35.f, 48.f, hw / s, hh / s, white);
    // grade is public and can be written directly, so it is clamped again before it indexes the
    // table.
    const UiTexture* g = grades_[std::clamp(grade, 1, 10) - 1].get();
    s = 5.f + pulse(gradePulse);
    icon(g, 95.f, 48.f, float(g->width) / s, float(g->height) / s, white);
    {
        const PlainShapes plain(r); // the markers and the two bars
        const float pi = 3.14159265f;
        for (const auto& m : markers_) {
            // Each marker is a triangle with its apex at the health icon's centre (155, 48) and
            // two corners 28 px away, at ±pi/8 around the marker's direction taken relative to the
            // view.
            const float a = m.direction - viewAngle + pi / 2.f;
            const float xs[3] = {155.f, 155.f + 28.f * std::cos(a + pi / 8.f), 155.f + 28.f * std::cos(a - pi / 8.f)};
            const float ys[3] = {48.f, 48.f + 28.f * std::sin(a + pi / 8.f), 48.f + 28.f * std::sin(a - pi / 8.f)};
            // Alpha falls with the remaining life: a fresh marker is opaque, and one with 5 s left
            // has alpha 0.5.
            r.triangle(xs, ys, rgbaOf(1.f, 1.f, 0.f, std::clamp(m.life / 10.f, 0.f, 1.f)));
        }
        // Bars are 1.5 px per point: 100 health gives a bar 150 px long.
        r.quad(nullptr, rectQuad(180.f, 36.f, 180.f + 1.5f * float(health), 46.f), Rgba{255, 0, 0, 255});
        r.quad(nullptr, rectQuad(180.f, 56.f, 180.f + 1.5f * float(energy), 66.f), Rgba{0, 0, 255, 255});
    }
    Quad panel = rectQuad(0.f, 16.f, 450.f, 80.f);
    // The panel image is 512 wide but the quad is 450: only the first 450 texture columns are
    // used, one texel per pixel.
    const float smax = 450.f / 512.f;
    panel.s[1] = panel.s[2] = smax;
    r.quad(panel_.get(), panel, white);
    r.quad(weaponIcon(weaponName), rectQuad(350.f, 16.f, 382.f, 48.f), white);
    // Blending is off again before the texts, which all go to the renderer in one call.
    r.setBlend(false);
    char life[32], players[16];
    std::snprintf(life, sizeof life, "vie: %i", health);
    std::snprintf(players, sizeof players, "%i", playerCount);
    r.bitmapTexts({{190, 37, life}, {190, 57, "energie"}, {16, 51, players}});
}
