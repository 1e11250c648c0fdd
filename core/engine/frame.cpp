// Engine::frame: one pass of the game, in a fixed order of steps.
#include "core/engine.h"

#include "combat/game_rules.h"
#include "combat/mark_manager.h"
#include "core/math_util.h"
#include "platform/core/clock.h"
#include "ui/cchat.h"
#include "ui/error_lines.h"
#include "ui/hud.h"
#include "ui/promotion_banner.h"
#include "ui/score_board.h"
#include "world/world.h"

#include <SFML/OpenGL.hpp>

namespace {
// Adapts randomFloat to the plain function pointer advanceStorm takes, drawing between 0 and max.
float drawRandom(float max) { return randomFloat(0.f, max); }
} // namespace

void Engine::applyHandedOverWork()
{
    applySessionEvents();
    stepSessionSearch();
    frameTasks.run();
    // This step comes last, so the snapshot carries what the events, the search and the tasks just
    // changed.
    publishSessionSnapshot();
}

void Engine::frame()
{
    applyHandedOverWork();

    // Viewport and clears.
    world::setViewport(width, height);
    // Only menus clear the colour buffer; in game, only depth is reset before the pass draws.
    if (menuMode)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    else
        glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_DEPTH_BUFFER_BIT);

    // Frame clock: dt is the previous frame's duration.
    fps.update();
    // The timer reports milliseconds, so 16.7 ms gives dt = 0.0167 s; g_frameSeconds keeps the
    // same value for code outside this method.
    g_frameSeconds = float(frameTimer->lastFrameDuration() / 1000.0);
    const float dt = g_frameSeconds;

    frameProfileFlags();
    promotionBanner->step(dt, infoPanel.get());
    // Errors reported from any thread (account service, loaders) reach the player here, in red.
    if (errorLines)
        errorLines->update(width, presses);

    // A pending suicide kills the local player once more than 5 s have built up; clearing the flag
    // stops the clock counting again.
    if (suicideClock->step(suicidePending, dt)) {
        markLocalPlayerDead();
        suicidePending = false;
    }

    // advanceStorm works on a StormState, so the three fields are copied out and written back
    // after it.
    StormState s = storm();
    int thunder = advanceStorm(s, dt, flashWindows, drawRandom);
    stormOn = s.on;
    stormDark = s.dark;
    stormFlash = s.flash;
    // A non-zero result is the sound slot of the thunder drawn this frame.
    if (thunder)
        playThunder(thunder);

    if (hud)
        hud->tick(dt);
    if (decals)
        decals->update(dt);
    if (scoreBoard)
        scoreBoard->tick(dt);
    updateViewPunch(dt);
    updateFrameDelta();

    const uint32_t now = platform::clockMs();
    // The stamp moves on every period even when nothing is sent, so spectators, menus and non-game
    // states send no state.
    if (periodElapsed(now, stateSendTime, uint32_t(stateSendPeriod))) {
        stateSendTime = now;
        if (isInGameState(state) && !menuMode && !localPlayerIsSpectator())
            sendPlayerState();
    }
    if (periodElapsed(now, hostCheckTime, 10000)) {
        frameHostChecks(now);
        hostCheckTime = now;
    }
    if (periodElapsed(now, presenceTime, 20000)) {
        presenceTime = now;
        sendPresence();
    }

    updateMoveSpeed();
    handleHotkeys(dt);
    downloadStep();
    applyChatPushes();
    frameRoundStart();

    // The menu draws with the view camera's matrix loaded into the modelview matrix.
    if (menuMode) {
        glMatrixMode(GL_MODELVIEW);
        viewCamera.view.load();
        updateMenu(dt);
    } else {
        inGamePass(dt);
    }
    overlayPass(dt);
    traceWatch();
    // Everything that reads the keys and buttons has run: presses released before this frame end now.
    inputSeenByFrame();

    // The timer ticks before the present, and the limit waits after it, holding the rate to
    // config.fpsLimit.
    frameTimer->tick();
    display();
    frameTimer->limit();
}

void Engine::playThunder(int slot) { playSoundAt(slot, 0.f, 0.f, 0.f); }

void Engine::frameHostChecks(uint32_t now)
{
    // Only this machine, while it hosts and is in the Hosting state, runs the team and tournament
    // checks.
    if (!hosting || state != MenuState::Hosting)
        return;
    if (teamMode) {
        int a0 = 0, a1 = 0, t0 = 0, t1 = 0;
        countTeams(a0, a1, t0, t1);
        TeamCheckOutcome o = teamCheck(a0, a1, t0, t1);
        // Both outcomes can hold in one check, and then flag events 3 and 4 are both sent and the
        // local player is respawned twice.
        if (o.terroWins) {
            sendFlagEvent(3);
            clearEffects();
            respawnPlayer(localPlayer);
        }
        if (o.gignWins) {
            sendFlagEvent(4);
            clearEffects();
            respawnPlayer(localPlayer);
        }
    }
    if (tournamentKey != 0)
        tournamentStep(now);
}
