// Starting and stopping private X servers (the road tests' windows, each GUI test).
#include "support/road/virtual_display.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <sys/prctl.h>
#include <unistd.h>

namespace road {

void stopProcess(pid_t& pid, double seconds)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid = -1;
}

bool VirtualDisplay::start(int width, int height, double seconds, std::string& error,
                           const std::vector<std::string>& serverOptions)
{
    int fds[2];
    if (pipe(fds) != 0) {
        error = "pipe";
        return false;
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const std::string fd = std::to_string(fds[1]);
    // -displayfd: the server picks a free display number and writes it once it takes connections.
    // -noreset: by default the server resets whenever its last client leaves, and a client that connects during
    // that reset is hung up on; programs that come and go (a test's short game runs) leave it without clients.
    std::vector<std::string> args = {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
    args.insert(args.end(), serverOptions.begin(), serverOptions.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // a test stopped from outside takes its displays with it
        close(fds[0]);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (pid_ < 0) {
        close(fds[0]);
        error = "fork";
        return false;
    }
    std::string number;
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (number.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            break;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0)
            break;
        number.append(buf, size_t(n));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        error = "Xvfb did not start";
        stop();
        return false;
    }
    name_ = ":" + number.substr(0, number.find('\n'));
    return true;
}

void VirtualDisplay::stop()
{
    stopProcess(pid_, 3.0);
    name_.clear();
}

} // namespace road
