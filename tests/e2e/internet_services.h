// The three outside services of an internet game, as local double programs on 127.0.0.1: the account
// service, the chat server and the download server, each started as a process of its own, with the logs a
// road test reads and the account service's control pages.
#pragma once

#include "support/wait_until.h"

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>
#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace internetroad {

// Moves this process (and every process it starts afterwards) into a network of its own whose loopback is
// up: the game sessions' well-known port and every double's port are then this test's alone, whatever
// else runs on the machine. Call before any thread starts. False when the system does not allow it (the
// test then shares the machine's loopback).
inline bool enterPrivateLoopback()
{
    if (::unshare(CLONE_NEWNET) != 0)
        return false;
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    ifreq r{};
    std::snprintf(r.ifr_name, sizeof r.ifr_name, "lo");
    bool up = ::ioctl(s, SIOCGIFFLAGS, &r) == 0;
    r.ifr_flags = short(r.ifr_flags | IFF_UP);
    up = up && ::ioctl(s, SIOCSIFFLAGS, &r) == 0;
    ::close(s);
    return up;
}

// A child process started from argv, stopped with SIGTERM (then SIGKILL) at scope end.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& output)
    {
        // Everything the child needs is made before the fork: the test may run threads.
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork failed");
        if (pid_ == 0) {
            if (out >= 0) {
                ::dup2(out, 1);
                ::dup2(out, 2);
            }
            ::execv(args[0], args.data());
            ::_exit(127);
        }
        if (out >= 0)
            ::close(out);
    }
    ChildProcess(ChildProcess&& o) noexcept : pid_(o.pid_) { o.pid_ = -1; }
    ChildProcess& operator=(ChildProcess&& o) noexcept
    {
        stop();
        pid_ = o.pid_;
        o.pid_ = -1;
        return *this;
    }
    ~ChildProcess() { stop(); }
    void stop()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

inline std::string readWhole(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> readLines(const std::filesystem::path& p)
{
    std::vector<std::string> lines;
    std::istringstream in(readWhole(p));
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Waits until the double has written its port file; 0 when it did not within the time (by default the
// deadline of a program's start: a loaded machine starts a program slowly, and a wait that succeeds returns
// at once).
inline int waitForPort(const std::filesystem::path& file, int timeoutMs = testsupport::kProgramStartMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    do {
        std::string text = readWhole(file);
        if (!text.empty())
            return std::atoi(text.c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

// What the account double knows of an account, a map and a track.
struct ServiceAccount {
    int id;
    std::string login, password, name;
    int trackId;
    std::string trackName;
};
struct ServiceMap {
    std::string name, mapper, bspMd5, wadMd5;
};
struct ServiceTrack {
    std::string name, comment;
    int id;
};

// The three double programs.
struct DoublePrograms {
    std::string account, chat, download;
};

class InternetServices {
public:
    // dir receives the port files and logs; files maps a requested path ("vantorelle/map150/duel.exe") to
    // the local file served. Maps and tracks are listed on the download double. A download of heldPath
    // stops a quarter of the way through until releaseDownload().
    InternetServices(const std::filesystem::path& dir, const DoublePrograms& programs,
                     const std::vector<ServiceAccount>& accounts, const std::vector<ServiceMap>& maps,
                     const std::vector<ServiceTrack>& tracks,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& files, const std::string& pace,
                     const std::string& heldPath = {})
        : dir_(dir)
    {
        std::vector<std::string> download = {programs.download,
                                             (dir / "download.port").string(), downloadLog().string(), "--pace", pace};
        for (const auto& [path, file] : files)
            if (path != heldPath)
                download.push_back(path + "=" + file.string());
        for (const auto& [path, file] : files)
            if (path == heldPath) {
                download.insert(download.end(), {"--hold-until", releaseFile().string(), path + "=" + file.string()});
            }
        download_ = ChildProcess(download, dir / "download.out");
        chat_ = ChildProcess({programs.chat, (dir / "chat.port").string(), chatLog().string()},
                             dir / "chat.out");
        downloadPort_ = waitForPort(dir / "download.port");
        chatPort_ = waitForPort(dir / "chat.port");
        if (downloadPort_ == 0 || chatPort_ == 0)
            throw std::runtime_error("the download or chat double did not start");
        std::vector<std::string> account = {programs.account,
                                            (dir / "account.port").string(), accountLog().string()};
        for (const ServiceAccount& a : accounts) {
            account.push_back("--account");
            account.push_back(std::to_string(a.id) + ":" + a.login + ":" + a.password + ":" + a.name + ":" +
                              std::to_string(a.trackId) + ":" + a.trackName);
        }
        for (const ServiceMap& m : maps) {
            account.push_back("--map");
            account.push_back(m.name + "|" + m.mapper + "|" + downloadHost() + "|" + m.bspMd5 + "|" + m.wadMd5);
        }
        for (const ServiceTrack& t : tracks) {
            account.push_back("--track");
            account.push_back(t.name + "|" + t.comment + "|" + downloadHost() + "|" + std::to_string(t.id));
        }
        account_ = ChildProcess(account, dir / "account.out");
        accountPort_ = waitForPort(dir / "account.port");
        if (accountPort_ == 0)
            throw std::runtime_error("the account double did not start");
    }

    std::string accountHost() const { return "127.0.0.1:" + std::to_string(accountPort_); }
    std::string chatHost() const { return "127.0.0.1:" + std::to_string(chatPort_); }
    std::string downloadHost() const { return "127.0.0.1:" + std::to_string(downloadPort_); }

    std::filesystem::path accountLog() const { return dir_ / "account.log"; }
    std::filesystem::path chatLog() const { return dir_ / "chat.log"; }
    std::filesystem::path downloadLog() const { return dir_ / "download.log"; }
    // Lets the held download go on.
    void releaseDownload() const { std::ofstream(releaseFile()).put('\n'); }

    // The account service's requests of one method, as "P=v&P=v -> reply" texts, in order.
    std::vector<std::string> requests(const std::string& method) const
    {
        std::vector<std::string> out;
        for (const std::string& line : readLines(accountLog()))
            if (line.rfind(method + " ", 0) == 0)
                out.push_back(line.substr(method.size() + 1));
        return out;
    }
    // The open games as "key playerId ip map" lines.
    std::vector<std::string> games() const
    {
        httplib::Client c("127.0.0.1", accountPort_);
        auto r = c.Get("/control/games");
        std::vector<std::string> out;
        if (!r)
            return out;
        std::istringstream in(r->body);
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }
    bool setGameAddress(int playerId, const std::string& address) const
    {
        httplib::Client c("127.0.0.1", accountPort_);
        auto r = c.Get("/control/address?player=" + std::to_string(playerId) + "&ip=" + address);
        return r && r->status == 200;
    }

private:
    std::filesystem::path releaseFile() const { return dir_ / "download.release"; }

    std::filesystem::path dir_;
    ChildProcess download_, chat_, account_;
    int downloadPort_ = 0, chatPort_ = 0, accountPort_ = 0;
};

} // namespace internetroad
