// A player's per-frame animation: the local action machine (aim, shot, reload, shell reload, death) and a
// remote player's interpolation between its received states. GL-free; drawing is in player_draw.cpp.
#include "combat/aplayer.h"

#include "combat/weapon_choice.h"
#include "world/phys_env.h"

#include <algorithm>
#include <cmath>

namespace {

bool isGrenade(const std::string& w) { return w == "grenade" || w == "fumigene"; }

// A peer's numbers reach these sums: a non-finite or huge value becomes a bounded int, never undefined
// behaviour.
int toInt(double v)
{
    if (!std::isfinite(v))
        return 0;
    return int(std::clamp(std::trunc(v), -1e9, 1e9));
}

// Into -180..180, the same as taking 360 off (or adding it) until it fits, without the loop.
int wrapDegrees(int d)
{
    d %= 360;
    if (d > 180)
        d -= 360;
    if (d < -180)
        d += 360;
    return d;
}

// Seconds from one sender tick to a later one; 0 when the ticks are equal or out of order.
double tickSeconds(uint32_t from, uint32_t to) { return to > from ? double(to - from) / 1000.0 : 0.0; }

} // namespace

float Aplayer::stepSpeed() const
{
    float speed = weaponModel.vitesse / 4;
    if (sprinting)
        speed *= 1 + 0.75f * sprintEnergy;
    return speed;
}

void Aplayer::update(float dt)
{
    updateAnimation(dt);
    placeAndDraw();
}

void Aplayer::updateAnimation(float dt)
{
    const float speed = stepSpeed();
    skinModel.shootFrames = weaponModel.shootFrames;
    if (drawMode == 1)
        return;
    if (isLocal) {
        if (inVehicle)
            vehicleBranch();
        else if (dead)
            deathBranch(speed);
        else
            actionBranch(speed);
    } else {
        remoteBranch(dt);
    }
}

void Aplayer::vehicleBranch()
{
    // The body is drawn by the drawing step, after this move.
    if (!body)
        return;
    body->simulate(10 * frameTime, true);
    if (!body->particles.empty())
        position = body->particles.front().position;
}

void Aplayer::deathBranch(float speed)
{
    weaponChanged = true;
    actionPending = true;
    if (!deathChosen) {
        deathSequence = randomDeathSequence();
        deathChosen = true;
    }
    lowerSequence = deathSequence;
    upperAction = deathSequence;
    if (lowerPlaying != deathSequence) {
        lowerPlaying = deathSequence;
        skinModel.setSequenceByName(deathSequence, 0);
        skinModel.layerFrame[0] = 0;
        playSound(deathSound);
    }
    if (upperPlaying != deathSequence) {
        upperPlaying = deathSequence;
        skinModel.setSequenceByName(deathSequence, 1);
        skinModel.layerFrame[1] = 0;
    }
    const float rest = std::trunc(skinModel.layerFrame[0]);
    const float t = frameTime;
    skinModel.advanceFrame(speed * t * moveDirection, 0);
    skinModel.advanceFrame(speed * t, 1);
    weaponModel.advanceFrame(t, 0);
    if (skinModel.lowerEnded) {
        // The body stays near the last frame of its fall.
        skinModel.layerFrame[0] = skinModel.layerFrame[1] = rest;
        actionPending = false;
    }
}

