// The account service's replies from its own memory: logins, the open-games list, catalogues, reports.
#include "support/account_service/account_service_state.h"

#include <algorithm>
#include <cstdlib>

namespace test {

namespace {

// Base-10 parse where anything non-numeric, including the "<absent>" that a missing parameter
// yields, becomes 0.
int32_t number(const std::string& text) { return int32_t(std::strtol(text.c_str(), nullptr, 10)); }

std::string element(const char* name, const std::string& text)
{
    return std::string("<") + name + ">" + xmlText(text) + "</" + name + ">";
}

} // namespace

// Escapes &, <, > and the double quote; the apostrophe passes through, which suffices because
// every attribute written here is double-quoted.
std::string xmlText(const std::string& s)
{
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

const ServiceAccount* AccountServiceState::account(int32_t id) const
{
    auto it = accounts_.find(id);
    return it == accounts_.end() ? nullptr : &it->second;
}

// Looks up the numeric id parameter, then compares passwords; the returned pointer stays valid
// while the account stays in the map, since std::map does not move its elements on insert.
ServiceAccount* AccountServiceState::signedIn(const AccountServiceDouble::Request& r, const char* idKey,
                                              const char* passwordKey)
{
    auto it = accounts_.find(number(r.param(idKey)));
    if (it == accounts_.end() || it->second.password != r.param(passwordKey))
        return nullptr;
    return &it->second;
}

std::string AccountServiceState::gradeReply(const ServiceAccount* a) const
{
    if (!a)
        return "<r/>";
    return "<r>" + element("IDGRADE", std::to_string(a->grade)) + element("NOMGRADE", a->gradeName) +
           element("NIVEAU", std::to_string(a->kills)) + element("LVLARME", "3") + "</r>";
}

// The address is remembered for later set_server calls and also written into the player's current
// entries, so it works whether it comes before or after set_server.
void AccountServiceState::setGameAddress(int32_t playerId, const std::string& address)
{
    addresses_[playerId] = address;
    for (ListedGame& g : games_)
        if (g.playerId == playerId)
            g.ip = address;
}

// Dispatches on the method name; a method matched by none of the branches below gets "<ok/>".
std::string AccountServiceState::answer(const AccountServiceDouble::Request& r, const std::string& remoteAddress)
{
    const std::string& m = r.method;
    // Finds the account by login and password rather than by id; with no match the reply still
    // carries ID_PLAYER 0.
    if (m == "get_id") {
        for (auto& [id, a] : accounts_)
            if (a.login == r.param("LELOGIN") && a.password == r.param("LEPASS"))
                return "<r>" + element("ID_PLAYER", std::to_string(id)) + "</r>";
        return "<r><ID_PLAYER>0</ID_PLAYER></r>";
    }
    if (m == "info_joueur") {
        ServiceAccount* a = signedIn(r);
        if (!a)
            return "<r><ERROR>1</ERROR></r>";
        std::string body = "<r>" + element("NAME", a->name) + "<ERROR>0</ERROR>";
        body += "<MP3 ID=\"" + std::to_string(a->trackId) + "\">" + xmlText(a->trackName) + "</MP3>";
        body += "<IS_OP>0</IS_OP><VALIDE>1</VALIDE>" + element("MSG1", "Bienvenue") + element("SCORE", std::to_string(a->score));
        body += element("SCROLL", "Serveur de test") + element("STATS", "Tues " + std::to_string(a->kills)) +
                element("PANEL", "Bonjour " + a->name);
        if (!a->chatHost.empty())
            body += element("ZEPHCHAT", a->chatHost);
        body += element("IDGRADE", std::to_string(a->grade)) + element("NOMGRADE", a->gradeName) + "<LVLARME>3</LVLARME>" +
                element("NIVEAU", std::to_string(a->kills)) + "</r>";
        return body;
    }
    // Listing requires sign-in; COMMENT and MAP both carry the map text that set_server stored
    // from LECOMMENT.
    if (m == "get_server") {
        if (!signedIn(r))
            return "<r/>";
        std::string body = "<r>";
        for (const ListedGame& g : games_) {
            body += "<S IP=\"" + xmlText(g.ip) + "\" SERVERID=\"" + std::to_string(g.key) + "\" PLAYERID=\"" +
                    std::to_string(g.playerId) + "\">";
            body += element("NOM", g.name) + "<VERSION>151</VERSION>" + element("COMMENT", g.map) + element("MD5", g.md5) +
                    element("DESC", g.rules) + element("MAP", g.map) + "</S>";
        }
        return body + "</r>";
    }
    // Keys come from nextKey_, so the first game listed gets 700 and registering again gets a
    // fresh key, such as 701, rather than reusing the old one.
    if (m == "set_server") {
        ServiceAccount* a = signedIn(r);
        if (!a)
            return "<r>0</r>";
        // A player hosts one game at a time: registering again replaces the earlier entry.
        games_.erase(std::remove_if(games_.begin(), games_.end(), [&](const ListedGame& g) { return g.playerId == a->id; }),
                     games_.end());
        ListedGame g;
        g.key = nextKey_++;
        g.playerId = a->id;
        auto address = addresses_.find(a->id);
        // An address set by the test wins over the request's remote address.
        g.ip = address != addresses_.end() ? address->second : remoteAddress;
        g.name = a->name;
        g.map = r.param("LECOMMENT");
        g.md5 = r.param("MD5");
        g.rules = r.param("DESC");
        games_.push_back(g);
        return "<r>" + std::to_string(g.key) + "</r>";
    }
    // A join succeeds only for a signed-in player and a key listed now; each success hands out the
    // next game id from 9000 upward, and failures use none.
    if (m == "joinserver") {
        const int32_t key = number(r.param("SERVERID"));
        const bool listed = std::any_of(games_.begin(), games_.end(), [&](const ListedGame& g) { return g.key == key; });
        if (!signedIn(r) || !listed)
            return "<r>0</r>";
        return "<r>" + std::to_string(nextGameId_++) + "</r>";
    }
    // Only the caller's own entry with that key is removed; an unknown key, another player's game
    // or a failed sign-in still reply "<ok/>".
    if (m == "delete_server") {
        ServiceAccount* a = signedIn(r);
        const int32_t key = number(r.param("CLE_SERVEUR"));
        if (a)
            games_.erase(std::remove_if(games_.begin(), games_.end(),
                                        [&](const ListedGame& g) { return g.key == key && g.playerId == a->id; }),
                         games_.end());
        return "<ok/>";
    }
    // The score is replaced by LESCORE, not added to.
    if (m == "quitter_server") {
        if (ServiceAccount* a = signedIn(r))
            a->score = number(r.param("LESCORE"));
        return "<ok/>";
    }
    // The victim signs in with V and P; the killer T needs no password and may be unknown, in
    // which case only the death is counted. If T names the victim, both counts rise.
    if (m == "se_faire_tuer") {
        ServiceAccount* victim = signedIn(r, "V", "P");
        if (!victim)
            return "<r/>";
        ++victim->deaths;
        auto killer = accounts_.find(number(r.param("T")));
        if (killer != accounts_.end())
            ++killer->second.kills;
        return gradeReply(victim);
    }
    // No sign-in here: any id in J is answered, and an unknown one gives "<r/>".
    if (m == "get_niveau_grade")
        return gradeReply(account(number(r.param("J"))));
    if (m == "get_map") {
        std::string body = "<r>";
        for (const ServiceMap& s : maps_)
            body += "<M>" + element("NAME", s.name) + element("MAPPEUR", s.mapper) + element("WADMD5", s.wadMd5) +
                    element("BSPMD5", s.bspMd5) + element("HOST", s.host) + "</M>";
        return body + "</r>";
    }
    if (m == "get_mp3") {
        std::string body = "<r>";
        for (const ServiceTrack& t : tracks_)
            body += "<T>" + element("NAME", t.name) + element("COMMENTAIRE", t.comment) + element("HOST", t.host) +
                    element("ID", std::to_string(t.id)) + "</T>";
        return body + "</r>";
    }
    // The track name comes from the catalogue entry with that id, the last one when ids repeat; an
    // id not in the catalogue leaves the old name.
    if (m == "set_mp3") {
        if (ServiceAccount* a = signedIn(r)) {
            a->trackId = number(r.param("IDMP3"));
            for (const ServiceTrack& t : tracks_)
                if (t.id == a->trackId)
                    a->trackName = t.name;
        }
        return "<ok/>";
    }
    if (m == "get_objet")
        return "<r/>";
    return "<ok/>";
}

} // namespace test
