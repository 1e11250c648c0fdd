// The in-game pass's world and players steps: the world and sky from the view, the physics objects, every
// player updated and drawn, the names over the other players and their footsteps.
#include "combat/aplayer.h"
#include "combat/particles.h"
#include "core/engine.h"
#include "core/outfit_list.h"
#include "core/sn_sound.h"
#include "core/sound_slots.h"
#include "core/weapon_list.h"
#include "ui/glut_text_atlas.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <SFML/OpenGL.hpp>

#include <GL/freeglut.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

void Engine::drawWorldStep(float dt, bool inGame)
{
    if (inGame)
        world::drawGameView(viewCamera, dt, eyeOutsideMap, stormOn || config.debug, stormDark);
}

void Engine::updateAndDrawPlayers(float dt, bool inGame)
{
    if (!players)
        return;
    // Visibility is tested against this frame's view.
    const Camera view = viewCamera;
    const Vec3f right(view.view.m[0], view.view.m[4], view.view.m[8]);
    // The session's count can run ahead of the list while a player joins: the list's length bounds the loop.
    const size_t n = std::min(players->count(), static_cast<size_t>(std::max<int32_t>(playerCount, 0)));
    // Every player is updated and posed in list order; the models are drawn afterwards, nearest first, so
    // that the depth test drops the hidden fragments of those behind before they are textured. Their effects
    // follow, in list order: additive, without depth writes, they go over all the opaque models.
    std::vector<std::pair<float, Aplayer*>> toDraw;
    std::vector<Aplayer*> withEffects;
    const Vec3f eye = view.position();
    for (size_t i = 0; i < n; ++i) {
        // Only the players the session has made present take part; the projectiles' list holds them all.
        Aplayer* p = players->at(i);
        if (!p || !p->present)
            continue;
        applyExplosionDamage(static_cast<int>(i));
        if (!p->isLocal) {
            if (p->weapon != p->remoteWeapon) {
                p->selectWeapon(weaponModels, p->remoteWeapon, kWeaponCount);
                const int slot = p->weaponModel.soundSlot;
                p->setShotSound(sounds && slot >= 0 && slot < kSoundSlotCount ? &sounds[slot] : nullptr);
            }
            if (p->skin != p->remoteSkin)
                p->selectSkin(skinModels, p->remoteSkin, kOutfitCount);
        }
        p->skinModel.viewRight = right;
        p->drawMode = p->isLocal && !thirdPerson && !p->dead ? 5 : 2;
        if (inGame && !p->isLocal)
            // The position is the body's middle, far below the head: close ahead, the middle leaves the view's
            // lower edge while the head and chest are still in sight, and such a player must be drawn and hit.
            p->active = world::pointInView(view, p->position) ||
                        world::pointInView(view, p->position + p->skinModel.headPosition);
        p->updateAnimation(dt);
        p->placeAndPose();
        if (p->modelsToDraw != 0)
            toDraw.emplace_back((p->position - eye).length(), p);
        if (!eyeOutsideMap && !p->inVehicle && p->particles) {
            p->particles->update(dt);
            withEffects.push_back(p);
        }
        if (p->isLocal)
            muzzlePoint = p->position + p->weaponModel.flashPosition;
    }
    std::stable_sort(toDraw.begin(), toDraw.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, p] : toDraw)
        p->drawPosedModels();
    for (Aplayer* p : withEffects)
        p->particles->draw();
}

void Engine::drawPlayerNames()
{
    if (!showScores || eyeOutsideMap)
        return;
    if (!players)
        return;
    const Aplayer* me = players->at(static_cast<size_t>(std::max(localPlayer, 0)));
    const bool mySide = me ? isTeam1Skin(me->skin) : true;
    std::vector<GlutTextAtlas::Label> labels;
    for (const auto& p : players->items) {
        if (!p || p->isLocal || !p->active)
            continue;
        if (!((p->position - viewCamera.position()).length() < 700))
            continue;
        const size_t nameLength = strnlen(p->name, sizeof p->name);
        if (nameLength == 0)
            continue; // nothing to draw, and no font to make for it
        GlutTextAtlas::Label& l = labels.emplace_back();
        const bool ours = isTeam1Skin(p->skin) == mySide;
        const float colour[4] = {ours ? 0.5f : 0.8f, 0.5f, ours ? 0.8f : 0.5f, 0.4f};
        std::copy(colour, colour + 4, l.colour);
        // Above the head of the pose just drawn: 30 over the position alone falls at the waist of an outfit
        // whose origin is at its feet, and the body then hides part of the name.
        const float above = std::max(30.f, p->skinModel.headPosition.z + 16.f);
        l.x = p->position.x;
        l.y = p->position.y;
        l.z = p->position.z + above;
        l.text = std::string_view(p->name, nameLength);
    }
    glDisable(GL_TEXTURE_2D);
    // GLUT draws each character as a bitmap of its own, a slow path on a software GL: the names come from an
    // atlas of the same font in one draw, with the same pixels, and from GLUT where the atlas cannot stand in.
    if (!nameFont)
        nameFont = std::make_unique<GlutTextAtlas>(GlutBitmapFont::Fixed9x15);
    if (!nameFont->drawLabels(labels.data(), labels.size()))
        for (const GlutTextAtlas::Label& l : labels) {
            glColor4fv(l.colour);
            glRasterPos3f(l.x, l.y, l.z);
            for (unsigned char c : l.text)
                glutBitmapCharacter(GLUT_BITMAP_9_BY_15, c);
        }
    glEnable(GL_TEXTURE_2D);
}

void Engine::playFootsteps(uint32_t now)
{
    if (!players)
        return;
    for (const auto& p : players->items) {
        if (!p || !p->walking)
            continue;
        double period = p->stepInterval;
        if (p->isLocal) {
            const double sprint = p->sprinting ? 1 + 0.75 * p->sprintEnergy : 1;
            const double speed = p->weaponModel.vitesse * sprint;
            period = speed > 0 ? 1200 / speed : 1e9; // a weapon without speed never steps
        }
        if (!(static_cast<double>(now - p->lastStepTime) > period))
            continue;
        const int r = std::clamp(std::rand() % 3, 0, 2);
        p->leftFoot = !p->leftFoot;
        const Vec3f side = p->forwardVector() * 17.f;
        const Vec3f at = p->position - Vec3f(0, 0, 30) + (p->leftFoot ? side : -side);
        playSoundAt(30 + r, at.x, at.y, at.z);
        p->lastStepTime = now;
    }
}