void Aplayer::actionBranch(float speed)
{
    deathChosen = false;
    const std::string held = weaponModel.weaponName;
    const bool grenade = isGrenade(held);

    // An empty gun reloads by itself; the throwables never do, the grenades show their pin instead. Counted
    // as "at most zero" so that a magazine never seen below zero still triggers.
    if (weaponModel.ammo <= 0 && !isThrownWeapon(held) && !actionPending)
        startReload();
    else if (grenade && weaponModel.ammo < 1 && !actionPending)
        viewSequence = "pullpin";

    shotFired = false;
    if (firing && !actionPending && !weaponChanged) {
        skinModel.layerFrame[1] = 0;
        viewModel.layerFrame[1] = 0;
        actionPending = true;
        // Operator mode lets the controls fire an empty weapon: the magazine stays at zero instead of going
        // negative, where the empty-magazine test above would never see it again.
        if (weaponModel.ammo > 0)
            --weaponModel.ammo;
        playShotSound();
        shotFired = true;
        upperAction = "shoot";
        if (grenade)
            viewSequence = "throw";
        else if (held == "c4")
            viewSequence = "drop";
        else
            viewSequence = viewModel.unsil ? "shoot_unsil" : "shoot";
    }

    if (lowerPlaying != lowerSequence) {
        lowerPlaying = lowerSequence;
        skinModel.setSequenceByName(lowerSequence, 0);
    }
    const std::string suffix = weaponModel.animSuffix;
    const std::string upper = "ref_" + upperAction + suffix;
    if (upperPlaying != upper) {
        upperPlaying = upper;
        skinModel.setSequenceByName(upper, 1);
    }

    viewModel.setSequenceByName(viewSequence, 1);
    viewModel.advanceFrame(frameTime, 1);

    if (lowerPlaying == "jump")
        moveDirection = 1;
    skinModel.advanceFrame(speed * frameTime * moveDirection, 0);

    if (upperAction == "aim") {
        if (suffix == "_hegrenade" || suffix == "_c4") {
            viewSequence = weaponChanged ? "draw" : "idle";
            upperPlaying = suffix == "_c4" ? "ref_shoot_c4" : "ref_shoot_grenade";
        } else {
            if (weaponChanged)
                viewSequence = viewModel.unsil ? "draw_unsil" : "draw";
            else
                viewSequence = viewModel.unsil ? "idle_unsil" : "idle";
            upperPlaying = "ref_shoot" + suffix;
        }
        // The aiming pose is the last frame of the shooting sequence.
        skinModel.setSequenceByName(upperPlaying, 1);
        skinModel.layerFrame[1] = -1000;
        skinModel.advanceFrame(0, 1);
        weaponModel.advanceFrame(0, 0);
    } else {
        weaponModel.advanceFrame(frameTime, 0);
        // The third-person action follows the first-person one frame for frame.
        if (viewModel.upperFrameCount > 0)
            skinModel.layerFrame[1] =
                std::trunc(float(skinModel.upperFrameCount) * viewModel.layerFrame[1] / float(viewModel.upperFrameCount));
    }

    if (viewModel.upperEnded && weaponChanged)
        weaponChanged = false;

    // Firing cuts a shell-by-shell reload short with the rounds inserted so far.
    if (firing && viewSequence == "insert") {
        viewModel.layerFrame[1] = 0;
        viewSequence = "after_reload";
    }

    if (viewModel.upperEnded && upperAction != "aim") {
        if (viewSequence == "start_reload") {
            viewSequence = "insert";
            viewModel.layerFrame[1] = 0;
        } else if (viewSequence == "insert") {
            viewModel.layerFrame[1] = 0;
            ++weaponModel.ammo;
            if (weaponModel.ammo >= weaponModel.tirs)
                viewSequence = "after_reload";
        } else {
            if (viewSequence == "reload" || viewSequence == "reload_unsil")
                weaponModel.ammo = weaponModel.tirs;
            actionPending = false;
            upperAction = "aim";
            viewSequence = viewSequence == "throw" ? "idle" : "idle1";
        }
    }
}

void Aplayer::remoteBranch(float dt)
{
    if (skinModel.layerFrame[0] == float(idleSignature[0]) && skinModel.layerSequence[0] == idleSignature[1] &&
        skinModel.layerFrame[1] == float(idleSignature[2]) && skinModel.layerSequence[1] == idleSignature[3])
        drawMode = 1;
    if (inVehicle)
        return; // the drawing step draws the body where it was reported

    // A state with a non-finite float is never used (the receiver should refuse it already).
    std::erase_if(snapshots, [](const PlayerSnapshot& s) { return !isFinite(s); });
    if (!std::isfinite(dt) || dt < 0)
        dt = 0;

    const size_t n = snapshots.size();
    interpElapsed += double(n) * dt;
    double frac = interpDuration > 0 ? interpElapsed / interpDuration : 1.0;

    // Footstep interval: 3000 / (units per 1/40 s x queued states). Standing still, an empty queue or a
    // zero-length step would divide by zero: the interval then stays as it was.
    const double pace = interpDuration > 0 ? double(stepDistance) / (interpDuration * 40) * double(n) : 0;
    if (pace > 0 && std::isfinite(pace)) {
        const double interval = 3000 / pace;
        if (std::isfinite(interval))
            stepInterval = int(std::min(interval, 1e9));
    }

    if (!firstStateUsed && n > 0) {
        // A newcomer is shown at its first state at once. Stepping there from the constructed state would
        // wait out the constructed one-second span first, then span the sender's whole uptime (tick 0 to
        // its tick); the first state is its own starting point instead.
        firstStateUsed = true;
        snapFrom = snapTo = snapshots.front();
        if (n > 1)
            snapshots.pop_front();
        interpDuration = 0;
        interpElapsed = 0;
        // As if revived from the constructed dead state: alive unless this state says dead.
        if (!snapTo.dead)
            deathAnnounced = false;
        applySnapshotStep();
        frac = 1;
    } else if (frac >= 1) {
        frac = 1;
        if (n > 1 || (n == 1 && snapshots.front().tick > snapTo.tick)) {
            snapFrom = snapTo;
            snapTo = snapshots.front();
            if (n > 1)
                snapshots.pop_front();
            interpDuration = tickSeconds(snapFrom.tick, snapTo.tick);
            interpElapsed = 0;
            applySnapshotStep();
            // 0, unless a revival put the elapsed time at the end: then this frame already shows the new place.
            frac = interpDuration > 0 ? std::min(1.0, interpElapsed / interpDuration) : 1.0;
        } else {
            walking = false;
        }
    }
    interpolate(frac);
}

