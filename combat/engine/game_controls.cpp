// Engine::handleGameControls: the bound keys, mouse and wheel turned into the local player's actions for the
// frame's movement, view and weapons, in a fixed order of steps.
#include "core/engine.h"

#include "combat/aplayer.h"
#include "combat/energy_meter.h"
#include "combat/key_bindings.h"
#include "combat/weapon_choice.h"
#include "core/math_util.h"
#include "core/menu_widgets.h"
#include "core/sn_sound.h"
#include "core/weapon_list.h"
#include "platform/core/event_trace.h"
#include "ui/cchat.h"
#include "ui/crosshair_set.h"
#include "ui/input_box.h"
#include "ui/news_ticker.h"
#include "world/collision.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <cmath>

namespace {

// Turns one frame's bound keys, mouse buttons, pointer moves and wheel into the local player's
// actions. handleGameControls builds a Controls from the Engine, the key edges of the current and
// previous key arrays and the local player, then runs its steps in a fixed order: radio and
// categories, vehicle, fire, chat, reload, view mode, look, walk, crouch, sprint, jump, menus,
// aim, crosshair and weapon steps. Within the frame the steps share the Controls fields: look sets
// dx and dy for walk, and walk sets dir and moving for crouch, sprint and the final walking flag.
// Engine fields such as chatOpen, crouched, aiming and savedSensitivity carry state from one frame
// to the next.
constexpr int kChatBox = int(menuwidget::kChatBox); // the in-game chat line's input box
constexpr int kKeyEscape = 27;
constexpr int kKeyF = 70;
constexpr int kKeyF7 = 118;
constexpr int kKeyF8 = 119;
constexpr int kRadioFirstDigit = 49; // '1'; '1'..'9' send radio slots 42..50
constexpr int kJumpSoundSlot = 34;

// Clearing the info panel also removes the radio lines that radioAndCategories put there.
void closeRadioMenu(Engine& e)
{
    if (e.infoPanel)
        e.infoPanel->clear();
    e.radioMenuOpen = false;
}

// One frame of the controls: the Engine, its key edges and the local player (null before it exists).
struct Controls {
    Engine& e;
    // Built from the current and previous key arrays, so pressed() and down() can tell a new press
    // from a held key.
    KeyEdges k;
    Aplayer* me;
    float dt;
    // Stay zero when look returns early (chat open or suicide pending), so walk then turns
    // nothing.
    float dx = 0, dy = 0;
    // Set only by walk. While the chat line is open they stay at the zero they started with, so
    // the player stands still. dir is -1 backward, 1 forward or sideways, 0 still; fwd is 1 when
    // forward or backward is held.
    int dir = 0, strafe = 0, fwd = 0;
    bool moving = false;

    int32_t bind(int action) const { return e.config.keys[action]; }
    bool pressed(int action) const { return k.pressed(bind(action)); }
    bool down(int action) const { return k.down(bind(action)); }
    bool alive() const { return me && !me->dead; }
    // Thrown weapons never reload, and a pending action blocks a second reload.
    bool canReload() const { return me && !me->actionPending && !isThrownWeapon(me->weaponModel.weaponName); }

    void radioAndCategories()
    {
        // The radio key toggles the menu. Opening shows the five lines of slots and needs an info
        // panel, or the menu stays closed.
        if (pressed(KeyRadioMenu)) {
            if (e.radioMenuOpen) {
                closeRadioMenu(e);
            } else if (e.infoPanel) {
                for (const char* line : {"1: Suivez moi | 2: Bougez", "3: Position   | 4: Bien recu", "5: Couvrez    | 6: Affirmatif",
                                         "7: Infiltrez  | 8: Negatif", "9: Renforts   | 0: Repere"})
                    e.infoPanel->add(line, 2);
                e.radioMenuOpen = true;
            }
        }
        if (e.radioMenuOpen) {
            // Every digit's previous state is taken here, so a digit used for the radio never selects a category.
            for (int code = kRadioFirstDigit; code < kRadioFirstDigit + 9; ++code) {
                if (!k.pressed(code))
                    continue;
                // Digit codes 49..57 map to slots 42..50; for example '1' (49) gives slot 42. The
                // same slot is used to pick the sound.
                const int slot = code - 7;
                e.sendRadioCall(slot);
                if (me && e.sounds)
                    me->playSound(&e.sounds[slot]);
                closeRadioMenu(e);
            }
        }
        // Weapon categories change only when the player is neither firing, busy with an action,
        // nor aiming.
        if (!(me && (me->firing || me->actionPending)) && !e.aiming)
            for (int c = 0; c < kWeaponCategoryCount; ++c)
                if (pressed(KeyCategory0 + c))
                    e.selectWeaponCategory(c);
    }

