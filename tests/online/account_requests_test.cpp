// Every account-service request against the local double: request bytes, reply reading, failures.
#include "online/download_list.h"
#include "online/login_request.h"
#include "online/server_list.h"
#include "support/account_service/account_service_state.h"
#include "tests/online/web_client_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using Answer = test::AccountServiceDouble::Answer;

namespace {

// An HTML error page with status 500. Replies like this give get_id 0 with one error box, login
// NoDocument with no box, get_server 1 with no entries, and get_map 0 with no entries and one box.
const Answer kHtml500{500, "<html><head><title>500</title></head><body><h1>Erreur</h1><br></body></html>", "text/html"};

// Each test gets the fixture's account-service double (svc), client (web), player profile and
// errorBoxes counter. The client is built with kKey. Tests that need a client of their own build
// it with the same key and point it at svc.host().
class AccountService : public WebClientFixture {
protected:
    // Passed to the fixture's client and to every fresh WebClient built in the tests, so all
    // clients are created alike.
    static constexpr uint32_t kKey = 0x11223344u;
    AccountService() : WebClientFixture(kKey) {}

    // The base teardown runs first. Then every request the double recorded must have parsed as a
    // form with no error, so a malformed body sent by any test fails that test, and the request
    // text is printed.
    void TearDown() override
    {
        WebClientFixture::TearDown();
        for (auto& r : svc.requests())
            EXPECT_EQ(r.formError, "") << r.text;
    }
    // Returns the form body of the most recent request, or an empty string when none was recorded.
    // Tests compare the whole body right after each call, so the parameter order is checked too.
    std::string lastRequest()
    {
        auto all = svc.requests();
        return all.empty() ? std::string() : all.back().text;
    }
};

std::string serverEntry(int i, const std::string& inner = "")
{
    return "<S IP=\"10.1.0." + std::to_string(i) + "\" SERVERID=\"" + std::to_string(100 + i) + "\" PLAYERID=\"" +
           std::to_string(i) + "\"><NOM>game" + std::to_string(i) + "</NOM>" + inner + "</S>";
}

} // namespace

TEST_F(AccountService, GetIdSendsTheFormAndReadsTheLastId)
{
    // The password holds '&' and '=', so the exact body shows that no encoding is done.
    svc.answer("get_id", "<r><ID_PLAYER>42</ID_PLAYER></r>");
    EXPECT_EQ(web.get_id("bob", "p&w=d"), 42);
    // Values go out raw: the '&' splits the request differently at the service.
    EXPECT_EQ(lastRequest(), "method=get_id&LELOGIN=bob&LEPASS=p&w=d&LESOFT=2&LAVERSION=151");

    // Each reply and the id it must give. The last ID_PLAYER wins. Leading blanks are skipped and
    // digits are read up to the first non-digit (" 7abc" gives 7). Non-digits give 0. Tag names
    // match case. Only direct children of the root count. Overflow stops at 2147483647. A missing
    // element gives 0.
    struct Case {
        const char* reply;
        int32_t id;
    } cases[] = {
        {"<r><ID_PLAYER>1</ID_PLAYER><ID_PLAYER>2</ID_PLAYER></r>", 2},
        {"<r>\n  <ID_PLAYER> 7abc</ID_PLAYER>\n</r>", 7},
        {"<r><ID_PLAYER>abc</ID_PLAYER></r>", 0},
        {"<r><id_player>5</id_player></r>", 0},
        {"<r><X><ID_PLAYER>5</ID_PLAYER></X></r>", 0},
        {"<r><ID_PLAYER>99999999999</ID_PLAYER></r>", 2147483647},
        {"<ok/>", 0},
    };
    for (const Case& c : cases) {
        svc.answer("get_id", c.reply);
        EXPECT_EQ(web.get_id("bob", "pw"), c.id) << c.reply;
    }
    // None of the well-formed replies above raises an error box; only the 500 page below adds one.
    EXPECT_EQ(errorBoxes, 0);
    svc.answer("get_id", kHtml500);
    EXPECT_EQ(web.get_id("bob", "pw"), 0);
    EXPECT_EQ(errorBoxes, 1);
    // With the offline switch on, get_id still asks the service.
    web.setOffline(true);
    svc.answer("get_id", "<r><ID_PLAYER>3</ID_PLAYER></r>");
    EXPECT_EQ(web.get_id("bob", "pw"), 3);
    // After close the double no longer answers: get_id returns 0, and the count stays at the one
    // box from the error page.
    svc.close();
    EXPECT_EQ(web.get_id("bob", "pw"), 0);
    EXPECT_EQ(errorBoxes, 1); // a failed transport shows nothing
}

