// The account service's own memory for the road tests: accounts, the list of open games that set_server
// and delete_server change, the map and music catalogues, and each account's kills, deaths and track.
#pragma once

#include "support/account_service/account_service_double.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace test {

struct ServiceAccount {
    int32_t id = 0;
    std::string login;
    std::string password;
    std::string name;
    int32_t trackId = 0;
    std::string trackName;
    std::string chatHost; // sent as ZEPHCHAT when not empty
    int32_t grade = 1;
    std::string gradeName = "Recrue";
    int32_t kills = 0;
    int32_t deaths = 0;
    int32_t score = 0;
};

struct ServiceMap {
    std::string name, mapper, host, bspMd5, wadMd5;
};

struct ServiceTrack {
    std::string name, comment, host;
    int32_t id = 0;
};

// One open game as get_server lists it.
struct ListedGame {
    int32_t key = 0;
    int32_t playerId = 0;
    std::string ip;
    std::string name; // the host's player name
    std::string map;
    std::string md5;
    std::string rules;
};

class AccountServiceState {
public:
    void addAccount(ServiceAccount a) { accounts_[a.id] = std::move(a); }
    void addMap(ServiceMap m) { maps_.push_back(std::move(m)); }
    void addTrack(ServiceTrack t) { tracks_.push_back(std::move(t)); }
    // Where the games of that player are reached ("host" or "host:port"); by default the address the
    // player's set_server came from. Games already listed move there too.
    void setGameAddress(int32_t playerId, const std::string& address);

    // The reply body to one decoded request that came from remoteAddress.
    std::string answer(const AccountServiceDouble::Request& r, const std::string& remoteAddress);

    const std::vector<ListedGame>& games() const { return games_; }
    const ServiceAccount* account(int32_t id) const;

private:
    // The account that LENUM/LEPASS (or the given keys) name, when the password matches.
    ServiceAccount* signedIn(const AccountServiceDouble::Request& r, const char* idKey = "LENUM",
                             const char* passwordKey = "LEPASS");
    std::string gradeReply(const ServiceAccount* a) const;

    std::map<int32_t, ServiceAccount> accounts_;
    std::map<int32_t, std::string> addresses_;
    std::vector<ServiceMap> maps_;
    std::vector<ServiceTrack> tracks_;
    std::vector<ListedGame> games_;
    int32_t nextKey_ = 700;
    int32_t nextGameId_ = 9000;
};

// Text made safe inside an XML element or attribute.
std::string xmlText(const std::string& s);

} // namespace test
