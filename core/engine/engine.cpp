// Engine construction, two-step teardown and the small hooks.
#include "core/engine.h"

#include "combat/aflag.h"
#include "combat/aplayer.h"
#include "combat/energy_meter.h"
#include "combat/game_rules.h"
#include "combat/mark_manager.h"
#include "combat/grenades.h"
#include "combat/model_mdl.h"
#include "combat/particles.h"
#include "core/cmp3.h"
#include "core/gl_texture.h"
#include "core/md5.h"
#include "core/sn_sound.h"
#include "core/sound_slots.h"
#include "core/text_renderer.h"
#include "core/tga_texture.h"
#include "online/chat_client.h"
#include "online/downloader.h"
#include "online/game_events.h"
#include "online/session_list.h"
#include "online/session_threads.h"
#include "platform/core/clock.h"
#include "platform/core/replace_file.h"
#include "platform/session/peer_session.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/error_lines.h"
#include "ui/crosshair_set.h"
#include "ui/hud.h"
#include "ui/promotion_banner.h"
#include "ui/input_box.h"
#include "ui/glut_text_atlas.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/score_board.h"
#include "ui/text_label.h"
#include "world/phys_env.h"
#include "world/world.h"

#include <cerrno>
#include <SFML/OpenGL.hpp>


Engine* g_engine = nullptr;

Engine::Engine()
{
    // The fields live in the subsystems' data structs (bases), so they are set here, not in a mem-initializer.
    config = ConfigSettings("data/config.ini");
    sounds = std::make_unique<snSound[]>(kSoundSlotCount);
    fallbackSound = std::make_unique<sf::SoundBuffer>();
    suicideClock = std::make_unique<SuicideClock>();
    mapHasher = std::make_unique<MD5Hasher>();
    promotionBanner = std::make_unique<PromotionBanner>();
    for (int i = 0; i < 14; ++i)
        allowedSkins.push_back(i);
    weaponLevel = 1;
    onGround = true;
    stepped = false;
    presenceTime = platform::clockMs() + 5000;
    localPlayer = 0;
    viewCamera.updateView();
    aimCamera.updateView();
    moveCamera.updateView();
    // A missing error sound only leaves failing slots silent.
    loadSoundBuffer(*fallbackSound, "data/sound/error.wav");
    createOnlineServices();
    players = std::make_unique<PlayerList>();
    for (auto& flag : flags)
        flag = std::make_unique<AFlag>();
    sessionList = std::make_unique<SessionList>();
    frameTimer = std::make_unique<FrameTimer>(config.fpsLimit);
}

void Engine::release()
{
    // The account-service threads write into the profile and the Engine: they end before anything goes.
    releaseOnlineServices();
    chatConnect.reset();
    // Shut down before the join: a plain close does not wake the receive thread.
    if (chatSocket)
        chatSocket->close();
    if (downloader)
        downloader->closeAll();
    grenades.reset(); // before the particle manager its explosions go to
    particles.reset();
    viewParticles.reset();
    if (particleTexMan) {
        texMan_t::freeAll();
        particleTexMan.reset();
    }
    markTexMan.reset();
    decals.reset();
    music.reset();
    // The map's textures and lists go while the window's GL context still exists.
    world::releaseGpu();
    vehicleImage.reset(); // its destructor deletes the GL texture
    vehicleTexture = 0;
    for (auto& f : fonts)
        f.reset();
    releaseOverlays();
    messagePanel.reset();
    infoPanel.reset();
    killFeed.reset();
}

Engine::~Engine()
{
    // Its copy of the account-service client must not outlive the fields the client's threads write.
    sessionSnapshot.reset();
    frameTimer.reset();
}

void Engine::onResize()
{
    world::setViewport(width, height);
    windowCenterX = int32_t(float(width) / 2.f);
    windowCenterY = int32_t(float(height) / 2.f);
}

void Engine::onUserMessage()
{
    if (music)
        music->handleEvents();
}

void Engine::centerCursor() { placeCursor(windowCenterX, windowCenterY); }

void Engine::saveConfig(const char* doneLine)
{
    const bool saved = config.save();
    const int why = errno;
    if (!messagePanel)
        return;
    if (saved) {
        messagePanel->add(doneLine, 2);
        return;
    }
    // The settings tool's words, without accents like every line of the game's panels.
    messagePanel->add(saveFailureLine("data/config.ini", why), 1);
    messagePanel->add("Le fichier n'a pas ete modifie.", 1);
}