namespace {

// result starts at -1 so that a login that never ended differs from every LoginResult. chatHost
// starts as "chat.default" so a test can see whether the reply replaced it; its 100 bytes cap the
// host at 99 characters.
struct LoginRun {
    int32_t result = -1;
    char chatHost[100] = "chat.default";
};

// Starts the login in the background, then polls loginThreadState with an acquire load until it
// reads 2. Only after that does it apply the request to the profile and chat host and copy the
// result. If the wait runs out, the test gets a failure and result stays -1.
LoginRun runLogin(WebClient& web, PlayerProfile& profile, const char* mac = "0a1b2c3d4e5f")
{
    LoginRun run;
    std::shared_ptr<LoginRequest> request = web.startInfoJoueur(profile, run.chatHost, mac);
    if (!testsupport::waitUntil([&] { return web.loginThreadState.load(std::memory_order_acquire) == 2; },
                                testsupport::kGenerousWaitMs, 2)) {
        ADD_FAILURE() << "the login never ended";
        return run;
    }
    // As the menu takes it over.
    applyLoginRequest(*request, profile, run.chatHost, sizeof(run.chatHost));
    // The result is read after applyLoginRequest, as the menu reads it.
    run.result = request->result;
    return run;
}

// The banner text a profile keeps when no SCROLL is applied: after an offline login, and after
// every case in LoginResultsByReply.
const char kOutage[] = "*****************************Vantorelle***Serveur Hors Service ou en Maintenance ou inactif a "
                       "jamais.. essayez plus tard   *********************************************************";

} // namespace

TEST_F(AccountService, LoginFillsTheProfileFromEveryElement)
{
    // NAME appears twice, the second time with 40 characters. The MP3 ID "3x" is read as 3. VALIDE
    // 2 leaves validated false, while IS_OP 1 sets isOperator.
    svc.answer("info_joueur",
               "<r>\n <NAME>bob</NAME><ERROR>0</ERROR><MP3 ID=\"3x\">track_2</MP3><MODEL>9</MODEL><IS_OP>1</IS_OP>"
               "<VALIDE>2</VALIDE><MSG1>m1</MSG1><MSG2>m2</MSG2><MSG3>m3</MSG3><MSG4>m4</MSG4><SCORE>-15</SCORE>"
               "<SCROLL>news</SCROLL><STATS>st</STATS><PANEL>pa</PANEL><ZEPHCHAT>127.0.0.1</ZEPHCHAT>"
               "<IDGRADE>5</IDGRADE><NOMGRADE>Sergent</NOMGRADE><LVLARME>3</LVLARME><NIVEAU>12</NIVEAU>"
               "<NAME>" + std::string(40, 'n') + "</NAME>\n</r>");
    LoginRun run = runLogin(web, profile);
    EXPECT_EQ(run.result, int32_t(LoginResult::Accepted));
    EXPECT_EQ(lastRequest(), "method=info_joueur&LENUM=7&LEPASS=pw&LAMAC=0a1b2c3d4e5f&LAVERSION=151");
    EXPECT_EQ(std::string(profile.name), std::string(29, 'n')); // last duplicate wins, cut to the field
    EXPECT_EQ(profile.trackId, 3);
    EXPECT_STREQ(profile.trackName, "track_2");
    EXPECT_TRUE(profile.isOperator);
    EXPECT_FALSE(profile.validated);
    EXPECT_STREQ(profile.message1, "m1");
    EXPECT_STREQ(profile.message4, "m4");
    EXPECT_EQ(profile.score, -15);
    // The SCROLL text is wrapped in 49 '*' on each side: 49 + 4 + 49 = 102 characters.
    EXPECT_EQ(std::string(profile.banner), std::string(49, '*') + "news" + std::string(49, '*'));
    EXPECT_STREQ(profile.statsText, "st");
    EXPECT_STREQ(profile.panelText, "pa");
    EXPECT_STREQ(run.chatHost, "127.0.0.1");
    EXPECT_EQ(profile.grade, 5);
    EXPECT_STREQ(profile.gradeName, "Sergent");
    EXPECT_EQ(profile.weaponLevel, 3);
    EXPECT_EQ(profile.level, 12);
    EXPECT_FALSE(profile.gradeChanged || profile.promoted || profile.gradeUpdated); // no setGrade
    EXPECT_EQ(errorBoxes, 0);
}

