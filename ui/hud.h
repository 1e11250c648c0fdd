// Hud: the in-game panel at the bottom-left: icons with pulses, bars, damage markers, weapon icon, small texts.
#pragma once

#include "ui/renderer_2d.h"

#include <deque>
#include <memory>
#include <string>

struct DamageMarker {
    float direction = 0.f; // radians, horizontal plane, from +x towards +y
    float life = 10.f;     // seconds
};

class Hud {
public:
    Hud(const std::string& grenadeAmmoImage, const std::string& ammoImage, const std::string& smokeImage,
        const std::string& healthImage, const std::string& playersImage, const std::string& laserImage);
    ~Hud();

    // The frame alone ticks, marks and draws it.
    void tick(float dt);
    void addDamageMarker(float direction);
    // A grade from the account service outside 1..10 is clamped, so the icon index stays in its table.
    void setGrade(int n);
    void restartGradePulse() { gradePulse = 0.f; }
    void restartPlayersPulse() { playersPulse = 0.f; }
    void draw(int screenWidth, int screenHeight, int ammo, int tirs, int health, int energy, int playerCount,
              const std::string& weaponName, float viewAngle);

    // The icon drawn for a held weapon's name.
    const UiTexture* weaponIcon(const std::string& weaponName) const;
    size_t markerCount() const;
    float damagePulseTime() const;

    float playersPulse = 0.f, gradePulse = 0.f;
    int grade = 10;

private:
    std::unique_ptr<UiTexture> grenadeAmmo_, ammo_, health_, players_, missile_, smoke_, laser_, panel_;
    std::unique_ptr<UiTexture> grades_[10];
    std::deque<DamageMarker> markers_;
    float damagePulse_ = 0.f;
};
