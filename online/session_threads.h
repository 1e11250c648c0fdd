// Where the session's dispatch thread meets the game: the threads' rule, the snapshot the host's connect
// reply answers from, and the handler the session calls.
//
// The threads' rule. The frame (main thread) owns the game's state, the profile and the settings included.
// Another thread writes only a result of its own, which the frame takes over, with one exception below:
// - The session's dispatch thread queues joins, leaves, host changes, the received records (their bytes as
//   they came, within each sender's budget) and the connect's result in Engine::gameEvents; the frame drains
//   the queue at its start (Engine::applyHandedOverWork), decodes and checks each record there and calls its
//   receiver, so a record takes effect at the next frame and a receiver changes the game directly. The
//   dispatch thread itself decodes only the host's connect reply, answers a connect from the SessionSnapshot
//   the frame publishes, keeps the per-player contexts the session hands back, and writes the search's
//   state, all under Engine::sessionLock: the session list and privateGame from an answer of the running
//   search, and, at a search's end, the list emptied and enumHandle set to 0 when the handle that ended is
//   still enumHandle (compared under the lock, where the frame starts a search and sets enumHandle).
// - A web-client request thread writes its own request object: a menu screen's MenuRequest, which the screen
//   polls; the login's LoginRequest and then WebClient::loginThreadState, which the login screen copies into
//   the profile, config.chatServer and loginResult once it sees 2; the game's registration posts its answers
//   as an Engine::frameTasks task. The departure, tournament and track reports write nothing of the game.
// - The exception: the grade and death report threads write the profile's grade fields and flags
//   (PlayerProfile::setGrade) under PlayerProfile::gradeLock, and the frame reads them only under it
//   (takeGradeState, gradeSnapshot).
//   No request thread reads the profile's id and password: the thread that starts a request hands it a copy
//   of them. Only the login screens change them, Login by reading player.ini once each time it is entered,
//   unless the file failed to take the form's account or to be deleted (PlayerProfile::fileLeftBehind): the
//   account in memory then stays for the run.
// - No name is looked up on the frame, on the dispatch thread or with a lock held: the account service's on
//   its request threads; the chat connect's, a download's (ChatConnectAttempt and Downloader, stepped by the
//   frame) and a search's of a host typed as a name on resolver threads of their own
//   (platform::net::HostLookup), each writing only its own result. The frame polls the search's at its start
//   and then starts the search (Engine::stepSessionSearch).
// - The chat connection's receive thread fills its queue of pushes, which the frame applies. A map install's
//   worker writes the map files and its job's result, which the frame polls. The music's streaming thread
//   reads its decoder and posts the track's end as a user message.
// Nothing on the frame or the dispatch thread waits for the network.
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