TEST_F(AccountService, LoginResultsByReply)
{
    // Only an ERROR whose text is exactly "0" is accepted: " 0" and "00" are refused even when a
    // later ERROR is 0. A lowercase tag is ignored, so that reply is accepted. An MP3 without an
    // ID attribute refuses the login with one error box.
    struct Case {
        Answer answer;
        LoginResult result;
        int boxes;
    } cases[] = {
        {{200, "<r><ERROR>0</ERROR></r>"}, LoginResult::Accepted, 0},
        {{200, "<r><ERROR> 0</ERROR></r>"}, LoginResult::Refused, 0},
        {{200, "<r><ERROR>00</ERROR><ERROR>0</ERROR></r>"}, LoginResult::Refused, 0},
        {{200, "<r><error>1</error></r>"}, LoginResult::Accepted, 0},
        {{200, "<r><NAME>a</NAME><MP3>t</MP3><NAME>late</NAME></r>"}, LoginResult::Refused, 1},
        {kHtml500, LoginResult::NoDocument, 0},
    };
    for (const Case& c : cases) {
        WebClient fresh(kKey); // the login runs once per client
        fresh.setAccountHost(svc.host());
        PlayerProfile p;
        std::strcpy(p.name, "before");
        svc.answer("info_joueur", c.answer);
        // Reset for each case so that each case's boxes are counted alone.
        errorBoxes = 0;
        LoginRun run = runLogin(fresh, p);
        EXPECT_EQ(run.result, int32_t(c.result)) << c.answer.body;
        EXPECT_EQ(errorBoxes, c.boxes) << c.answer.body;
        EXPECT_STREQ(p.banner, kOutage); // no SCROLL: the outage text stays
        EXPECT_STREQ(run.chatHost, "chat.default");
        if (c.boxes) {
            EXPECT_STREQ(p.name, "a"); // applied before the failing MP3, nothing after it
        } else {
            EXPECT_STREQ(p.name, "before");
        }
    }
}

TEST_F(AccountService, LoginCutsLongTextsAndRefusesUnsafeTrackNames)
{
    // The empty SCROLL comes before the long one, so the later, long one is the one kept. The MP3
    // name holds "..", so the default track name is used while its ID is still read.
    svc.answer("info_joueur", "<r><SCROLL></SCROLL><MP3 ID=\"4\">../../etc/x</MP3><SCROLL>" + std::string(2000, 's') +
                                  "</SCROLL><ZEPHCHAT>" + std::string(300, 'h') + "</ZEPHCHAT><PANEL>" +
                                  std::string(5000, 'p') + "</PANEL></r>");
    LoginRun run = runLogin(web, profile);
    EXPECT_EQ(run.result, int32_t(LoginResult::Accepted));
    EXPECT_STREQ(profile.trackName, "pexo_1");
    EXPECT_EQ(profile.trackId, 4);
    std::string banner = profile.banner;
    // 49 stars + 501 's' + 49 stars: the SCROLL text is cut so the whole banner stays at 599
    // characters.
    EXPECT_EQ(banner.size(), 599u);
    EXPECT_EQ(banner.substr(banner.size() - 49), std::string(49, '*'));
    // 99 = sizeof(chatHost) - 1. The panel text is likewise cut to 999 characters.
    EXPECT_EQ(std::strlen(run.chatHost), 99u);
    EXPECT_EQ(std::strlen(profile.panelText), 999u);

    WebClient empty(kKey);
    empty.setAccountHost(svc.host());
    PlayerProfile p;
    svc.answer("info_joueur", "<r><SCROLL></SCROLL></r>");
    runLogin(empty, p);
    // An empty SCROLL alone still gets both star borders: 49 + 0 + 49 = 98.
    EXPECT_EQ(std::string(p.banner), std::string(98, '*'));
}

