// Engine::loadMap: the map chosen in the menu (or named by a peer) becomes the world.
#include "core/engine.h"

#include "core/exceptions.h"
#include "platform/core/data_path.h"
#include "ui/cchat.h"
#include "world/world.h"

void Engine::loadMap(const std::string& name)
{
    // The name may come from a peer or the server list: it names a map, never a path.
    if (!platform::isSafeResourceName(name))
        throw basic_exception::format("load map: refused map name %.64s", name.c_str());
    if (messagePanel)
        messagePanel->add("load map", 2);
    world::loadMap(name, multitextureAvailable);
    Cchat* panel = messagePanel.get();
    world::reportTo(panel ? std::function<void(const char*, int)>([panel](const char* text, int colour) { panel->add(text, colour); })
                          : nullptr);
    roundState = 0;
    roundTimer = 0;
    roundStart = 0;
    roundAfterCapture = false;
    placeFlags();
    scoreTerro = 0;
    scoreGign = 0;
}
