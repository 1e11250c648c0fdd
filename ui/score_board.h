// ScoreBoard: the in-game score table with modes, the round countdown and two team columns.
#pragma once

#include "ui/renderer_2d.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TextRenderer;

// What the board reads of one player, in the player list's order.
struct ScoreRow {
    uint32_t playerId = 0;
    std::string name;
    int team = 0;
    int kills = 0;
    int deaths = 0;
    bool dead = false;
};

class ScoreBoard {
public:
    // ping(playerId) gives the round-trip time in ms (0 when unknown); font is shared, not owned.
    ScoreBoard(std::function<uint32_t(uint32_t)> ping, TextRenderer* font);
    ~ScoreBoard();

    void tick(float dt);
    uint32_t ping(uint32_t playerId) const { return ping_ ? ping_(playerId) : 0; }
    void draw(int screenWidth, int screenHeight, const std::vector<ScoreRow>& players, int team0Score, int team1Score,
              bool ctfMode, bool teamMode, int roundWait, int roundWaitElapsedMs, int roundWaitMs, int damageMode,
              bool sniperMode);
    // The score key: a press shows the board for 5 s, a second press within the first second hides it.
    void toggle() { showTimer = showTimer > 1.f ? 0.f : 30.f; }

    static const char* damageText(int damageMode);
    static const char* modeText(bool ctfMode, bool teamMode, bool sniperMode);

    float showTimer = 0.f;

private:
    std::function<uint32_t(uint32_t)> ping_;
    TextRenderer* font_ = nullptr;
    std::unique_ptr<UiTexture> background_;
};
