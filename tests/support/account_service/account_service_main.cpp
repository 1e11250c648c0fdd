// The account service double as a program for the road tests: the service's own memory (accounts, open
// games, catalogues) answers every request, and each request goes to the log as "method P=v&P=v" followed
// by " -> " and the reply. Usage:
//   vtaccountdouble PORT_FILE LOG_FILE [--key K] [--account ID:LOGIN:PASSWORD:NAME:TRACKID:TRACKNAME]...
//                   [--map NAME|MAPPER|HOST|BSPMD5|WADMD5]... [--track NAME|COMMENT|HOST|ID]... [--chat HOST]
#include "support/account_service/account_service_double.h"
#include "support/account_service/account_service_state.h"
#include "support/double_main/double_main.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Splits on every separator and keeps empty fields: "a::b:" gives a, "", b and "", while empty
// text gives no fields.
std::vector<std::string> split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // std::getline stops without an empty final field, so one is added when the text ends with the
    // separator.
    if (!text.empty() && text.back() == sep)
        parts.emplace_back();
    return parts;
}

int usage(const char* program)
{
    std::fprintf(stderr,
                 "usage: %s PORT_FILE LOG_FILE [--key K] [--account ID:LOGIN:PASSWORD:NAME:TRACKID:TRACKNAME]... "
                 "[--map NAME|MAPPER|HOST|BSPMD5|WADMD5]... [--track NAME|COMMENT|HOST|ID]... [--chat HOST]\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return usage(argv[0]);
    uint32_t key = 0x5A17C3E9u;
    std::vector<test::ServiceAccount> accounts;
    std::vector<test::ServiceMap> maps;
    std::vector<test::ServiceTrack> tracks;
    std::string chatHost;
    // Options come in option/value pairs from argv[3] on; an option without a value or an unknown
    // option ends with the usage text and exit code 2.
    for (int i = 3; i < argc; i += 2) {
        if (i + 1 >= argc)
            return usage(argv[0]);
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--key") {
            // Base 0 lets strtoul read 0x-prefixed hex and leading-zero octal as well as decimal;
            // text that is not a number gives 0.
            key = uint32_t(std::strtoul(value.c_str(), nullptr, 0));
        } else if (option == "--account") {
            // Exactly six fields are required, so no field can contain ':'; non-numeric ids parse
            // as 0.
            std::vector<std::string> f = split(value, ':');
            if (f.size() != 6)
                return usage(argv[0]);
            test::ServiceAccount a;
            a.id = std::atoi(f[0].c_str());
            a.login = f[1];
            a.password = f[2];
            a.name = f[3];
            a.trackId = std::atoi(f[4].c_str());
            a.trackName = f[5];
            accounts.push_back(a);
        } else if (option == "--map") {
            std::vector<std::string> f = split(value, '|');
            if (f.size() != 5)
                return usage(argv[0]);
            // The field order on the command line matches the member order of ServiceMap, which
            // this brace list relies on.
            maps.push_back({f[0], f[1], f[2], f[3], f[4]});
        } else if (option == "--track") {
            std::vector<std::string> f = split(value, '|');
            if (f.size() != 4)
                return usage(argv[0]);
            tracks.push_back({f[0], f[1], f[2], std::atoi(f[3].c_str())});
        } else if (option == "--chat") {
            chatHost = value;
        } else {
            return usage(argv[0]);
        }
    }
    doublemain::blockStopSignals();
    doublemain::LineLog log(argv[2]);
    test::AccountServiceDouble service(key);
    service.useState([&](test::AccountServiceState& s) {
        // Each account is copied so the chat host can be set on it; --chat applies to every
        // account wherever it appears among the options, and only the last --chat counts.
        for (test::ServiceAccount a : accounts) {
            a.chatHost = chatHost;
            s.addAccount(a);
        }
        for (const test::ServiceMap& m : maps)
            s.addMap(m);
        for (const test::ServiceTrack& t : tracks)
            s.addTrack(t);
    });
    // Runs on the server's thread; a malformed request logs "! " and its formError, otherwise a
    // line such as "get_id LELOGIN=a&LEPASS=b -> <r>...</r>".
    service.onRequest([&log](const test::AccountServiceDouble::Request& r, const std::string& reply) {
        if (!r.formError.empty()) {
            log.line("! " + r.formError);
            return;
        }
        std::string params;
        for (const auto& [k, v] : r.params)
            params += (params.empty() ? "" : "&") + k + "=" + v;
        log.line(r.method + " " + params + " -> " + reply);
    });
    // The double is already accepting when its constructor returns, so a process reading the port
    // file can connect at once.
    if (!doublemain::writePortFile(argv[1], service.port()))
        return 1;
    doublemain::waitForStop();
    service.close();
    return 0;
}
