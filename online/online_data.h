// OnlineData: the online services' share of Engine's fields (peer session, search, downloads, chat,
// account service); data only.
#pragma once

#include "online/download_state.h"
#include "platform/net/host_address.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace session {
class PeerSession;
struct Guid;
}
struct SessionList;
struct PlayerProfile;
struct ServerList;
struct DownloadList;
class WebClient;
struct LoginRequest;
class SessionSnapshotBox;
class GameEventQueue;
class ChatConnection;
class ChatConnectAttempt;
class Downloader;
class MapInstallJob;

struct OnlineData {
    // The peer-session object main created (not owned), and the identifiers sessions are hosted under.
    session::PeerSession* dpPeer = nullptr;
    std::unique_ptr<session::Guid> applicationGuid;
    char mapDigest[200] = {};
    bool chatEnabled = true;
    char downloadLocalPath[100] = {};
    char downloadRemotePath[100] = {};
    int32_t downloadLength = 0;
    int32_t downloadReceived = 0;
    int32_t localPlayerId = 0; // set when the frame applies the local player's join
    int32_t playerCount = 0;   // players with an Aplayer
    char downloadHost[50] = {};
    bool nightMode = false;
    bool listenMode = false;
    int32_t savedSkin = 0;
    std::atomic<bool> privateGame{false}; // written by the search answers, read by the menu
    std::mutex sessionLock; // the session list's, shared with the dispatch thread's search answers
    int32_t hosting = 0; // isHost: set by hosting, joining and the host migration
    int32_t sessionTimeout = 0;
    int32_t kicked = 0; // set by a kick record or the chat server's kick
    std::unique_ptr<SessionList> sessionList; // under sessionLock
    std::atomic<uint32_t> enumHandle{0};      // the running search; 0 when none (its end comes on the dispatch thread)
    uint32_t connectHandle = 0;
    std::string searchHost;                   // the host the search asks, "host[:port]"
    // A search of a host typed as a name waits here while the name is looked up off the frame; the frame
    // starts it once the name is found (Engine::stepSessionSearch). Null when no lookup waits.
    std::shared_ptr<platform::net::HostLookup> searchLookup;
    std::string searchLookupPort;             // ":port" as typed after the name, empty when none was
    // The name service the search's lookups ask; empty: the system's.
    platform::net::NameResolver nameResolver;
    std::shared_ptr<PlayerProfile> profile;
    std::shared_ptr<ServerList> serverList;
    std::shared_ptr<DownloadList> mapList;
    std::shared_ptr<DownloadList> musicList;
    int32_t currentTrack = 0;
    char macText[100] = {};
    int32_t serverKey = 0;
    int32_t gameId = 0;
    char mapWadMd5[100] = {};

    // Chat client. chatSocket is null before the first connect and keeps a failed or dropped connection
    // afterwards, so the menu (which connects only while it is null) never retries. Pushes read by the
    // receive thread wait in the connection until the frame applies them on the main thread.
    std::unique_ptr<ChatConnection> chatSocket;
    // The connect after the login while it goes on; the frame steps it and then moves its connection into
    // chatSocket. A chat server that does not answer ends it after chatConnectTimeoutMs.
    std::unique_ptr<ChatConnectAttempt> chatConnect;
    int chatConnectTimeoutMs = 5000;

    // Downloader: callers fill host, paths and kind and set Connect, only from Idle; downloadStep (each
    // frame) drives the transfer held in `downloader`.
    DownloadState downloadState = DownloadState::Idle;
    DownloadKind downloadKind = DownloadKind::MapInstaller;
    std::unique_ptr<Downloader> downloader;
    // The install of a completed map package, on its own thread; downloadStep collects its result.
    std::shared_ptr<MapInstallJob> mapInstall;

    // What the host's connect reply reads of the main thread's state, published by the main thread
    // (online/session_threads.h).
    std::unique_ptr<SessionSnapshotBox> sessionSnapshot;
    // The session's game events, queued by its dispatch thread and applied at the start of each frame.
    std::unique_ptr<GameEventQueue> gameEvents;

    // Declared last of all the online fields, and Engine derives from this struct last, so it is destroyed
    // first: its threads end before the fields they write.
    std::shared_ptr<WebClient> web;
    // The login request while its thread runs or until the frame has taken its result over (ui/menu/).
    std::shared_ptr<LoginRequest> loginRequest;
};
