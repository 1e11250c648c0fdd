// Score table: rows keep the player list's order and numbering; names are cut to 9 characters.
#include "ui/score_board.h"

#include "core/text_renderer.h"
#include "ui/ui_context.h"

#include <cstdio>

ScoreBoard::ScoreBoard(std::function<uint32_t(uint32_t)> ping, TextRenderer* font) : ping_(std::move(ping)), font_(font)
{
    background_ = uiRenderer().loadTexture("data/img/pings.bmp", UiTexFormat::Rgba);
}

ScoreBoard::~ScoreBoard() = default;

// The timer stops growing at 10 s. That is already past the 5 s limit in draw, so the board stays
// hidden.
void ScoreBoard::tick(float dt)
{
    if (showTimer < 10.f)
        showTimer += dt;
}

// Any mode other than 1 or 2 reads as normal damage.
const char* ScoreBoard::damageText(int damageMode)
{
    return damageMode == 1 ? "DEGATS enemmi" : damageMode == 2 ? "DEGATS self" : "DEGATS NORMAUX";
}

// Later flags override earlier ones: sniper wins over team, and team wins over capture the flag.
// For example, ctf and team both set gives "Mode equipe".
const char* ScoreBoard::modeText(bool ctfMode, bool teamMode, bool sniperMode)
{
    const char* t = "Mode NORMAL";
    if (ctfMode)
        t = "Mode capture de drapeau";
    if (teamMode)
        t = "Mode equipe";
    if (sniperMode)
        t = "Mode SNIPER";
    return t;
}

void ScoreBoard::draw(int W, int H, const std::vector<ScoreRow>& players, int team0Score, int team1Score, bool ctfMode,
                      bool teamMode, int roundWait, int roundWaitElapsedMs, int roundWaitMs, int damageMode, bool sniperMode)
{
    // The board is drawn while showTimer is under 5 s, and always while roundWait is 1, whatever
    // the timer.
    if (roundWait != 1 && showTimer >= 5.f)
        return;
    Renderer2D& r = uiRenderer();
    // Rows start just below two thirds of the height. For example, with H 768, T is 512.
    const int T = int(2.f * float(H) / 3.f);
    r.setDepthWrite(false);
    r.setBlend(true);
    // The colour becomes {128, 255, 255, 128} through rgbaOf's rounding.
    r.quad(background_.get(), rectQuad(50.f, float(H) / 5.f, float(W - 50), float(H) / 1.1f), rgbaOf(0.5f, 1.f, 1.f, 0.5f));
    const Rgba white{}, grey{128, 128, 128, 255}, yellow{255, 255, 0, 255};
    {
        // Only text from here on: the whole table is one draw.
        const TextRenderer::Batch table(font_);
        r.text(font_, 242, H + 16 - T, modeText(ctfMode, teamMode, sniperMode), white);
        r.text(font_, 242, H - T, damageText(damageMode), white);
        char buf[64];
        if (ctfMode || teamMode) {
            // Whole seconds are truncated separately before subtracting. For example, a 30000 ms
            // wait with 12500 ms elapsed shows 30 - 12 = 18.
            std::snprintf(buf, sizeof buf, "%d secondes", roundWaitMs / 1000 - roundWaitElapsedMs / 1000);
            r.text(font_, 290, H + 32 - T, buf, white);
        }
        if (ctfMode)
            r.text(font_, 290, H + 48 - T, "F3 pour changer de Team", white);
        // Column 0 at x 50 lists team 0 and column 1 at x 450 lists team 1. Players whose team is
        // any other value appear in neither column.
        for (int c = 0; c < 2; ++c) {
            const int x0 = 50 + 400 * c;
            int n = 0;
            // Each column rescans the whole list, so every player's ping is asked for twice per
            // draw.
            for (size_t i = 0; i < players.size(); ++i) {
                const ScoreRow& p = players[i];
                const uint32_t latency = ping(p.playerId);
                if (p.team != c)
                    continue;
                ++n;
                const int y = T - 16 * n;
                // The number is the player's place in the full list, so numbers within a column
                // can skip. Names are cut to 9 characters, and buf's 64 bytes hold any such row.
                std::snprintf(buf, sizeof buf, "%d-%s", int(i + 1), p.name.substr(0, 9).c_str());
                r.text(font_, x0, y, buf, p.dead ? grey : white);
                std::snprintf(buf, sizeof buf, "%d|%d", p.kills, p.deaths);
                r.text(font_, x0 + 176, y, buf, yellow);
                std::snprintf(buf, sizeof buf, "%d", int(latency));
                r.text(font_, x0 + 272, y, buf, grey);
            }
            // Column headers sit above the first row: the team at T+16 and its score at T.
            std::snprintf(buf, sizeof buf, "Equipe %d", c + 1);
            r.text(font_, x0 + 48, T + 16, buf, white);
            std::snprintf(buf, sizeof buf, "%d pts", c == 0 ? team0Score : team1Score);
            r.text(font_, x0 + 48, T, buf, white);
        }
    }
    r.setDepthWrite(true);
}