TEST_F(AccountService, LoginOfflineAndUnreachable)
{
    // Offline, the login sends nothing and fills the profile with fixed values, checked one by one
    // below.
    web.setOffline(true);
    LoginRun run = runLogin(web, profile);
    EXPECT_EQ(run.result, int32_t(LoginResult::Offline));
    EXPECT_STREQ(profile.name, "BETA-TESTEUR");
    EXPECT_STREQ(profile.message3, "ON");
    EXPECT_STREQ(profile.statsText, "-*--*-");
    EXPECT_STREQ(profile.trackName, "pexo_1");
    EXPECT_EQ(profile.trackId, 1);
    EXPECT_TRUE(profile.isOperator && profile.validated);
    EXPECT_EQ(profile.grade, 10);
    EXPECT_STREQ(profile.banner, kOutage);
    EXPECT_TRUE(svc.requests().empty());

    WebClient other(kKey);
    other.setAccountHost(svc.host());
    // With the double closed, the login ends as Unreachable and shows no error box.
    svc.close();
    PlayerProfile p;
    EXPECT_EQ(runLogin(other, p).result, int32_t(LoginResult::Unreachable));
    EXPECT_EQ(errorBoxes, 0);
}

TEST_F(AccountService, ServerListReadsAttributesAndFields)
{
    ServerList list;
    std::strcpy(list.entries[0].description, "kept");
    std::strcpy(list.entries[0].version, "old");
    // The root and entry tag names are not checked ("list" and "G" work). SERVERID "12x" reads 12.
    // The last NOM wins and lowercase nom is ignored. The second entry's IP (40 characters), its
    // DESC (900 characters) and its ".." map name are all cut or refused.
    svc.answer("get_server",
               "<list>\n  <G IP=\"1.2.3.4\" SERVERID=\"12x\" PLAYERID=\"-3\">\n    <NOM>a</NOM><NOM>b</NOM><nom>c</nom>"
               "<VERSION>1.51</VERSION><COMMENT>dm_1</COMMENT><MD5>0123</MD5><MAP>dm_1</MAP>\n  </G>\n"
               "  <G IP=\"" + std::string(40, '9') + "\" SERVERID=\"1\" PLAYERID=\"1\"><DESC>" + std::string(900, 'd') +
               "</DESC><MAP>../../x</MAP></G>\n</list>");
    EXPECT_EQ(web.get_server(list, profile), 0);
    EXPECT_EQ(lastRequest(), "method=get_server&LENUM=7&LEPASS=pw&LESOFT=2&CLE_TOURNOIS=0&ROUND=0&LAVERSION=151");
    ASSERT_EQ(list.count, 2);
    const ServerListEntry& a = list.entries[0];
    EXPECT_STREQ(a.ip, "1.2.3.4");
    EXPECT_EQ(a.serverId, 12);
    EXPECT_EQ(a.playerId, -3);
    EXPECT_STREQ(a.name, "b");
    EXPECT_STREQ(a.version, "1.51");
    EXPECT_STREQ(a.comment, "dm_1");
    EXPECT_STREQ(a.md5, "0123");
    EXPECT_STREQ(a.mapName, "dm_1");
    EXPECT_STREQ(a.description, "kept"); // no DESC: the slot keeps its text
    const ServerListEntry& b = list.entries[1];
    // The 40-character IP is cut to 19 characters, and the 900-character DESC to 499.
    EXPECT_EQ(std::strlen(b.ip), 19u);
    EXPECT_EQ(std::strlen(b.description), 499u);
    EXPECT_STREQ(b.mapName, ""); // an unsafe map name never reaches a file path
    EXPECT_EQ(errorBoxes, 0);
}

