// The download server double as a program for the road tests: serves the given files by path, paced so a
// transfer lasts long enough to be seen, and logs each request's first line. Usage:
//   vtdownloaddouble PORT_FILE LOG_FILE [--pace BYTES:MS] [--hold-until RELEASE_FILE] [PATH=FILE]...
// where PATH is what the game asks for ("vantorelle/map150/duel.exe") and FILE the local file served. The
// files named after --hold-until are held a quarter of the way through (a byte a second still goes out) until
// RELEASE_FILE exists.
#include "support/double_main/double_main.h"
#include "support/download_server/download_server_double.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s PORT_FILE LOG_FILE [--pace BYTES:MS] [--hold-until RELEASE_FILE] [PATH=FILE]...\n", argv[0]);
        return 2;
    }
    doublemain::blockStopSignals();
    doublemain::LineLog log(argv[2]);
    DownloadServerDouble server;
    if (server.port() == 0)
        return 1;
    DownloadReply pacing;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hold-until" && i + 1 < argc) {
            const std::string release = argv[++i];
            pacing.released = [release] {
                std::error_code ec;
                return std::filesystem::exists(release, ec);
            };
            continue;
        }
        if (arg == "--pace" && i + 1 < argc) {
            const std::string value = argv[++i];
            const std::size_t colon = value.find(':');
            pacing.pieces = {std::size_t(std::strtoul(value.c_str(), nullptr, 10))};
            pacing.pauseMs = colon == std::string::npos ? 0 : std::atoi(value.c_str() + colon + 1);
            continue;
        }
        const std::size_t eq = arg.find('=');
        std::ifstream in(eq == std::string::npos ? std::string() : arg.substr(eq + 1), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "%s: cannot read %s\n", argv[0], arg.c_str());
            return 2;
        }
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        DownloadReply reply = pacing;
        if (reply.released)
            reply.holdAt = body.size() / 4;
        server.setFile(arg.substr(0, eq), std::move(body), std::move(reply));
    }
    if (!doublemain::writePortFile(argv[1], server.port()))
        return 1;
    // The double records requests as it serves them; the log follows them from here.
    std::atomic<bool> done{false};
    std::thread watcher([&] {
        std::size_t logged = 0;
        while (!done.load()) {
            std::vector<std::string> seen = server.requests();
            for (; logged < seen.size(); ++logged)
                log.line(seen[logged].substr(0, seen[logged].find("\r\n")));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    doublemain::waitForStop();
    done.store(true);
    watcher.join();
    return 0;
}
