// Hud: the in-game head-up display (ammunition, health, grade, damage markers). The frame calls it every
// frame; its pulses, markers and drawing come with the HUD, until then the calls reach empty bodies.
#pragma once

class Hud {
public:
    // Stores the grade shown and restarts its grade pulse.
    void setGrade(int grade);
    // Advances the pulse timers and ages the damage markers.
    void tick(float dt);
};