    void vehicleKeys()
    {
        // F8 works only in debug or operator mode. It leaves the vehicle when in one and enters it
        // otherwise.
        if ((e.config.debug || e.operatorMode) && k.pressed(kKeyF8) && me && me->body) {
            CPhysEnv& body = *me->body;
            if (me->inVehicle) {
                // The body is left behind as a free object moving on with the vehicle's speed.
                auto left = std::make_unique<CPhysEnv>();
                left->centre = body.centre;
                left->forward = body.forward;
                left->up = body.up;
                left->body.texture = e.vehicleTexture;
                for (auto& w : left->wheels)
                    w.texture = e.vehicleTexture;
                world::collideWithMap(*left);
                left->makeBox(body.centre);
                left->forward = body.forward;
                left->up = body.up;
                left->placeBody(me->position.plus(Vec3f(0, 0, 30)), body.blendedVelocity());
                e.physicsObjects.push_back(std::move(left));
                me->inVehicle = false;
            } else {
                // Entering resets the body to face +y with +z up and places it 10 units below the
                // player, at rest.
                body.forward.set(0, 1, 0);
                body.up.set(0, 0, 1);
                body.placeBody(me->position.plus(Vec3f(0, 0, -10)), Vec3f());
                me->inVehicle = true;
            }
        }
        // F7 needs no mode and removes every physics object, including bodies left behind by
        // vehicleKeys.
        if (k.pressed(kKeyF7))
            e.physicsObjects.clear();
    }

    void fire()
    {
        if (!me)
            return;
        // Automatic weapons fire as long as the key is held; all others fire once per press.
        const bool key = me->weaponModel.automatique ? down(KeyFire) : pressed(KeyFire);
        // Recomputed every frame. Operator mode fires without ammo.
        me->firing = !e.nightMode && !me->dead && key && (e.operatorMode || me->weaponModel.ammo > 0) && !e.chatOpen &&
                     !e.suicidePending;
        // The test-only trace says why a pull of the trigger fires nothing; the fire step traces the others.
        if (key && !me->firing && platform::eventTraceOn()) {
            // "none held" covers night mode and a pending suicide.
            const char* why = me->dead                                         ? "none dead"
                              : !e.operatorMode && me->weaponModel.ammo <= 0 ? "none empty"
                              : e.chatOpen                                     ? "none chat"
                                                                               : "none held";
            platform::traceEvent("shot", why);
        }
    }

    void openChat(int mode)
    {
        e.chatOpen = true;
        e.chatMode = mode;
        // Moves focus to the chat box so that typed text lands in it. Mode 0 is local, 1 is global
        // and 2 is team.
        e.focusedInputBox = kChatBox;
    }

    void chatLine()
    {
        // The local chat key both opens the line and sends it. The global and team keys only open
        // it.
        if (pressed(KeyChatLocal)) {
            if (e.chatOpen) {
                input_box* box = e.inputBoxAt(kChatBox);
                const std::string text = box ? box->text.text : std::string();
                if (!text.empty()) {
                    const bool chatServer = e.chatSocket != nullptr;
                    // Local and team lines go to the game, and also to the chat server in listen
                    // mode. Global lines go only to the chat server. Local and global lines are
                    // first passed to kickCommand.
                    if (e.chatMode == 0) {
                        e.kickCommand(text);
                        e.sendTextMessage(text);
                        if (e.listenMode && chatServer)
                            e.sendPrivateChat(text);
                    } else if (e.chatMode == 1) {
                        e.kickCommand(text);
                        if (chatServer)
                            e.sendPublicChat(text);
                    } else {
                        const std::string t = "(equipe)" + text;
                        e.sendTextMessage(t);
                        if (e.listenMode && chatServer)
                            e.sendPrivateChat(t);
                    }
                }
                // The box is cleared and closed even when empty, so pressing the key on an empty
                // line just closes it.
                if (box)
                    box->text.text.clear();
                e.chatOpen = false;
            } else {
                openChat(0);
            }
        }
        if (pressed(KeyChatGlobal) && !e.chatOpen)
            openChat(1);
        if (pressed(KeyChatTeam) && !e.chatOpen)
            openChat(2);
    }

