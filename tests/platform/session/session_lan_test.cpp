// Broadcast discovery between two network namespaces joined by a veth pair that this test creates
// (addresses from the benchmarking range, reachable nowhere else). Skipped when namespaces cannot be made.
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

int run(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()); }

std::string capture(const std::string& cmd)
{
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[256];
        while (fgets(buf, sizeof buf, f)) out += buf;
        pclose(f);
    }
    return out;
}

struct Namespaces {
    std::string a, b;
    bool ok = false;
    Namespaces()
    {
        std::string id = std::to_string(getpid());
        a = "vtlanA" + id;
        b = "vtlanB" + id;
        std::string va = "vtva" + id, vb = "vtvb" + id;
        if (geteuid() != 0 || run("ip netns add " + a) != 0) return;
        ok = run("ip netns add " + b) == 0 && run("ip link add " + va + " type veth peer name " + vb) == 0 &&
             run("ip link set " + va + " netns " + a) == 0 && run("ip link set " + vb + " netns " + b) == 0 &&
             run("ip -n " + a + " addr add 198.18.0.1/24 dev " + va) == 0 &&
             run("ip -n " + b + " addr add 198.18.0.2/24 dev " + vb) == 0 &&
             run("ip -n " + a + " link set " + va + " up") == 0 && run("ip -n " + b + " link set " + vb + " up") == 0 &&
             run("ip -n " + a + " link set lo up") == 0 && run("ip -n " + b + " link set lo up") == 0 &&
             run("ip -n " + a + " route add default dev " + va) == 0;
    }
    ~Namespaces()
    {
        run("ip netns del " + a);
        run("ip netns del " + b);
    }
};

} // namespace

TEST(PeerSessionLan, BroadcastDiscoveryFindsTheHostInsideTestNamespaces)
{
    Namespaces ns;
    if (!ns.ok) GTEST_SKIP() << "needs root and ip netns";
    // The host stays up on the default port until the test kills it (and for twice the finder's wait at most);
    // the finder asks everyone on its link until an answer comes (it returns at the first), so a busy machine
    // only makes both slower: the finder waits as long as a program's start may take.
    const std::string seconds = std::to_string(testsupport::kProgramStartMs / 1000);
    const std::string hostLife = std::to_string(2 * testsupport::kProgramStartMs / 1000);
    std::string host = "ip netns exec " + ns.b + " " VTPEER_PATH " host lan " + hostLife + " 2302 >/dev/null 2>&1 &";
    ASSERT_EQ(std::system(host.c_str()), 0);
    std::string out = capture("ip netns exec " + ns.a + " " VTPEER_PATH " find " + seconds);
    EXPECT_EQ(out, "FOUND proc 198.18.0.2:2302\n")  // vtpeer names its session "proc"
        << "waited up to " << seconds << " s for the host in the other namespace to answer a broadcast";
    run("ip netns pids " + ns.b + " | xargs -r kill -9");
}
