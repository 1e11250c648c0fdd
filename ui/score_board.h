// ScoreBoard: the in-game score table. The frame advances its fade timer every frame; the table itself
// comes with the scoreboard, until then the call reaches an empty body.
#pragma once

class ScoreBoard {
public:
    // Advances the fade timer.
    void tick(float dt);
};