void Aplayer::applySnapshotStep()
{
    const PlayerSnapshot& from = snapFrom;
    const PlayerSnapshot& to = snapTo;
    if (from.dead && !to.dead) {
        // Revived: shown at the new place at once rather than sliding from where it died.
        deathAnnounced = false;
        interpElapsed = interpDuration;
    }
    moveDirection = float(from.direction);
    skinModel.crouching = from.crouching;
    walking = to.walking;
    dead = to.dead || deathAnnounced;
    skinModel.noTurn = dead;
    stepDisplacement = to.position - from.position;
    stepDistance = stepDisplacement.length();

    // Sequence indexes come from a peer: one the outfit does not have is never selected, and its span of
    // 0 or less leaves the frames alone.
    const int sequences = skinModel.sequenceCount();
    const int s = from.direction >= 0 ? 1 : -1;
    if (from.lowerSequence >= 0 && from.lowerSequence < sequences)
        skinModel.layerSequence[0] = from.lowerSequence;
    frameSpans[0] = skinModel.frameCount(from.lowerSequence) - 1;
    if (from.lowerSequence == to.lowerSequence && frameSpans[0] > 0) {
        const double span = frameSpans[0];
        const double f = from.lowerFrame, t = to.lowerFrame;
        double delta = ((f <= t && s == 1) || (f >= t && s == -1)) ? t - f : std::trunc(t - f + span * s);
        // One whole walk cycle for every 100 units covered in the step.
        const double cycles = std::isfinite(stepDistance) ? std::floor(std::trunc(double(stepDistance)) / 100) : 0;
        delta = std::trunc(delta + std::min(cycles, 1e6) * span * s);
        frameDeltas[0] = toInt(delta);
    }

    if (from.upperSequence >= 0 && from.upperSequence < sequences)
        skinModel.layerSequence[1] = from.upperSequence;
    frameSpans[1] = skinModel.frameCount(from.upperSequence) - 1;
    if (from.upperSequence == to.upperSequence && frameSpans[1] > 0) {
        const int f = from.upperFrame, t = to.upperFrame;
        frameDeltas[1] = f <= t ? t - f : frameSpans[1] - f + t;
    }

    pitchDelta = toInt(to.pitch - from.pitch);
    angleDeltas[1] = wrapDegrees(toInt(double(to.angles.y) - from.angles.y));
    angleDeltas[2] = wrapDegrees(toInt(double(to.angles.z) - from.angles.z));
}

void Aplayer::interpolate(double frac)
{
    const PlayerSnapshot& from = snapFrom;
    // In double: two far-apart finite positions have a difference beyond float range.
    const auto along = [frac](float a, float b) { return float(double(a) + (double(b) - double(a)) * frac); };
    position = Vec3f(along(from.position.x, snapTo.position.x), along(from.position.y, snapTo.position.y),
                     along(from.position.z, snapTo.position.z));
    skinModel.pitch = float(pitchDelta * frac + from.pitch);
    angles.y = float(angleDeltas[1] * frac + from.angles.y);
    angles.z = float(angleDeltas[2] * frac + from.angles.z);
    if (frameSpans[0] > 0) {
        const double span = frameSpans[0];
        double frame = std::trunc(from.lowerFrame + frameDeltas[0] * frac);
        if (frame < 0)
            frame += (std::floor(std::trunc(-frame) / span) + 1) * span;
        else if (frame > span)
            frame = std::fmod(frame, span);
        skinModel.layerFrame[0] = float(frame);
    }
    if (frameSpans[1] > 0) {
        const double span = frameSpans[1];
        double frame = std::fmod(std::trunc(from.upperFrame + frameDeltas[1] * frac), span);
        if (frame < 0) // a peer's frame past the span makes the delta negative
            frame += span;
        skinModel.layerFrame[1] = float(frame);
    }
}
