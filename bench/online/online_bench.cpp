// Request building, reply reading and a whole exchange against the loopback double.
#include "online/account_replies.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"

#include "platform/web/xml_dom.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include <memory>
#include <string>

namespace {

std::string serverReply(int n)
{
    std::string s = "<list>\n";
    for (int i = 0; i < n; ++i)
        s += "  <G IP=\"10.0.0." + std::to_string(i % 250) + "\" SERVERID=\"" + std::to_string(i) +
             "\" PLAYERID=\"7\">\n    <NOM>partie " + std::to_string(i) +
             "</NOM><VERSION>151</VERSION><COMMENT>dm_1</COMMENT><MD5>0123456789abcdef0123456789abcdef</MD5>"
             "<DESC>Regles: pas de camping, equipe rouge contre bleue</DESC><MAP>dm_1</MAP>\n  </G>\n";
    return s + "</list>\n";
}

void BM_BuildSetServerUrl(benchmark::State& state)
{
    WebClient web(0x11223344u);
    web.setAccountHost("accounts.example:8080");
    std::string params = "LENUM=7&LEPASS=secret&LESOFT=2&LECOMMENT=dm_1&MAX_PLAYERS=8&CFT=3&CLE_TOURNOIS=0&ROUND=0"
                         "&MD5=0123456789abcdef0123456789abcdef&DESC=" + std::string(200, 'r') +
                         "&PRIVEE=0&ARMES=*****************************&THIRD=1&GDMG=0&ANTILAG=1";
    for (auto _ : state)
        benchmark::DoNotOptimize(web.buildRequestUrl("set_server", params));
}
BENCHMARK(BM_BuildSetServerUrl);

void BM_ReadServerList100(benchmark::State& state)
{
    std::string reply = serverReply(100);
    auto list = std::make_unique<ServerList>();
    for (auto _ : state) {
        auto root = platform::parseXmlDocument(reply.data(), reply.size());
        readServerList(*root, *list);
        benchmark::DoNotOptimize(list->count);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(reply.size()));
}
BENCHMARK(BM_ReadServerList100);

void BM_ParsePlayerIni(benchmark::State& state)
{
    std::string text = "[playerid]\n42\n[playerpwd]\nsecret\n";
    for (auto _ : state)
        benchmark::DoNotOptimize(parsePlayerIni(text.data(), text.size()));
}
BENCHMARK(BM_ParsePlayerIni);

void BM_GetServerOverLoopback(benchmark::State& state)
{
    test::AccountServiceDouble svc(0x11223344u);
    svc.answer("get_server", serverReply(100));
    WebClient web(0x11223344u);
    web.setAccountHost(svc.host());
    PlayerProfile profile;
    auto list = std::make_unique<ServerList>();
    for (auto _ : state)
        benchmark::DoNotOptimize(web.get_server(*list, profile));
}
BENCHMARK(BM_GetServerOverLoopback)->Unit(benchmark::kMicrosecond);

} // namespace

// Replies of nearly 4 MB (the reply cap) built to be slow or large in the DOM: the parse time as a ratio to
// a plain copy of the same bytes, and whether the reply was refused by the element and attribute caps.
std::string replyOf(int kind)
{
    const std::size_t cap = (4u << 20) - 64;
    std::string s = "<r";
    switch (kind) {
    case 0: // one element with as many attributes as fit (the 2 s - 121 s case)
        for (int i = 0; s.size() < cap; ++i)
            s += " a" + std::to_string(i) + "='1'";
        return s + "/>";
    case 1: // as many empty elements as fit (the 406 MB case)
        s += ">";
        while (s.size() < cap)
            s += "<a/>";
        return s + "</r>";
    default: // the largest accepted: elements with 256 attributes each up to the attribute cap, long values
        s += ">";
        for (int e = 0; e < platform::kXmlMaxAttributes / platform::kXmlMaxAttributesPerElement; ++e) {
            s += "<e";
            for (int i = 0; i < platform::kXmlMaxAttributesPerElement; ++i)
                s += " a" + std::to_string(i) + "='" + std::string(40, 'v') + "'";
            s += "/>";
        }
        return s + "</r>";
    }
}

void BM_ParseHostileReply(benchmark::State& state)
{
    const std::string reply = replyOf(static_cast<int>(state.range(0)));
    double parseS = 0, copyS = 0;
    bool parsed = false;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        std::vector<char> copy(reply.begin(), reply.end());
        benchmark::DoNotOptimize(copy.data());
        auto t1 = std::chrono::steady_clock::now();
        auto root = platform::parseXmlDocument(reply.data(), reply.size());
        parsed = root.has_value();
        auto t2 = std::chrono::steady_clock::now();
        copyS += std::chrono::duration<double>(t1 - t0).count();
        parseS += std::chrono::duration<double>(t2 - t1).count();
    }
    state.counters["reply_MB"] = static_cast<double>(reply.size()) / 1e6;
    state.counters["parse_ms"] = 1e3 * parseS / static_cast<double>(state.iterations());
    state.counters["x_plain_copy"] = copyS > 0 ? parseS / copyS : 0;
    state.counters["refused"] = parsed ? 0 : 1;
}
BENCHMARK(BM_ParseHostileReply)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
