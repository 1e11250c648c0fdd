// What the doubles' standalone programs share: the port announced in a file, a line log that a test
// reads while they run, and running until SIGTERM or SIGINT.
#pragma once

#include <csignal>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <pthread.h>

namespace doublemain {

// Blocks SIGTERM and SIGINT in every thread started after it, so that waitForStop() receives them.
inline void blockStopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

inline void waitForStop()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    int sig = 0;
    sigwait(&set, &sig);
}

// Written to a temporary name and renamed, so a reader never sees a partial port.
inline bool writePortFile(const std::string& path, int port)
{
    const std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp);
        out << port << "\n";
        if (!out)
            return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// One line per event, flushed at once so a test polling the file sees it.
class LineLog {
public:
    explicit LineLog(const std::string& path) : out_(path, std::ios::app) {}
    void line(const std::string& text)
    {
        std::lock_guard<std::mutex> g(lock_);
        out_ << text << "\n";
        out_.flush();
    }

private:
    std::mutex lock_;
    std::ofstream out_;
};

} // namespace doublemain
