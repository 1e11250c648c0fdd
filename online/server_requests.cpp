// Server list and game registration requests.
#include "online/player_profile.h"
#include "online/server_list.h"
#include "online/text_fields.h"
#include "online/web_client.h"

#include "platform/core/error_sink.h"

#include <string>

namespace {

// The fixed local-network entries of the offline list (two on one private network, one on another).
const char* const kOfflineServers[3] = {"192.168.0.10", "192.168.0.11", "10.0.0.10"};

// The account part that every request here except set_tournois starts with: the id in decimal and
// the password as the profile holds it, read up to its terminator.
std::string identity(const PlayerProfile& p) { return "LENUM=" + std::to_string(p.id) + "&LEPASS=" + p.password; }

// Null text is sent as an empty value, so a missing map name, digest, rules or weapon mask still
// sends its key.
std::string str(const char* s) { return s ? s : ""; }

} // namespace

int WebClient::get_server(ServerList& list, const PlayerProfile& profile)
{
    // The count is cleared first, so a request that gets no usable reply returns 1 with an empty
    // list.
    list.count = 0;
    // Offline, no request goes out. The list is the three fixed addresses, each also used as its
    // comment, with server and player 1, version "1", the name LOCALPLAYER, an empty digest and
    // "NO RULES !", and the result is 0.
    if (offline.load()) {
        for (int i = 0; i < 3; ++i) {
            ServerListEntry& e = list.entries[i];
            copyField(e.ip, kOfflineServers[i]);
            copyField(e.comment, kOfflineServers[i]);
            e.serverId = 1;
            e.playerId = 1;
            copyField(e.version, "1");
            copyField(e.name, "LOCALPLAYER");
            e.md5[0] = '\0';
            copyField(e.description, "NO RULES !");
        }
        list.count = 3;
        return 0;
    }
    // A game this player just left is deleted from the list before the list is asked for.
    waitForLeaveReports();
    Reply reply = sendRequest(buildRequestUrl("get_server", identity(profile) + "&LESOFT=2&CLE_TOURNOIS=0&ROUND=0"));
    if (!reply.received || !reply.root)
        return 1;
    // An unreadable list shows the service error box but still returns 0, with the list as
    // readServerList left it.
    if (readServerList(*reply.root, list) == ReplyRead::ReadError)
        platform::messageBox(kServiceErrorCaption, kServiceErrorText);
    return 0;
}

namespace {
// The game key or join result a registration reply carries: 0 when nothing came back, and 0 after the
// error report when the reply could not be read.
int32_t numberOrZero(const WebClient::Reply& reply)
{
    if (!reply.received)
        return 0;
    if (!reply.root) {
        platform::messageBox(kServiceErrorCaption, kServiceErrorText);
        return 0;
    }
    return readRootNumber(*reply.root);
}
} // namespace

int32_t WebClient::set_server(const PlayerProfile& profile, const char* mapName, uint16_t modeBits, int32_t maxPlayers,
                              const char* mapMd5, const char* rules, uint8_t privateGame, const char* weaponMask,
                              uint8_t thirdPerson, uint8_t fallingDamage, uint8_t antiLag)
{
    // Offline, registration answers 1 without asking the service, the same as joinserver below.
    if (offline.load())
        return 1;
    // The mode bits and the one-byte options go out as decimal numbers (thirdPerson 1 and
    // fallingDamage 0 give THIRD=1&GDMG=0), while privateGame becomes 1 for any nonzero value.
    std::string params = identity(profile) + "&LESOFT=2&LECOMMENT=" + str(mapName) +
                         "&MAX_PLAYERS=" + std::to_string(maxPlayers) + "&CFT=" + std::to_string(modeBits) +
                         "&CLE_TOURNOIS=0&ROUND=0&MD5=" + str(mapMd5) + "&DESC=" + str(rules) +
                         "&PRIVEE=" + (privateGame ? "1" : "0") + "&ARMES=" + str(weaponMask) +
                         "&THIRD=" + std::to_string(thirdPerson) + "&GDMG=" + std::to_string(fallingDamage) +
                         "&ANTILAG=" + std::to_string(antiLag);
    Reply reply = sendRequest(buildRequestUrl("set_server", params));
    return numberOrZero(reply);
}

int32_t WebClient::joinserver(const PlayerProfile& profile, int32_t serverKey)
{
    if (offline.load())
        return 1;
    Reply reply = sendRequest(
        buildRequestUrl("joinserver", identity(profile) + "&LESOFT=2&SERVERID=" + std::to_string(serverKey)));
    return numberOrZero(reply);
}

int WebClient::sendUnread(const char* method, const std::string& params)
{
    if (offline.load())
        return 0;
    // The reply body is never read. The result is 0 when any answer arrived and 1 when none did,
    // and it is also 0 offline.
    return sendRequest(buildRequestUrl(method, params)).received ? 0 : 1;
}

int WebClient::quitter_server(const PlayerProfile& profile, int32_t gameId, int32_t kills, int32_t deaths)
{
    // The score sent is the one in the profile passed in; startLeaveReport passes an accountCopy
    // made when the report started.
    return sendUnread("quitter_server", identity(profile) + "&LESCORE=" + std::to_string(profile.score) +
                                            "&LAPARTIE=" + std::to_string(gameId) + "&KILLER=" + std::to_string(kills) +
                                            "&KILLED=" + std::to_string(deaths));
}

int WebClient::delete_server(int32_t serverKey, const PlayerProfile& profile)
{
    return sendUnread("delete_server", identity(profile) + "&CLE_SERVEUR=" + std::to_string(serverKey));
}

int WebClient::set_tournois(const PlayerProfile& profile, int32_t tournamentKey, int32_t round, int32_t score1,
                            int32_t score2)
{
    // Builds the same LENUM/LEPASS prefix as identity, but sends no LESOFT.
    return sendUnread("set_tournois", "LENUM=" + std::to_string(profile.id) + "&LEPASS=" + profile.password +
                                          "&CLE_TOURNOIS=" + std::to_string(tournamentKey) + "&ROUND=" +
                                          std::to_string(round) + "&SCORE1=" + std::to_string(score1) +
                                          "&SCORE2=" + std::to_string(score2));
}