    void look()
    {
        // Taken even while the view stays still, so what the pointer did with the chat line open does not
        // turn the view once it closes.
        const GLWindow::LookMove move = e.takeLookMove();
        if (e.chatOpen || e.suicidePending)
            return;
        // Vertical moves are damped by 1.6 and their sign follows the invert key. For example,
        // sensitivity 0.5 and move.y 10 give 3.125.
        dx = float(move.x) * e.mouseSensitivity;
        dy = float(move.y) * (e.mouseSensitivity / 1.6f) * float(e.mouseSign);
        // Recentred every frame, so the next move is measured from the centre.
        e.centerCursor();
    }

    void walk()
    {
        // Yaw in degrees, including this frame's turn, converted to radians (90 gives about
        // 1.5708).
        const double heading = double(e.moveCamera.angles.z + dx) * 0.01745329238474369;
        if (!e.chatOpen && !e.suicidePending) {
            // The last-pressed direction is remembered on the Engine between frames for the
            // opposite-key rule below.
            if (pressed(KeyForward))
                e.lastForward = true;
            if (pressed(KeyBackward))
                e.lastForward = false;
            if (pressed(KeyRight))
                e.lastRight = true;
            if (pressed(KeyLeft))
                e.lastRight = false;
            bool f = down(KeyForward), b = down(KeyBackward), r = down(KeyRight), l = down(KeyLeft);
            moving = f || b || r || l;
            // Of two opposite keys held together, the one pressed last counts.
            if (f && b)
                (e.lastForward ? b : f) = false;
            if (r && l)
                (e.lastRight ? l : r) = false;
            // Forward and right give strafe 1, dir 1, fwd 1. Back alone gives strafe 0, dir -1,
            // fwd 1.
            strafe = l ? -1 : r ? 1 : 0;
            dir = b ? -1 : (l || r || f) ? 1 : 0;
            fwd = (f || b) ? 1 : 0;
        }
        if (me)
            me->moveDirection = dir == -1 ? -1.f : 1.f;
        int step = 0;
        if (me) {
            // Pure strafing leans 30 and diagonal movement leans 15, mirrored when walking
            // backward. The lean moves 15 per frame toward the target, and step takes the opposite
            // sign.
            int target = 30 * strafe - 15 * strafe * fwd;
            if (dir == -1)
                target = -target;
            if (me->bodyLean < target) {
                me->bodyLean += 15;
                step = -15;
            } else if (me->bodyLean > target) {
                me->bodyLean -= 15;
                step = 15;
            }
        }
        // The 80 is radians on purpose: with the shot's aim point 285 ahead and 30 aside, it points the walk
        // along the shot when the body does not lean.
        const float speed = float(dt) * e.moveSpeed * float(dir);
        e.moveVector = Vec3f(float(std::sin(heading - 80.0)) * speed, float(std::cos(heading - 80.0)) * speed, 0.f);
        // From lean 0 toward 30, step is -15, so aimTurn.z = dx - 45 and moveTurn.z = dx + 45: aim
        // and movement turn opposite ways while the lean changes.
        e.aimTurn = Vec3f(dy, 0.f, dx + 3.f * float(step));
        e.moveTurn = Vec3f(dy, 0.f, dx - 3.f * float(step));
    }

    // True when a standing box at p touches the map or another living player near the local one.
    bool standingBlocked(const Vec3f& p) const
    {
        // Null slots count as dead bodies, so each entry keeps its list index, which matches
        // e.localPlayer passed next.
        std::vector<PlayerBody> bodies;
        if (e.players)
            for (const auto& pl : e.players->items) {
                PlayerBody b;
                if (pl) {
                    b.position = pl->position;
                    b.dead = pl->dead;
                    b.crouching = pl->skinModel.crouching;
                } else {
                    b.dead = true;
                }
                bodies.push_back(b);
            }
        std::vector<NearbyPlayer> nearby;
        collectNearbyPlayers(bodies, e.localPlayer, nearby);
        return world::boxBlocked(HullStanding, p, nearby);
    }