TEST_F(AccountService, ServerListLimitsAndErrors)
{
    std::string many = "<r>";
    for (int i = 0; i < 120; ++i)
        many += serverEntry(i);
    many += "</r>";
    // 120 entries are cut to 100. A missing IP or SERVERID, or stray text between entries, stops
    // the reading there with one box, keeping the entries before it; entry 4 after the bad one is
    // not read. The 500 page returns 1 with no box.
    struct Case {
        Answer answer;
        int result;
        int count;
        int boxes;
    } cases[] = {
        {{200, many}, 0, 100, 0},
        {{200, "<r/>"}, 0, 0, 0},
        {{200, "<r>" + serverEntry(1) + serverEntry(2) + "<S SERVERID=\"1\" PLAYERID=\"1\"/>" + serverEntry(4) + "</r>"}, 0, 2, 1},
        {{200, "<r>" + serverEntry(1) + "<S IP=\"1\" PLAYERID=\"1\"/></r>"}, 0, 1, 1},
        {{200, "<r>" + serverEntry(1) + "stray text" + serverEntry(2) + "</r>"}, 0, 1, 1},
        {kHtml500, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ServerList list;
        // Set to 55 so each case proves the count is written, even when the request fails.
        list.count = 55;
        errorBoxes = 0;
        svc.answer("get_server", c.answer);
        EXPECT_EQ(web.get_server(list, profile), c.result) << c.answer.body.substr(0, 80);
        EXPECT_EQ(list.count, c.count) << c.answer.body.substr(0, 80);
        EXPECT_EQ(errorBoxes, c.boxes) << c.answer.body.substr(0, 80);
    }
    ServerList list;
    svc.close();
    // With the double closed, get_server returns 1 and leaves no entries.
    EXPECT_EQ(web.get_server(list, profile), 1);
    EXPECT_EQ(list.count, 0);
}

TEST_F(AccountService, RegistrationRequestsSendEveryParameter)
{
    svc.answer("set_server", "<r>7</r>");
    // The third argument goes out as CFT and the fourth as MAX_PLAYERS. DESC keeps its '&' raw, as
    // with get_id.
    EXPECT_EQ(web.set_server(profile, "dm_1", 3, 8, "abcdef", "no camping & fun", 1, "**--", 1, 0, 1), 7);
    EXPECT_EQ(lastRequest(), "method=set_server&LENUM=7&LEPASS=pw&LESOFT=2&LECOMMENT=dm_1&MAX_PLAYERS=8&CFT=3"
                             "&CLE_TOURNOIS=0&ROUND=0&MD5=abcdef&DESC=no camping & fun&PRIVEE=1&ARMES=**--"
                             "&THIRD=1&GDMG=0&ANTILAG=1&LAVERSION=151");
    web.set_server(profile, "m", 1, 0, "", "", 0, "*", 0, 0, 0);
    EXPECT_EQ(svc.requests("set_server").back().param("PRIVEE"), "0");
    EXPECT_EQ(svc.requests("set_server").back().param("CFT"), "1");

    // The spaces around the number are skipped.
    svc.answer("joinserver", "<r> 31 </r>");
    EXPECT_EQ(web.joinserver(profile, 12), 31);
    EXPECT_EQ(lastRequest(), "method=joinserver&LENUM=7&LEPASS=pw&LESOFT=2&SERVERID=12&LAVERSION=151");
    // LESCORE is taken from profile.score, not from an argument.
    profile.score = 250;
    EXPECT_EQ(web.quitter_server(profile, 31, 4, 2), 0);
    EXPECT_EQ(lastRequest(), "method=quitter_server&LENUM=7&LEPASS=pw&LESCORE=250&LAPARTIE=31&KILLER=4&KILLED=2&LAVERSION=151");
    EXPECT_EQ(web.delete_server(12, profile), 0);
    EXPECT_EQ(lastRequest(), "method=delete_server&LENUM=7&LEPASS=pw&CLE_SERVEUR=12&LAVERSION=151");
    EXPECT_EQ(web.set_mp3(profile, 9), 0);
    EXPECT_EQ(lastRequest(), "method=set_mp3&LENUM=7&LEPASS=pw&IDMP3=9&LAVERSION=151");
}

// The double's own memory, as the road tests use it: the list that registration and deletion change, seen
// through the game's own requests.
TEST_F(AccountService, TheServiceKeepsTheGamesListThatRegistrationChanges)
{
    // Accounts 7 and 8. The fixture's profile logs in as account 7, as its LENUM=7 and LEPASS=pw
    // show.
    svc.useState([](test::AccountServiceState& s) {
        s.addAccount({7, "alice", "pw", "alice"});
        s.addAccount({8, "bob", "pw8", "bob"});
    });
    // joiner has account 8's right password; stranger has the same id with a wrong one.
    PlayerProfile joiner;
    joiner.id = 8;
    std::strcpy(joiner.password, "pw8");
    PlayerProfile stranger;
    stranger.id = 8;
    std::strcpy(stranger.password, "wrong");

    const int32_t key = web.set_server(profile, "duel", 0, 4, "0123", "pas de camping", 0, "**", 0, 0, 0);
    ASSERT_GT(key, 0);
    // A wrong password registers nothing and returns 0.
    EXPECT_EQ(web.set_server(stranger, "duel", 0, 4, "", "", 0, "**", 0, 0, 0), 0);
    ServerList list;
    ASSERT_EQ(web.get_server(list, joiner), 0);
    ASSERT_EQ(list.count, 1);
    EXPECT_STREQ(list.entries[0].ip, "127.0.0.1");
    EXPECT_EQ(list.entries[0].serverId, key);
    EXPECT_EQ(list.entries[0].playerId, 7);
    EXPECT_STREQ(list.entries[0].name, "alice");
    EXPECT_STREQ(list.entries[0].mapName, "duel");
    EXPECT_STREQ(list.entries[0].md5, "0123");
    EXPECT_STREQ(list.entries[0].description, "pas de camping");

    // Where the host's session is reached, told by the test; registering again replaces the entry.
    svc.withState([](test::AccountServiceState& s) { s.setGameAddress(7, "127.0.0.1:2400"); });
    const int32_t again = web.set_server(profile, "duel", 0, 4, "0123", "", 0, "**", 0, 0, 0);
    ASSERT_EQ(web.get_server(list, joiner), 0);
    ASSERT_EQ(list.count, 1);
    EXPECT_EQ(list.entries[0].serverId, again);
    EXPECT_STREQ(list.entries[0].ip, "127.0.0.1:2400");

    EXPECT_GT(web.joinserver(joiner, again), 0);
    EXPECT_EQ(web.joinserver(joiner, key), 0) << "a replaced key is no longer listed";
    EXPECT_EQ(web.joinserver(stranger, again), 0);

    // Only the game's own host removes it.
    web.delete_server(again, joiner);
    ASSERT_EQ(web.get_server(list, joiner), 0);
    EXPECT_EQ(list.count, 1);
    // Only after the host's own delete does the list become empty.
    web.delete_server(again, profile);
    ASSERT_EQ(web.get_server(list, joiner), 0);
    EXPECT_EQ(list.count, 0);

    // A death report counts the victim's death and the killer's kill.
    web.startSeFaireTuer(&joiner, 7, 1, 2, 1);
    // The report is sent in the background, so the kill count is polled under the state lock until
    // it changes.
    int kills = 0;
    EXPECT_TRUE(testsupport::waitUntil([&] {
        svc.withState([&](test::AccountServiceState& s) { kills = s.account(7)->kills; });
        return kills != 0;
    })) << "the death report never reached the service";
    EXPECT_EQ(kills, 1);
    svc.withState([](test::AccountServiceState& s) { EXPECT_EQ(s.account(8)->deaths, 1); });
    ASSERT_EQ(svc.requests("se_faire_tuer").size(), 1u);
    EXPECT_EQ(svc.requests("se_faire_tuer")[0].param("HS"), "1");
}

TEST_F(AccountService, RegistrationResultsOnFailures)
{
    // abc gives 0, and each error page raises one box per request whose reply is read.
    struct Case {
        Answer answer;
        int32_t value;
        int boxes;
    } cases[] = {
        {{200, "<r>abc</r>"}, 0, 0},
        {{200, "<r>12<x>3</x></r>"}, 123, 0}, // the root's whole text
        {kHtml500, 0, 1},
    };
    for (const Case& c : cases) {
        svc.answer("set_server", c.answer);
        svc.answer("joinserver", c.answer);
        errorBoxes = 0;
        EXPECT_EQ(web.set_server(profile, "m", 0, 0, "", "", 0, "", 0, 0, 0), c.value);
        EXPECT_EQ(web.joinserver(profile, 1), c.value);
        // Two boxes per error page: set_server and joinserver each read their reply.
        EXPECT_EQ(errorBoxes, 2 * c.boxes);
        // Replies of the unread requests do not matter, even an error page.
        EXPECT_EQ(web.quitter_server(profile, 1, 0, 0), 0);
    }
    // With the double closed, set_server and joinserver return 0. quitter_server, delete_server
    // and set_mp3 return 1. None shows a box.
    svc.close();
    errorBoxes = 0;
    EXPECT_EQ(web.set_server(profile, "m", 0, 0, "", "", 0, "", 0, 0, 0), 0);
    EXPECT_EQ(web.joinserver(profile, 1), 0);
    EXPECT_EQ(web.quitter_server(profile, 1, 0, 0), 1);
    EXPECT_EQ(web.delete_server(1, profile), 1);
    EXPECT_EQ(web.set_mp3(profile, 1), 1);
    EXPECT_EQ(errorBoxes, 0);
}

TEST_F(AccountService, CataloguesReadEntriesAndRefuseUnsafeNames)
{
    DownloadList maps;
    std::strcpy(maps.entries[0].wadMd5, "oldwad");
    std::strcpy(maps.entries[0].comment, "stale");
    std::strcpy(maps.entries[0].host, "stale");
    // The first entry has no comment or host; those fields are emptied while the absent WADMD5
    // keeps its old value. The third entry has two NAMEs, where the last, ctf_2, is kept. Its
    // 300-character MAPPEUR becomes a 200-character comment, and the lowercase mappeur is ignored.
    svc.answer("get_map", "<maps>\n <m><NAME>dm_1</NAME><BSPMD5>b1</BSPMD5></m>\n"
                          " <m><NAME>../../../etc/passwd</NAME><HOST>evil</HOST></m>\n"
                          " <m><NAME>ctf-2.v2</NAME><NAME>ctf_2</NAME><MAPPEUR>" + std::string(300, 'a') +
                          "</MAPPEUR><WADMD5>w2</WADMD5><HOST>dl.example</HOST><mappeur>x</mappeur></m>\n</maps>");
    EXPECT_EQ(web.get_map(maps, profile), 0);
    EXPECT_EQ(lastRequest(), "method=get_map&LENUM=7&LEPASS=pw&LESOFT=2&LAVERSION=151");
    ASSERT_EQ(maps.count, 3);
    EXPECT_STREQ(maps.entries[0].name, "dm_1");
    EXPECT_STREQ(maps.entries[0].comment, ""); // emptied, not stale
    EXPECT_STREQ(maps.entries[0].host, "");
    EXPECT_STREQ(maps.entries[0].wadMd5, "oldwad"); // absent: the slot keeps it
    EXPECT_STREQ(maps.entries[0].bspMd5, "b1");
    // The refused name keeps its slot, nameless.
    EXPECT_STREQ(maps.entries[1].name, "");
    EXPECT_STREQ(maps.entries[2].name, "ctf_2");
    EXPECT_EQ(std::strlen(maps.entries[2].comment), 200u);
    EXPECT_STREQ(maps.entries[2].host, "dl.example");
    EXPECT_STREQ(maps.entries[2].wadMd5, "w2");

    DownloadList music;
    std::string many = "<r>";
    for (int i = 0; i < 120; ++i)
        many += "<t><NAME>t" + std::to_string(i) + "</NAME><ID>" + std::to_string(i) + "abc</ID><COMMENTAIRE>c</COMMENTAIRE></t>";
    svc.answer("get_mp3", many + "</r>");
    EXPECT_EQ(web.get_mp3(music, profile), 0);
    EXPECT_EQ(lastRequest(), "method=get_mp3&LENUM=7&LEPASS=pw&LESOFT=2&LAVERSION=151");
    ASSERT_EQ(music.count, 100);
    EXPECT_EQ(music.entries[99].id, 99);
    EXPECT_STREQ(music.entries[99].name, "t99");
    EXPECT_STREQ(music.entries[99].comment, "c");
    EXPECT_EQ(errorBoxes, 0);

    // An error page still returns 0 but empties the list and shows one box. A closed double
    // empties the list without a box.
    svc.answer("get_map", kHtml500);
    EXPECT_EQ(web.get_map(maps, profile), 0);
    EXPECT_EQ(maps.count, 0);
    EXPECT_EQ(errorBoxes, 1);
    svc.close();
    EXPECT_EQ(web.get_mp3(music, profile), 0);
    EXPECT_EQ(music.count, 0);
    EXPECT_EQ(errorBoxes, 1);
}

TEST_F(AccountService, OfflineCataloguesListLocalFiles)
{
    // The process id in the folder name keeps concurrent runs from sharing a folder.
    fs::path data = fs::temp_directory_path() / ("vt_online_data_" + std::to_string(::getpid()));
    fs::remove_all(data);
    fs::create_directories(data / "map");
    fs::create_directories(data / "mp3");
    // Only regular files ending in lowercase ".wad" count: a.bsp, C.WAD, x.wad.bak and the dir.wad
    // folder are left out. The names come back without the extension, a before b.
    for (const char* f : {"b.wad", "a.wad", "a.bsp", "C.WAD", "x.wad.bak"})
        std::ofstream(data / "map" / f) << "x";
    fs::create_directories(data / "map" / "dir.wad");
    for (int i = 0; i < 120; ++i)
        std::ofstream(data / "mp3" / ("t" + std::to_string(1000 + i) + ".mp3")) << "x";
    web.dataDir = data.string();
    web.setOffline(true);

    DownloadList maps;
    std::strcpy(maps.entries[0].wadMd5, "old");
    maps.entries[0].id = 5;
    EXPECT_EQ(web.get_map(maps, profile), 0);
    ASSERT_EQ(maps.count, 2);
    EXPECT_STREQ(maps.entries[0].name, "a");
    // The md5 of a listed local map is emptied, while the slot's id is kept.
    EXPECT_STREQ(maps.entries[0].wadMd5, "");
    EXPECT_EQ(maps.entries[0].id, 5);
    EXPECT_STREQ(maps.entries[1].name, "b");

    DownloadList music;
    EXPECT_EQ(web.get_mp3(music, profile), 0);
    // The 120 local tracks are cut to 100, like a service reply.
    EXPECT_EQ(music.count, 100);
    EXPECT_STREQ(music.entries[0].name, "t1000");

    // A missing data folder gives 0 and an empty list.
    web.dataDir = (data / "none").string();
    EXPECT_EQ(web.get_map(maps, profile), 0);
    EXPECT_EQ(maps.count, 0);
    fs::remove_all(data);
}

TEST_F(AccountService, OfflineOnlyGetIdStillReachesTheService)
{
    web.setOffline(true);
    svc.answer("get_id", "<r><ID_PLAYER>5</ID_PLAYER></r>");
    ServerList servers;
    DownloadList maps, music;
    web.dataDir = "/nonexistent-vt-data";
    EXPECT_EQ(web.get_id("a", "b"), 5);
    EXPECT_EQ(web.get_server(servers, profile), 0);
    // Offline, set_server and joinserver return 1 without a request, while the other calls return
    // 0.
    EXPECT_EQ(web.set_server(profile, "m", 0, 0, "", "", 0, "", 0, 0, 0), 1);
    EXPECT_EQ(web.joinserver(profile, 1), 1);
    EXPECT_EQ(web.quitter_server(profile, 1, 0, 0), 0);
    EXPECT_EQ(web.delete_server(1, profile), 0);
    EXPECT_EQ(web.get_map(maps, profile), 0);
    EXPECT_EQ(web.get_mp3(music, profile), 0);
    EXPECT_EQ(web.set_mp3(profile, 1), 0);
    web.startGetNiveauGrade(&profile);
    web.startSeFaireTuer(&profile, 1, 2, 3, 0);
    // shutdown runs before the requests are counted, so the count also covers the two background
    // starts above.
    web.shutdown();
    auto requests = svc.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "get_id");
    // Offline, get_server fills three fixed local entries, each with its comment equal to its IP.
    ASSERT_EQ(servers.count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(servers.entries[i].name, "LOCALPLAYER");
        EXPECT_STREQ(servers.entries[i].description, "NO RULES !");
        EXPECT_STREQ(servers.entries[i].comment, servers.entries[i].ip);
    }
}
