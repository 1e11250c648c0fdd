// An X server of its own (Xvfb) for one game window or one GUI test, so that the pointer, the keyboard focus and
// the keyboard map of one never reach another, and none waits on another's drawing. Stopped with its owner.
#pragma once

#include <string>
#include <vector>
#include <sys/types.h>

namespace road {

class VirtualDisplay {
public:
    VirtualDisplay() = default;
    ~VirtualDisplay() { stop(); }
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // Starts Xvfb with a screen of width x height (and any further server options) and waits (at most
    // `seconds`) until it takes clients.
    bool start(int width, int height, double seconds, std::string& error,
               const std::vector<std::string>& serverOptions = {});
    void stop();
    // ":N", empty before start.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

// Sends SIGTERM, waits up to `seconds`, then SIGKILL and reaps; pid becomes -1.
void stopProcess(pid_t& pid, double seconds);

} // namespace road