    void crouch()
    {
        if (!me)
            return;
        // Cleared here and set again at the end of handleGameControls.
        me->walking = false;
        if (down(KeyCrouch)) {
            // Drops by 9 only on the first crouched frame and only when on the ground.
            if (!e.crouched && e.onGround)
                me->position.z -= 9.f;
            e.crouched = true;
        } else if (e.crouched) {
            const Vec3f p = me->position.plus(Vec3f(0, 0, 13));
            // When the standing hull is blocked, the player stays crouched and tries again next
            // frame.
            if (!standingBlocked(p)) {
                me->position = p;
                e.crouched = false;
            }
        }
        if (e.crouched) {
            me->skinModel.crouching = !me->dead;
            if (dir == 0) {
                me->lowerSequence = "crouch_idle";
            } else {
                me->lowerSequence = "crouchrun";
                // Runs after walk, so crouch-running moves at 75% of the walk vector.
                e.moveVector = e.moveVector.times(0.75f);
            }
        } else {
            me->skinModel.crouching = false;
            me->lowerSequence = dir == 0 ? "idle1" : "run";
        }
    }

    void sprint()
    {
        if (!me)
            return;
        me->sprinting = false;
        if (down(KeySprint) && moving && !e.onLadder && e.energy) {
            me->sprinting = e.energy->useIfEnough(2.5, 100, 2);
            if (me->sprinting)
                me->sprintEnergy = float(e.energy->value() / 100.0);
        }
    }

    void jump()
    {
        if (!pressed(KeyJump) || !me || !me->onGround)
            return;
        const double used = e.energy ? e.energy->use(10, 0, 0) : 0.0;
        // factor = used * 0.05 + 0.5. Using 10 energy gives 1.0 and a speed of 264; none used, or
        // no meter, gives 132.
        const double factor = used * 0.5 / 10.0 + 0.5;
        me->skinModel.crouching = false;
        me->lowerSequence = "jump";
        // Plays the sound on roughly one jump in ten.
        if (int(randomFloat(0.f, 10.f)) == 4)
            e.playSoundAt(kJumpSoundSlot, me->position.x, me->position.y, me->position.z);
        me->jumpStartZ = me->position.z;
        me->jumping = true;
        e.onGround = false;
        me->moveDirection = 1.f;
        me->skinModel.layerFrame[0] = 0;
        e.jumpSpeed = 264.0 * factor;
        e.jumpStartTime = e.frameTimer ? int32_t(e.frameTimer->now()) : 0;
    }

    void scoresSuicideEscape()
    {
        if (pressed(KeyScores))
            e.showScores = !e.showScores;
        if (e.config.debug && k.pressed(kKeyF))
            world::setWireframe(!world::wireframe());
        // The suicide key only marks the death as pending. The death itself comes through
        // pendingDeath below.
        if (pressed(KeySuicide) && e.playerCount > 0 && alive()) {
            if (e.messagePanel)
                e.messagePanel->add("Vous allez mourrir dans 5 secondes", 2);
            e.suicidePending = true;
        }
        if (e.pendingDeath && e.playerCount > 0 && alive()) {
            e.markLocalPlayerDead();
            e.pendingDeath = false;
        }
        if (k.pressed(kKeyEscape)) {
            if (me)
                me->lowerSequence = "idle1";
            closeRadioMenu(e);
            e.menuMode = true;
            if (e.newsTicker)
                e.newsTicker->open();
            e.onModeSwitch();
        }
    }

    void aimAndZoom()
    {
        if (!me)
            return;
        Model_MDL& w = me->weaponModel;
        // Without permanent zoom, aiming lasts while the key is held. With it, a press toggles
        // aiming, but only for weapons that can zoom.
        if (!e.config.permanentZoom)
            e.aiming = down(KeyAim);
        else if (pressed(KeyAim) && w.maxZoom > 0)
            e.aiming = !e.aiming;
        // Clamped to [2, maxZoom]. A weapon with maxZoom 0 ends at 0, which keeps the zoom branch
        // off.
        if (w.zoomLevel < 2)
            w.zoomLevel = 2;
        if (w.zoomLevel > w.maxZoom)
            w.zoomLevel = w.maxZoom;
        if (e.aiming && w.maxZoom > 0 && !e.thirdPerson && !me->dead) {
            if (w.zoomLevel != world::zoom()) {
                // A zero savedSensitivity means no zoom is in effect, so the unzoomed sensitivity
                // is saved only once.
                if (e.savedSensitivity == 0)
                    e.savedSensitivity = e.mouseSensitivity;
                // Level 4 at dt 0.1 adds 0.4 per frame: 1.4, 1.8 and so on, capped at 4. Stepping
                // down snaps at once, because the sum already passes the new level.
                e.zoomProgress += dt * float(w.zoomLevel);
                if (e.zoomProgress > w.zoomLevel || !e.config.progressiveZoom)
                    e.zoomProgress = float(w.zoomLevel);
                world::setZoom(e.zoomProgress);
                e.mouseSensitivity = e.savedSensitivity / e.zoomProgress;
            }
            e.scopeActive = true;
        } else {
            // Runs once on leaving zoom and restores the view and sensitivity.
            if (e.savedSensitivity != 0) {
                e.zoomProgress = 1;
                world::setZoom(1);
                e.mouseSensitivity = e.savedSensitivity;
                e.savedSensitivity = 0;
            }
            e.scopeActive = false;
        }
    }

