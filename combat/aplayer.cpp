// The player object's own operations: construction and hit cube, outfit and weapon selection, reload
// start, death sequence, facing, smoke; and the player list.
#include "combat/aplayer.h"

#include "combat/particles.h"
#include "core/math_util.h"
#include "core/outfit_list.h"
#include "core/sn_sound.h"
#include "world/collision_hull.h"
#include "world/phys_env.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace {

constexpr float kHalfCube = 70.f;

bool finite3(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

} // namespace

bool isFinite(const PlayerSnapshot& s)
{
    // The pitch is a double that lands in the model's float: beyond float range it is as unusable as NaN.
    return finite3(s.position) && finite3(s.angles) && std::isfinite(s.pitch) &&
           std::fabs(s.pitch) <= double(std::numeric_limits<float>::max());
}

Aplayer::Aplayer(WorldMap*) { buildHitCube(); }

Aplayer::~Aplayer() = default;

void Aplayer::buildHitCube()
{
    const float h = kHalfCube;
    // Each face as four corners; the order is fixed below so that the normal points out of the cube.
    const Vec3d c[8] = {{-h, -h, -h}, {h, -h, -h}, {h, h, -h}, {-h, h, -h},
                        {-h, -h, h},  {h, -h, h},  {h, h, h},  {-h, h, h}};
    const int faces[6][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 5, 4}, {3, 2, 6, 7}, {0, 3, 7, 4}, {1, 2, 6, 5}};
    hitCube.clear();
    for (const auto& f : faces) {
        std::vector<Vec3d> face = {c[f[0]], c[f[1]], c[f[2]], c[f[3]]};
        Vec3d n = polygonNormal(face);
        const Vec3d centre((face[0].x + face[2].x) / 2, (face[0].y + face[2].y) / 2, (face[0].z + face[2].z) / 2);
        if (n.dot(centre) < 0) {
            std::swap(face[1], face[3]);
            n = polygonNormal(face);
        }
        face.push_back(n);
        hitCube.push_back(std::move(face));
    }
}

void Aplayer::selectSkin(const std::vector<std::unique_ptr<Model_MDL>>& outfits, int n, int count)
{
    // Outfit numbers come from config.ini and from peers: a negative one must not index before the array,
    // nor a count larger than the models held past its end.
    if (n < 0 || n >= count || size_t(n) >= outfits.size() || !outfits[size_t(n)])
        n = 0;
    skin = n;
    if (size_t(n) < outfits.size() && outfits[size_t(n)])
        skinModel = *outfits[size_t(n)];
    skinModel.kind = 0;
    for (Model_MDL* m : {&skinModel, &weaponModel, &viewModel})
        m->layerFrame[0] = m->layerFrame[1] = 0;
    team = isTeam1Skin(n) ? 0 : 1;
}

void Aplayer::selectWeapon(const std::vector<std::unique_ptr<Model_MDL>>& models, int n, int count)
{
    const auto held = [&](int i) -> Model_MDL* {
        return i >= 0 && i < count && size_t(count + i) < models.size() ? models[size_t(i)].get() : nullptr;
    };
    // Only a weapon actually held has a magazine to save: a player that never held one would otherwise
    // write its empty copy's zero rounds over weapon 0's.
    if (Model_MDL* shared = held(weapon); shared && weaponModel.loaded()) {
        shared->zoomLevel = weaponModel.zoomLevel;
        shared->ammo = weaponModel.ammo;
    }
    if (!held(n) || !models[size_t(count + n)])
        n = 0;
    weapon = n;
    Model_MDL* ext = held(n);
    if (!ext || !models[size_t(count + n)])
        return;
    weaponModel = *ext;
    weaponModel.kind = 1;
    viewModel = *models[size_t(count + n)];
}

void Aplayer::setSound(snSound* sound, int kind)
{
    if (kind == 0)
        reloadSound = sound;
    else if (kind == 1)
        deathSound = sound;
    else if (kind == 2)
        spareSound = sound;
}

void Aplayer::playShotSound()
{
    if (!shotSound)
        return;
    if (isLocal)
        shotSound->play();
    else
        shotSound->playAt(position.x, position.y, position.z);
}

void Aplayer::playSound(snSound* sound)
{
    if (sound)
        sound->play();
}

void Aplayer::startReload()
{
    if (weaponModel.ammo >= weaponModel.tirs)
        return;
    skinModel.layerFrame[1] = 0;
    viewModel.layerFrame[1] = 0;
    actionPending = true;
    upperAction = "reload";
    viewSequence = viewModel.unsil ? "reload_unsil" : "reload";
    if (weaponModel.balles_par_tir > 1)
        viewSequence = "start_reload";
    playSound(reloadSound);
}

Vec3f Aplayer::forwardVector() const
{
    const double a = (-double(angles.y) - 90.0) * std::numbers::pi / 180.0;
    return Vec3f(float(std::cos(a)), float(std::sin(a)), 0.f);
}

const char* Aplayer::deathSequenceForDraw(int draw)
{
    static const char* const kDeaths[9] = {"death1",  "death2", "death3", "head",   "gutshot",
                                           "left",    "back",   "right",  "forward"};
    const float r = randomFloatFromDraw(0.f, 8.f, draw < 0 ? 0 : draw > 32767 ? 32767 : draw);
    int i = int(r);
    return kDeaths[i < 0 ? 0 : i > 8 ? 8 : i];
}

const char* Aplayer::randomDeathSequence()
{
    return deathSequenceForDraw((randomSource ? randomSource() : std::rand()) & 0x7fff);
}

bool Aplayer::segmentHitsBox(const Vec3f& origin, const Vec3f& dir) const
{
    const Vec3d s(double(origin.x) - position.x, double(origin.y) - position.y, double(origin.z) - position.z);
    const Vec3d d(dir.x * 15000.0, dir.y * 15000.0, dir.z * 15000.0);
    for (const auto& face : hitCube) {
        double t;
        Vec3d normal;
        if (segmentHitsPolygon(face.data(), face.size(), s, d, t, normal))
            return true;
    }
    return false;
}

void Aplayer::emitSmoke()
{
    if (particles)
        particles->add(new pSystemSmoke_t, position, true, Vec3f());
}

void Aplayer::emitHitPuff()
{
    if (particles)
        particles->add(new pSystemSimple_t, position, true, Vec3f());
}

void PlayerList::resize(long n, std::unique_ptr<Aplayer> fill)
{
    if (n <= 0) {
        items.clear();
        return;
    }
    const size_t old = items.size();
    items.resize(size_t(n));
    if (size_t(n) > old)
        items[old] = std::move(fill);
}

std::unique_ptr<Aplayer> PlayerList::removeAt(size_t i)
{
    if (i >= items.size())
        return nullptr;
    std::unique_ptr<Aplayer> out = std::move(items[i]);
    items.erase(items.begin() + long(i));
    return out;
}
