// The Engine's overlays: creation and release of the HUD, scoreboard, ticker and crosshairs, the text panels,
// the text entry, and the HUD, status line and crosshair steps of the frame.
#include "core/engine.h"

#include "combat/energy_meter.h"
#include "core/sn_sound.h"
#include "core/text_renderer.h"
#include "online/player_profile.h"
#include "platform/core/clock.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/crosshair_set.h"
#include "ui/hud.h"
#include "ui/input_box.h"
#include "ui/news_ticker.h"
#include "ui/score_board.h"
#include "ui/text_entry.h"
#include "ui/text_label.h"
#include "ui/ui_context.h"

#include "platform/session/peer_session.h"

#include <cmath>
#include <cstdio>

void Engine::createOverlays()
{
    renderer2D = makeGlRenderer2D();
    setUiRenderer(renderer2D.get());
    tickerFont = std::make_unique<TextRenderer>("data/polices/zepto.ttf", renderWindow.get());
    tickerFont->size = 12;
    newsTicker = std::make_unique<NewsTicker>("data/img/background.png", tickerFont.get());
    crosshairs = std::make_unique<CrosshairSet>("data/img/viseurs/lescroix.bmp", "data/img/viseurs/sniper_rifle.png",
                                                "data/img/viseurs/sniper.png", "data/img/viseurs/noir.bmp");
    crosshairs->configure(config.crosshair, config.crosshairSize);
    hud = std::make_unique<Hud>("data/img/hub/ammog.bmp", "data/img/hub/ammo.bmp", "data/img/hub/smoke2.bmp",
                                "data/img/hub/vie.bmp", "data/img/hub/players.png", "data/img/hub/lazer1.bmp");
    scoreFont = std::make_unique<TextRenderer>("data/polices/arialbd.ttf", renderWindow.get());
    session::PeerSession* peer = dpPeer;
    scoreBoard = std::make_unique<ScoreBoard>(
        [peer](uint32_t id) {
            // A failed query shows 0, as the board always did.
            uint32_t ms = 0;
            if (!peer || peer->getRoundTripMs(id, ms) < 0)
                return 0u;
            return ms;
        }, scoreFont.get());
}

void Engine::createTextPanels()
{
    messagePanel = std::make_unique<Cchat>(10.f, 120.f, 10.f, renderWindow.get());
    // The information panel is a static stack in the monospaced face, anchored at half the width the
    // window had when it was created.
    infoPanel = std::make_unique<Cchat>(float(width / 2), 0.f, 6.f, renderWindow.get());
    infoPanel->ageing = false;
    infoPanel->setFont(std::make_shared<TextRenderer>("data/polices/DejaVuSansMono-Bold.ttf", renderWindow.get()));
    killFeed = std::make_unique<Cchat>(350.f, 60.f, 5.f, renderWindow.get());
}

void Engine::releaseOverlays()
{
    optionButtons.clear();
    inputBoxes.clear();
    labels.clear();
    buttons.clear();
    crosshairs.reset();
    hud.reset();
    scoreBoard.reset();
    newsTicker.reset();
    scoreFont.reset();
    tickerFont.reset();
    if (&uiRenderer() == renderer2D.get())
        setUiRenderer(nullptr);
    renderer2D.reset();
}

void Engine::restartHudPlayerTimer()
{
    if (hud)
        hud->restartPlayersPulse();
}

void Engine::handleTextEntry(float dt)
{
    if (focusedInputBox < 0 || size_t(focusedInputBox) >= inputBoxes.size())
        return;
    input_box& box = *inputBoxes[size_t(focusedInputBox)];
    TextEntryInput in;
    in.keys = keys;
    in.prevKeys = previousKeys;
    in.heldAtPress = heldAtPress;
    in.dt = dt;
    in.chatOpen = chatOpen;
    in.loginForm = state == MenuState::LoginForm;
    int focus = focusedInputBox;
    applyTextEntry(in, box.text.text, box.maxLength, TextLabel::kMaxText, backspaceRepeatTimer, focus);
    focusedInputBox = focus;
}

void Engine::drawHud(float)
{
    // The energy is caught up with the clock before it is shown (and before the sprint reads it again).
    if (energy)
        energy->regenerate();
    if (!hud)
        return;
    LocalHudValues v = localHudValues();
    if (v.dead && playerCount <= 0)
        return; // no local player yet
    if (sounds) {
        // Breathing grows louder as the energy runs out.
        sounds[0].setVolume(double(config.soundVolume) * double(100 - 2 * v.energy) / 100.0);
        if (v.energy < 50 && !sounds[0].isPlaying())
            sounds[0].restart();
    }
    const float viewAngle = (3.f * v.a3 - v.yaw) * 3.14159265f / 180.f;
    hud->draw(width, height, v.ammo, v.tirs, v.health, v.energy, playerCount, v.weaponName, viewAngle);
    Renderer2D& r = uiRenderer();
    if (fonts[1]) {
        fonts[1]->size = 15;
        r.text(fonts[1].get(), 350, 55, v.weaponName, Rgba{255, 0, 0, 255});
    }
    if (fonts[0]) {
        const int previous = fonts[0]->size;
        fonts[0]->size = 20;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%d/%d", v.ammo, v.tirs);
        r.text(fonts[0].get(), 382, 20, buf, Rgba{255, 255, 0, 255});
        fonts[0]->size = previous;
    }
    r.setDepthWrite(true);
}

void Engine::drawStatusLine()
{
    ++statusFrames;
    const uint32_t now = platform::clockMs();
    if (uint32_t(now - statusSampleTime) > 1000) {
        statusRate = statusFrames;
        statusFrames = 0;
        statusSampleTime = now;
    }
    Renderer2D& r = uiRenderer();
    // Opaque: blending it would give the same pixels at the cost of reading the frame under it.
    r.setBlend(false);
    r.quad(nullptr, rectQuad(0.f, 0.f, 450.f, 16.f), Rgba{0, 0, 0, 255});
    char buf[200];
    if (config.debug || lanMode) {
        std::snprintf(buf, sizeof buf, "FPS: %d FACES :%i", int(statusRate), drawnFaceCount());
    } else {
        // A grade reply's thread writes these fields: they are read in one piece under its lock.
        const GradeState g = profile ? profile->gradeSnapshot() : GradeState{};
        std::snprintf(buf, sizeof buf, "Niveau: %d | Grade: %s | N.Armes: %d | FPS: %d ", g.level, g.gradeName,
                      g.weaponLevel, int(statusRate));
    }
    r.text(fonts[0].get(), 0, 0, buf, Rgba{128, 128, 255, 255});
    r.setBlend(false);
}

void Engine::drawCrosshair()
{
    if (!crosshairs)
        return;
    LocalHudValues v = localHudValues();
    if (v.thirdPerson)
        return;
    crosshairs->style = CrosshairSet::styleFor(v.zoomed, v.weaponZoom);
    if (!menuMode && !v.dead)
        crosshairs->draw(width, height);
}
