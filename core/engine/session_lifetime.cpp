// The peer session's place in the Engine's lifetime: it is closed, with its threads joined, first.
#include "core/engine.h"

#include "platform/session/peer_session.h"

void Engine::closeSession()
{
    if (dpPeer)
        dpPeer->close();
}
