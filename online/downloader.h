// The HTTP downloader of maps and music: a state machine stepped once per frame that never holds a
// frame long: a non-blocking connect, a response header gathered across steps up to a cap, and each
// step reading what has arrived within a small time budget.
#pragma once

#include "online/download_state.h"
#include "platform/net/tcp_socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// The chat lines a failed download sends.
inline constexpr const char* kDownloadConnectFailed = "Connexion au serveur impossible !!!";
inline constexpr const char* kDownloadBadStatus = "download : URL invalide %s ";
inline constexpr const char* kDownloadNoLength =
    "URL invalide !!!\nAucune taille de fichier n'est sp\xE9"
    "cifi\xE9"
    "e dans la r\xE9ponse du serveur !";
inline constexpr const char* kDownloadBadReply = "URL invalide !!!\nR\xE9ponse du serveur incorrecte !";
inline constexpr const char* kDownloadNoFile = "Fichier local impossible \xE0 cr\xE9"
                                               "er !";

// The largest body a download server may announce: a map package or a music track is far below it, and a
// larger announcement is refused before anything is written.
inline constexpr int32_t kDownloadMaxBodyBytes = 128 << 20;

struct DownloadOptions {
    int connectTimeoutMs = 10000; // resolve and connect
    int idleTimeoutMs = 30000;    // no byte from the server for this long ends the download
    int stepBudgetUs = 1000;      // time one step may spend reading and writing
    std::size_t headerCap = 16384; // a response header longer than this is refused
    std::size_t blockSize = 32768;
    uint16_t defaultPort = 80;
    int32_t maxBodyBytes = kDownloadMaxBodyBytes; // a larger Content-Length is refused
};

// The first n characters of text, in a buffer owned by the function (one per thread) that grows to any
// piece; a negative n, or a text shorter than n, returns the buffer as it was.
const char* copyLeft(const char* text, int n);

// How a response header reads, as the downloader judges it.
struct DownloadHeader {
    enum Outcome { Ok, BadStatus, NoLength, BadReply } outcome = BadReply;
    int32_t length = 0;         // Ok: the announced body length
    std::size_t bodyStart = 0;  // Ok: offset of the first body byte in the block
};
// Reads the bytes received so far (complete: the connection has no more header to give, or the blank
// line is in them). Status bytes 9-11 must be "200"; "Content-Length: " is matched in this case with its
// value running to "\r\n"; the value must be a decimal number from 0 to 2^31-1; the header must end
// with a blank line.
DownloadHeader readDownloadHeader(std::string_view block);

// True for a download host the request line and Host header may carry: letters, digits, '.', '-',
// and an optional ":port"; at most 49 characters.
bool isSafeDownloadHost(std::string_view host);

class Downloader {
public:
    explicit Downloader(DownloadOptions options = {});
    ~Downloader();
    Downloader(const Downloader&) = delete;
    Downloader& operator=(const Downloader&) = delete;

    DownloadState state = DownloadState::Idle;
    DownloadKind kind = DownloadKind::MapInstaller;
    std::string host;       // "name" or "name:port"
    std::string remotePath; // one '/' goes between host and it
    std::string localPath;  // appears only once the whole body is in (written under partPath() until then)
    int32_t length = 0;
    int32_t received = 0;
    DownloadOptions options;

    // Starts a download; only from Idle (false otherwise, nothing changes).
    bool start(DownloadKind kind, const std::string& host, const std::string& remotePath, const std::string& localPath);

    // What a step leaves for its caller to do.
    struct Events {
        std::string chatLine; // a failure's line for the chat server (empty: none)
        bool completed = false; // Finish was stepped: the file is closed and whole
    };
    Events step();

    // The request text of the current download.
    std::string requestText() const;
    // received * 100 / length while receiving, 100 otherwise (and for a length of 0).
    int32_t percent() const;
    // Closes the file and the connection and removes an unfinished file (the state is left alone).
    void closeAll();
    // Where the body is written while it arrives: a hidden temporary beside localPath.
    std::string partPath() const;

private:
    enum class Phase { Start, Connecting, Header };
    void stepConnect(Events& ev);
    void stepReceive(Events& ev);
    void fail(Events& ev, std::string line);
    void acceptHeader(Events& ev, bool complete);
    void complete(Events& ev);

    Phase phase_ = Phase::Start;
    platform::net::TcpConnector connector_;
    platform::net::TcpConnection socket_;
    std::string header_;
    std::FILE* file_ = nullptr;
    std::unique_ptr<char[]> block_;
    std::chrono::steady_clock::time_point lastData_;
};
