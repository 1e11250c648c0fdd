// Where the session's dispatch thread meets the game: the threads' rule, the snapshot the main thread
// publishes for the handlers, and the handler the session calls.
//
// The threads' rule. The session delivers every event on its own dispatch thread; the frame runs on the main
// thread. A handler (everything reached from directPlayMessageHandler) may touch only:
//   - Engine's atomics: state, menuMode, hosting, kicked, playerCount, localPlayerId, privateGame,
//     enumHandle, connectHandle;
//   - what Engine::playerLock guards (players and the player list, read and changed by the rules' receivers)
//     and what Engine::sessionLock guards (the session list);
//   - sinks with a lock of their own: the message panels (Cchat::add), the HUD's damage markers
//     (Hud::addDamageMarker), the reported error lines;
//   - the pointers set before the session starts and left alone until it is closed (dpPeer, players, the
//     panels, hud), read only;
//   - the SessionSnapshot the main thread published (read through SessionSnapshotBox::read, never written);
//   - mapName and downloadHost, written by the connect reply before the state leaves JoinConnecting: the main
//     thread leaves them alone while it sees that state.
// Everything else reaches the main thread as a task posted to Engine::frameTasks, which the frame runs at its
// start: HUD pulses, plain Engine fields (serverKey, gameId, ...), widgets, sound, GL.
// The main thread publishes the snapshot at the start of each frame and before it hosts or joins, so the
// handlers see what the menu set.
// Locks: Engine::playerLock, then peerContextLock; Engine::sessionLock and the player lock are never held
// together; the snapshot's lock is taken last (nothing else is locked while it is held). No network request
// (account service, chat, download) is made while any of these is held: a handler makes its account-service
// requests after releasing them, on the dispatch thread, never on the frame. Engine::onPlayerJoined runs
// under the player lock and so makes none: the handler registers the game once the lock is released.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class Engine;
class WebClient;
struct PlayerProfile;
namespace session {
struct SessionEvent;
}

// What the handlers need of the main thread's state, copied by the main thread.
struct SessionSnapshot {
    // Game registration with the account service: a logged-in profile outside LAN mode with a client.
    bool registers = false;
    std::shared_ptr<WebClient> web;
    std::shared_ptr<const PlayerProfile> profile;
    std::string mapName, mapWadMd5, downloadHost, weaponMask;
    std::string rules;        // the game-creation form's rules box
    bool joinPassword = false; // the join password box is filled (a migrated host registers as private)
    bool privateGame = false;  // the hosted game asks a password
    uint16_t modeBits = 0;     // capture the flag 1, team 2, sniper 4
    int32_t maxPlayers = 0;
    int32_t serverKey = 0;
    bool thirdPerson = false, fallingDamage = false, antiLag = false;
    // An operator is never kicked.
    bool operatorMode = false;
    // A failed connect goes back to the LAN menu or the server list.
    bool lanMode = false;
    // The hit receiver's reads: capture the flag's warm-up (no hit hurts) and this machine's join result on
    // the account service (the death report names it).
    bool ctfWarmUp = false;
    int32_t gameId = 0;
};

// The published snapshot under its own lock.
class SessionSnapshotBox {
public:
    void publish(SessionSnapshot snapshot);
    SessionSnapshot read() const;

private:
    mutable std::mutex lock_;
    SessionSnapshot value_;
};

// The session's event handler: player events and received records first, then Engine::onSessionEvent.
// Runs on the session's dispatch thread.
void directPlayMessageHandler(Engine& engine, session::SessionEvent& event);
