// This benchmark program started again as a child (a fresh process: its own peak memory, its own GL setup), and
// what the child prints on its standard output.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

// Runs this program with `args` after its path, with this process's environment where each "NAME=value" of
// `setEnv` replaces NAME's value; waits for it. What a child found is what it printed, so its exit status is not
// read. Nothing when it could not be started.
inline std::optional<std::string> runSelfAgain(const std::vector<std::string>& args,
                                               const std::vector<std::string>& setEnv = {})
{
    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0)
        return std::nullopt;
    std::vector<std::string> argStore{self};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    std::vector<std::string> envStore(setEnv);
    for (char** e = environ; *e; ++e) {
        const std::string_view entry(*e);
        bool replaced = false;
        for (const auto& s : setEnv)
            replaced |= entry.substr(0, s.find('=') + 1) == std::string_view(s).substr(0, s.find('=') + 1);
        if (!replaced)
            envStore.emplace_back(entry);
    }
    std::vector<char*> envp;
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0)
        return std::nullopt;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    pid_t pid = 0;
    const bool spawned = posix_spawn(&pid, self, &fa, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; spawned && (n = ::read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    if (!spawned)
        return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}
