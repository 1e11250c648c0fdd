// vt_own_display WIDTHxHEIGHT [Xvfb option ...] -- program [argument ...]
// Runs one test program on an X server of its own and stops the server after it. GUI tests that share one
// server wait on each other's drawing, and that one server thread gets little time on a busy machine: beside
// load 160 a start-up game sharing it with seven drawing tests had not opened its window after 300 s.
#include "support/road/virtual_display.h"
#include "support/wait_deadlines.h"

#include <csignal>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t testPid = 0;

// A stop asked of the launcher (CTest's time-out, Ctrl-C) is the test's to answer, so that it ends its own
// children; the launcher then stops the server once the test is gone.
void passOn(int sig)
{
    if (testPid > 0)
        kill(pid_t(testPid), sig);
}

int usage()
{
    std::fprintf(stderr, "usage: vt_own_display WIDTHxHEIGHT [Xvfb option ...] -- program [argument ...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int width = 0, height = 0;
    char rest = 0;
    if (argc < 4 || std::sscanf(argv[1], "%dx%d%c", &width, &height, &rest) != 2 || width <= 0 || height <= 0)
        return usage();
    std::vector<std::string> serverOptions;
    int i = 2;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i)
        serverOptions.push_back(argv[i]);
    if (i + 1 >= argc)
        return usage();
    char** program = argv + i + 1;

    road::VirtualDisplay display;
    std::string error;
    if (!display.start(width, height, testsupport::kProgramStartMs / 1000.0, error, serverOptions)) {
        std::fprintf(stderr, "vt_own_display: %s\n", error.c_str());
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = passOn;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &sa, nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL); // the launcher killed outright takes its test with it
        setenv("DISPLAY", display.name().c_str(), 1);
        execvp(program[0], program);
        std::fprintf(stderr, "vt_own_display: cannot run %s: %s\n", program[0], std::strerror(errno));
        _exit(127);
    }
    if (pid < 0) {
        std::perror("vt_own_display: fork");
        return 1;
    }
    testPid = pid;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    display.stop();
    if (WIFSIGNALED(status)) {
        // End the same way, so that CTest names the test's crash, without a core of the launcher beside the test's.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        signal(WTERMSIG(status), SIG_DFL);
        raise(WTERMSIG(status));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
