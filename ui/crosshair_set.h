// CrosshairSet: the aiming cross from a 4 x 4 sheet, or a full-window rifle or sniper scope.
#pragma once

#include "ui/renderer_2d.h"

#include <memory>
#include <string>

class CrosshairSet {
public:
    CrosshairSet(const std::string& sheetImage, const std::string& rifleScopeImage, const std::string& sniperScopeImage,
                 const std::string& maskImage);
    ~CrosshairSet();

    // Cell from the settings (1..16) and size (0..2): both clamped, as config.ini is outside input.
    void configure(int crosshairChoice, int crosshairSize);
    void draw(int screenWidth, int screenHeight);
    // The texture coordinates of block k (0 scope, 1..16 sheet cells), corners bottom-left first.
    static Quad block(int k);
    // The style for a zoom state: 0 cross, 1 rifle scope, 2 sniper scope (zoom value 14 or more).
    static int styleFor(bool zoomed, int weaponZoom) { return !zoomed ? 0 : weaponZoom >= 14 ? 2 : 1; }

    int style = 0;
    int cell = 1;
    int scale = 1;

private:
    std::unique_ptr<UiTexture> textures_[4]; // sheet, rifle scope, sniper scope, mask
};
