// PeerContext: what the session handler keeps per player, handed back by the session with every later
// event about that player; its release is guarded by peerContextLock (taken after Engine::playerLock).
#pragma once

#include <cstdint>
#include <mutex>

class Engine;
namespace session {
struct SessionEvent;
}

struct PeerContext {
    int32_t refCount = 1;
    uint32_t dpnid = 0;
    char name[32] = {};   // at most 13 characters and a terminator
    bool created = false; // the player got its Aplayer and counted in Engine::playerCount
};

extern std::mutex peerContextLock;

// The session's event handler: player events and received records first, then Engine::onSessionEvent.
// Runs on the session's dispatch thread.
void directPlayMessageHandler(Engine& engine, session::SessionEvent& event);