    void crosshair()
    {
        const bool next = pressed(KeyCrosshairNext);
        const bool previous = pressed(KeyCrosshairPrevious);
        if ((!next && !previous) || !e.crosshairs)
            return;
        int& cell = e.crosshairs->cell;
        // Kept within 1..16 with wrap-around. Pressing both keys in one frame leaves the cell
        // unchanged. Every change saves the config.
        if (cell < 1 || cell > 16)
            cell = 1;
        if (next)
            cell = cell == 16 ? 1 : cell + 1;
        if (previous)
            cell = cell == 1 ? 16 : cell - 1;
        e.config.crosshair = cell;
        e.saveConfig("Sauvegarde config");
    }

    void weaponAndZoomSteps()
    {
        // Returning early keeps wheelMoved set, so a wheel turn made while busy applies once the
        // player is free.
        if (me && (me->firing || me->actionPending))
            return;
        if ((e.wheelMoved && e.wheelDelta > 0) || pressed(KeyWeaponNext)) {
            // While aiming, the wheel steps the zoom level. aimAndZoom clamps it on the next
            // frame.
            if (e.aiming && me)
                me->weaponModel.zoomLevel += 1;
            else
                e.cycleWeapon(true);
            e.wheelMoved = false;
        }
        if ((e.wheelMoved && e.wheelDelta <= 0) || pressed(KeyWeaponPrevious)) {
            if (e.aiming && me)
                me->weaponModel.zoomLevel -= 1;
            else
                e.cycleWeapon(false);
            e.wheelMoved = false;
        }
    }
};

} // namespace

int Engine::onModeSwitch()
{
    // The game turns the view by the pointer's moves: those made in the menu would swing it on the first
    // game frame. The pointer is centred for the game and read as centred from now on, before the window
    // reports the move.
    centerCursor();
    mouseX = windowCenterX;
    mouseY = windowCenterY;
    // Throws away the pending move so the next look starts from zero.
    takeLookMove();
    return 0;
}

void Engine::handleGameControls(float dt)
{
    // Null when there is no player list, no counted players or no local index.
    Aplayer* me = players && playerCount > 0 && localPlayer >= 0 ? players->at(size_t(localPlayer)) : nullptr;
    Controls c{*this, KeyEdges{keys, previousKeys}, me, dt};

    // The mouse buttons fill key slots 1 and 2, so bindings can name them like keys.
    keys[1] = mouseLeft;
    keys[2] = mouseRight;
    if (c.pressed(KeyInvertMouse))
        mouseSign = -mouseSign;
    if (!chatOpen)
        c.radioAndCategories();
    c.vehicleKeys();
    c.fire();
    c.chatLine();
    // Read again after the chat step. The steps that follow use the list as it stands then.
    me = players && playerCount > 0 && localPlayer >= 0 ? players->at(size_t(localPlayer)) : nullptr;
    c.me = me;
    if (!chatOpen && c.pressed(KeyReload) && c.canReload())
        me->startReload();
    if (c.pressed(KeyThirdPerson))
        thirdPerson = !thirdPerson;
    c.look();
    // In a vehicle the movement steps are skipped, so dir, strafe and moving stay zero.
    if (!(me && me->inVehicle)) {
        c.walk();
        c.crouch();
        c.sprint();
        c.jump();
    }
    c.scoresSuicideEscape();
    c.aimAndZoom();
    c.crosshair();
    c.weaponAndZoomSteps();
    // Not edge-triggered: it fires every frame the button is held, and canReload blocks it once
    // the reload is pending.
    if (mouseMiddle && c.canReload())
        me->startReload();
    if (me)
        me->walking = c.moving && onGround && !me->skinModel.crouching;
}
