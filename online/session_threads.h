// Where the session's dispatch thread meets the game: the threads' rule, the snapshot the host's connect
// reply answers from, and the handler the session calls.
//
// The threads' rule. The frame (main thread) owns the game's state, and every receiver of the session runs
// on it. The session's dispatch thread only decodes, checks and queues: players made and gone, host changes,
// game records and the connect's result go into Engine::gameEvents, which the frame drains at its start
// (Engine::applyHandedOverWork), calling the receivers there; so a record takes effect at the next frame, and a
// receiver changes the game directly. Of the game, the dispatch thread reads only the SessionSnapshot (the
// host's connect reply) and writes only the search's state (the session list under Engine::sessionLock, and
// the atomics privateGame and enumHandle).
// Code that runs on another thread hands its result to the frame: a web-client request as an Engine::frameTasks
// task or through the request a menu screen polls, the chat server's pushes through the chat connection's
// queue, a map install through its job; nothing on the frame or the dispatch thread waits for the network.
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
