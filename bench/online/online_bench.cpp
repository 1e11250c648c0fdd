// Request building, reply reading and a whole exchange against the loopback double.
#include "online/account_replies.h"
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"

#include <benchmark/benchmark.h>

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

BENCHMARK_MAIN();
