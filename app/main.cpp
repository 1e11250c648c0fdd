// Program entry: process-wide objects in a fixed order, the Engine and its window, the main loop, and an
// orderly shutdown whatever stopped the game.
#include "core/config_settings.h"
#include "core/engine.h"
#include "core/exceptions.h"
#include "core/frame_timer.h"
#include "core/main_loop.h"
#include "core/math_globals.h"
#include "platform/audio/sound_device.h"
#include "platform/core/com_error.h"
#include "platform/core/data_path.h"
#include "platform/session/peer_session.h"
#include "platform/core/error_sink.h"
#include "platform/core/prefault.h"
#include "platform/core/replace_file.h"
#include "platform/window/fatal_window.h"
#include "online/adapter_mac.h"
#include "ui/cchat.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// What the Windows build had built by static initialisers, made explicit and in their order.
void initGlobals()
{
    initMathGlobals();                     // view matrices and unit axes
    g_glInfo.extensions.clear();           // filled once the window's context exists
    // Saves of older versions left a mkstemp-named copy (with the password) after each crash mid-save.
    for (const char* file : {"data/player.ini", "data/config.ini"})
        removeStaleTemporaries(file);
    std::string correction, unreadable;    // defaults first, then the file's values
    g_settings.load("data/config.ini", &correction, &unreadable);
    if (!unreadable.empty())
        platform::messageBox("VANTORELLE", unreadable);
    if (!correction.empty())
        platform::messageBox("VANTORELLE", "data/config.ini : " + correction);
}

// The session's listening port: the first free one from 2302 on (a few ports, so that several windows on
// one machine each host or take over a game where a search by address alone finds it), or VT_SESSION_PORT's
// (0: any free port), so that the road tests never depend on who took the usual ports first. A range
// "first-last" there moves the whole range: the first free port of it, and a search by address alone asks
// all of it.
session::Options sessionOptions()
{
    session::Options options;
    const char* text = std::getenv("VT_SESSION_PORT");
    if (!text || !*text)
        return options;
    const std::string value = text;
    const size_t dash = value.find('-');
    const std::string first = value.substr(0, dash), last = dash == std::string::npos ? first : value.substr(dash + 1);
    auto number = [](const std::string& t) -> long {
        if (t.empty() || t.size() > 5 || t.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        const long n = std::strtol(t.c_str(), nullptr, 10);
        return n <= 65535 ? n : -1;
    };
    const long from = number(first), to = number(last);
    if (from < 0 || to < from)
        return options;
    options.port = uint16_t(from);
    options.portRange = uint16_t(to - from + 1);
    if (dash != std::string::npos && from > 0) {
        options.defaultPort = uint16_t(from);
        options.defaultPortRange = options.portRange;
    }
    return options;
}

// Sessions are hosted and found under this application identifier.
constexpr const char* kApplicationGuid = "{69FB063E-7655-220B-0115-276C968EA977}";

// On the terminal at once; shown in a window of its own by leaveWith, once the game's window is gone.
struct FatalError {
    std::string caption, text;
};

FatalError reportFatal(const char* what)
{
    FatalError e{"VANTORELLE", std::string("erreur fatale : ") + what};
    platform::messageBox(e.caption, e.text);
    return e;
}

// A player who started the game from a menu has no terminal: the reason is shown until read.
int leaveWith(const FatalError& e)
{
    platform::showFatalErrorWindow(e.caption, e.text);
    return 1;
}

// The window's parameters come from data/config.ini: a failure names the file and the values, so the
// player knows what to change.
void createGameWindow(Engine& engine)
{
    const ConfigSettings& s = g_settings;
    try {
        engine.create(s.width, s.height, s.colourDepth, s.refreshRate, s.fullscreen);
    } catch (const basic_exception& e) {
        char where[160];
        std::snprintf(where, sizeof where, " (data/config.ini [display] %d x %d, %d bits, %d Hz%s)", s.width, s.height,
                      s.colourDepth, s.refreshRate, s.fullscreen ? ", plein écran" : "");
        throw basic_exception(e.kind(), (std::string(e.what()) + where).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    keepFreedMemoryMapped(); // map loads reuse the pages of the previous one
    // The game opens data/ relative to the working folder; started from elsewhere, it moves beside itself.
    std::string lookedAt;
    if (!platform::enterDataFolder(argc > 0 ? argv[0] : "vantorelle", lookedAt)) {
        return leaveWith(reportFatal(("dossier de données introuvable (cherché : " + lookedAt +
                                      "). Lancez le jeu depuis le dossier qui contient data/, ou placez data/ "
                                      "à côté du programme.").c_str()));
    }
    if (!std::getenv("DISPLAY")) {
        reportFatal("aucun affichage (DISPLAY n'est pas défini)");
        return 1;
    }
    // Without a sound device the game is silent, with one line saying so.
    platform::chooseSoundOutput();
    // GLUT draws the small bitmap texts; freeglut insists on being initialised before its first use.
    glutInit(&argc, argv);
    initGlobals();

    int exitCode = 0;
    FatalError fatal;
    Engine* engine = nullptr;
    // The peer session outlives the Engine object but is closed before the Engine is released.
    std::unique_ptr<session::PeerSession> peer;
    try {
        peer = std::make_unique<session::PeerSession>(sessionOptions());
        engine = new Engine();
        g_engine = engine;
        engine->dpPeer = peer.get();
        engine->applicationGuid = std::make_unique<session::Guid>(*session::Guid::parse(kApplicationGuid));
        // The player-information request carries it; the game runs without it.
        getAdapterMac(0, engine->macText);

        createGameWindow(*engine);
        if (engine->config.debug && engine->messagePanel)
            engine->messagePanel->add("Mode debug ZephChat OFF", 2);
        engine->onModeSwitch();
        engine->fps.update();

        runMainLoop(&engine->state, [engine] { return engine->pumpOneMessage(); }, [engine] { engine->frame(); });
    } catch (const platform::ComError& e) {
        // The closing line names what actually failed, not always the XML library.
        fatal = {"erreur COM", e.text() + "\n\n" + (e.source.empty() ? std::string("objet systeme") : e.source) + " indisponible"};
        platform::messageBox(fatal.caption, fatal.text);
        exitCode = 1;
    } catch (const basic_exception& e) {
        fatal = reportFatal(e.what());
        exitCode = 1;
    } catch (const std::exception& e) {
        fatal = reportFatal(e.what());
        exitCode = 1;
    } catch (int hr) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "code %08x", unsigned(hr));
        fatal = reportFatal(buf);
        exitCode = 1;
    }

    // Shutdown: the session goes first so no handler can reach a released Engine, then the Engine.
    if (engine) {
        engine->closeSession();
        engine->release();
        delete engine;
        g_engine = nullptr;
    }
    peer.reset();
    if (exitCode != 0)
        return leaveWith(fatal);
    return exitCode;
}
