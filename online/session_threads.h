// Where the session's dispatch thread meets the game: the threads' rule, the snapshot the host's connect
// reply answers from, and the handler the session calls.
//
// The threads' rule. The frame (main thread) owns the game's state. The session's dispatch thread only
// decodes, checks and queues: players made and gone, host changes, game records and the connect's result go
// into Engine::gameEvents, which Engine::frame drains at its start, calling the receivers there; so a record
// takes effect at the next frame. The dispatch thread itself reads only the SessionSnapshot (the host's
// connect reply) and the session list under Engine::sessionLock (search answers). Request threads (account
// service, chat, download) hand their results to the frame as Engine::frameTasks; nothing on the frame or
// the dispatch thread waits for the network.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

class Engine;
namespace session {
struct SessionEvent;
}

// What the host's connect reply needs of the main thread's state, copied by the main thread.
struct SessionSnapshot {
    std::string mapName, downloadHost;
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

// The session's event handler: player events and received records are queued for the frame, then
// Engine::onSessionEvent. Runs on the session's dispatch thread.
void directPlayMessageHandler(Engine& engine, session::SessionEvent& event);
