// Chat client: the character filter, push kinds, message formats, presence records, frame splitting,
// and the connection against the chat-server double (frames both ways, pushes, a dead server).
#include "support/chat_server/chat_server_double.h"
#include "online/chat_client.h"
#include "online/chat_protocol.h"
#include "online/web_client.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

namespace {

// Waits until the connection has queued n pushes (or the generous deadline passed); returns them.
std::vector<std::string> takeAtLeast(ChatConnection& c, std::size_t n)
{
    std::vector<std::string> all;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
    while (all.size() < n && std::chrono::steady_clock::now() < end) {
        for (std::string& p : c.takePushes())
            all.push_back(std::move(p));
        if (all.size() < n)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return all;
}

} // namespace

TEST(ChatText, SanitizerKeepsOnlyTheProtocolsCharacters)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"<racine><pseudo>bob</pseudo></racine>", "<racine><pseudo>bob</pseudo></racine>"},
        {"a\"b&c.d-e_f!g", "a b c d e f g"},
        {"/09:;<=>?@AZaz", "/09:;<=>?@AZaz"},
        {"[\\]^`{|}~", "         "},
        {std::string("\xE9t\xE9\n\t\x7F\x80", 7), " t     "},
        {"", ""},
    };
    for (const Case& c : cases) {
        std::string got = sanitizeChatText(c.in);
        EXPECT_EQ(got, c.out) << c.in;
        EXPECT_EQ(got.size(), c.in.size());
    }
}

TEST(ChatText, PushKindsByRootAndText)
{
    struct Case {
        const char* text;
        ChatMessageKind kind;
    } cases[] = {
        {"<racine><pseudo>bob</pseudo><msg>salut</msg></racine>", ChatMessageKind::ChatLine},
        {"<who><pseudo>x</pseudo></who>", ChatMessageKind::Who},
        {"<KILL></KILL>", ChatMessageKind::Kick},
        {"<KILL/>", ChatMessageKind::Kick},
        {"<NIGHT>1</NIGHT>", ChatMessageKind::DisarmOn},
        {"<NIGHT>0</NIGHT>", ChatMessageKind::DisarmOff},
        {"<NIGHT></NIGHT>", ChatMessageKind::DisarmOn},
        {"<SCROLL><LINE>a</LINE></SCROLL>", ChatMessageKind::Ticker},
        {"<m>x</m>", ChatMessageKind::M},
        {"<ECOUTEOFF/>", ChatMessageKind::ListenOff},
        {"<ECOUTEON/>", ChatMessageKind::ListenOn},
        // The storm's sense is the opposite of the disarm's.
        {"<STORM>0</STORM>", ChatMessageKind::StormOn},
        {"<STORM>1</STORM>", ChatMessageKind::StormOff},
        {"<storm>0</storm>", ChatMessageKind::None},
        {"<RACINE/>", ChatMessageKind::None},
        {"<racine>", ChatMessageKind::None},
        {"", ChatMessageKind::None},
        {"plain words", ChatMessageKind::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WebClient::classifyChatMessage(c.text), c.kind) << c.text;

    // An attribute's quotes become blanks after filtering, so the push no longer parses.
    std::string quoted = sanitizeChatText("<NIGHT a=\"1\">1</NIGHT>");
    EXPECT_EQ(WebClient::classifyChatMessage(quoted), ChatMessageKind::None);
    // A root name far past any known one is just unknown.
    std::string longRoot = "<" + std::string(500, 'A') + "/>";
    EXPECT_EQ(WebClient::classifyChatMessage(longRoot), ChatMessageKind::None);
}

TEST(ChatText, ReadersTakeChatLinesAndTickerText)
{
    std::string pseudo = "old", msg = "old";
    EXPECT_TRUE(WebClient::decodeChatLine("<racine><pseudo>a</pseudo><msg>one</msg><pseudo>bob</pseudo>"
                                          "<msg>salut a tous</msg></racine>",
                                          pseudo, msg));
    EXPECT_EQ(pseudo, "bob");
    EXPECT_EQ(msg, "salut a tous");
    EXPECT_FALSE(WebClient::decodeChatLine("<who><pseudo>x</pseudo></who>", pseudo, msg));

    EXPECT_EQ(WebClient::decodeScrollText("<SCROLL><LINE>un</LINE><X>no</X><LINE>deux</LINE></SCROLL>"), "un deux ");
    EXPECT_EQ(WebClient::decodeScrollText("<racine><LINE>un</LINE></racine>"), "");
    std::string longLine = "<SCROLL><LINE>" + std::string(500, 'z') + "</LINE></SCROLL>";
    EXPECT_EQ(WebClient::decodeScrollText(longLine), std::string(198, 'z') + " ");
}

TEST(ChatText, OutgoingLinesAreEscapedAndBounded)
{
    EXPECT_EQ(formatChatLine("bob", "salut", false), "<racine><pseudo>bob</pseudo><msg>salut</msg></racine>");
    EXPECT_EQ(formatChatLine("bob", "salut", true),
              "<racine><pseudo>bob</pseudo><msg>salut</msg><priv>oui</priv></racine>");
    // Text that tries to close the element and add its own stays text.
    EXPECT_EQ(formatChatLine("a&b", "</msg><priv>oui</priv> \"x\" > y", false),
              "<racine><pseudo>a&amp;b</pseudo><msg>&lt;/msg&gt;&lt;priv&gt;oui&lt;/priv&gt; &quot;x&quot; &gt; y</msg>"
              "</racine>");
    std::string huge = formatChatLine("bob", std::string(100000, '&'), true);
    EXPECT_LE(huge.size(), kChatMaxMessage);
    EXPECT_EQ(huge.substr(huge.size() - 31), "</msg><priv>oui</priv></racine>");
    EXPECT_EQ((huge.size() - 64) % 5, 0u); // never cut inside an entity
}

TEST(ChatText, PresenceRecordPerSituation)
{
    PresenceInputs base;
    base.name = "bob";
    base.score = 12;
    base.selectedMapName = "dm_1";
    base.serverKey = 77;
    struct Case {
        MenuState state;
        const char* site;
    } sites[] = {
        {MenuState::MainMenu, "Connexion v151"},     {MenuState::ServerList, "Liste des parties"},
        {MenuState::NoProfile, "Recherche session"}, {MenuState::SessionSearch, "Rejoindre  77"},
        {MenuState::CreateGame, "Creation dm_1"},    {MenuState::Start, "Etat 1100"},
        {MenuState::Quit, "Etat -1"},
    };
    for (const Case& c : sites) {
        PresenceInputs in = base;
        in.state = c.state;
        EXPECT_EQ(formatPresence(in), std::string("<who><pseudo>bob</pseudo><site>") + c.site +
                                          "</site><score>12</score></who>");
    }

    PresenceInputs dl = base;
    dl.downloadReceiving = true;
    dl.mapName = "ctf_2";
    dl.downloadPercent = 42;
    EXPECT_EQ(formatPresence(dl), "<who><pseudo>bob</pseudo><site>Dans le jeu</site><map>ctf_2 42/100</map>"
                                  "<score>12</score><life>0</life></who>");

    PresenceInputs cnx = base;
    cnx.playerCount = 3;
    cnx.state = MenuState::JoinConnecting;
    EXPECT_EQ(formatPresence(cnx), "<who><pseudo>bob</pseudo><site>CNX JOUEUR 3</site><score>12</score></who>");

    PresenceInputs game = base;
    game.playerCount = 2;
    game.state = MenuState::Joined;
    game.mapName = "ctf_2";
    game.ctfMode = true;
    game.teamMode = true;
    game.firstPlayerTeam = 1;
    game.teamScore = 5;
    game.life = 80;
    game.playerId = 9;
    game.isHost = true;
    game.disarmed = true;
    game.stormFlash = true;
    EXPECT_EQ(formatPresence(game),
              "<who><pseudo>bob</pseudo><site>Partie en cours v151</site><map>ctf_2 CTF #2</map><score>5</score>"
              "<life>80</life><id_player>9</id_player><host>1</host><MODE>3</MODE><DESARME>1</DESARME>"
              "<ECOUTE>0</ECOUTE><STORM>0</STORM></who>");
    game.ctfMode = false;
    game.teamMode = false;
    game.stormFlash = false;
    game.listening = true;
    game.name = "<b>";
    EXPECT_EQ(formatPresence(game),
              "<who><pseudo>&lt;b&gt;</pseudo><site>Partie en cours v151</site><map>ctf_2 </map><score>12</score>"
              "<life>80</life><id_player>9</id_player><host>1</host><MODE>0</MODE><DESARME>1</DESARME>"
              "<ECOUTE>1</ECOUTE><STORM>1</STORM></who>");
}

TEST(ChatFraming, SplitterCutsAtZeroBytesAndDropsOversize)
{
    ChatFrameSplitter s;
    std::vector<std::string> out;
    std::string stream = std::string("<a/>") + '\0' + '\0' + "<b>x</b>" + '\0' + "<c";
    for (char c : stream)
        s.feed(&c, 1, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0], "<a/>");
    EXPECT_EQ(out[1], "<b>x</b>");
    EXPECT_EQ(s.pending(), 2u);

    out.clear();
    std::string big(70000, 'x');
    s.feed(big.data(), big.size(), out);
    EXPECT_LE(s.pending(), kChatMaxMessage);
    std::string rest = std::string("y") + '\0' + "<ok/>" + '\0';
    s.feed(rest.data(), rest.size(), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], "<ok/>");
    EXPECT_EQ(s.dropped(), 1u);

    // Exactly the largest message is kept.
    out.clear();
    std::string edge = std::string(kChatMaxMessage, 'e') + '\0';
    s.feed(edge.data(), edge.size(), out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].size(), kChatMaxMessage);
}

TEST(ChatConnectionTest, ConnectResults)
{
    std::unique_ptr<ChatConnection> c;
    // The failures end the same whether they come at once or at the time-out: a short one spares the wait on
    // a name that does not resolve.
    ChatOptions quick;
    quick.connectTimeoutMs = 1000;
    // A port nobody listens on: connect fails, and the variable holds a connection so nobody retries.
    platform::net::TcpListener l;
    ASSERT_TRUE(l.listenLoopback());
    uint16_t closedPort = l.port();
    l.close();
    EXPECT_EQ(connectChatServer(c, "127.0.0.1", closedPort, quick), 4);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->connected());
    EXPECT_FALSE(c->sendMessage("<x/>"));
    EXPECT_EQ(connectChatServer(c, "", 2001, quick), 2);
    EXPECT_EQ(connectChatServer(c, "no-such-host.invalid", 2001, quick), 2);
    EXPECT_EQ(connectChatServer(c, "127.0.0.1:99999", 2001, quick), 2);
    EXPECT_EQ(connectChatServer(c, "127.0.0.1:", 2001, quick), 2);

    // The port written with the host wins over the one given (the setting may name a server off 2001).
    ChatServerDouble server;
    ChatOptions patient;
    patient.connectTimeoutMs = testsupport::kGenerousWaitMs;
    EXPECT_EQ(connectChatServer(c, ("127.0.0.1:" + std::to_string(server.port())).c_str(), closedPort, patient), 0);
    EXPECT_TRUE(server.waitForClient());
}

TEST(ChatServerDoubleTest, RelaysChatLinesBetweenClientsButNotPresence)
{
    ChatServerDouble server;
    server.setRelay(true);
    std::unique_ptr<ChatConnection> a, b, c;
    ASSERT_EQ(connectChatServer(a, "127.0.0.1", server.port()), 0);
    ASSERT_EQ(connectChatServer(b, "127.0.0.1", server.port()), 0);
    ASSERT_EQ(connectChatServer(c, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.waitForClients(3));

    ASSERT_TRUE(a->sendMessage(formatChatLine("alice", "salut", false)));
    ASSERT_TRUE(a->sendMessage("<who><pseudo>alice</pseudo><site>Liste des parties</site><score>0</score></who>"));
    ASSERT_TRUE(b->sendMessage(formatChatLine("bob", "coucou", false)));
    server.waitForFrames(3);

    // Every other client hears each line once; nobody hears its own line or a presence record. B's last line is
    // relayed after all that came before it: once each has heard it, nothing else is on its way.
    ASSERT_TRUE(b->sendMessage(formatChatLine("bob", "fin", false)));
    std::vector<std::string> atA = takeAtLeast(*a, 2), atB = takeAtLeast(*b, 1), atC = takeAtLeast(*c, 3);
    ASSERT_EQ(atA.size(), 2u);
    EXPECT_NE(atA[0].find("coucou"), std::string::npos);
    EXPECT_NE(atA[1].find("fin"), std::string::npos);
    ASSERT_EQ(atB.size(), 1u);
    EXPECT_NE(atB[0].find("salut"), std::string::npos);
    ASSERT_EQ(atC.size(), 3u);
    EXPECT_NE(atC[2].find("fin"), std::string::npos);

    // A client that leaves is dropped; the others still talk.
    c->close();
    EXPECT_TRUE(testsupport::waitUntil([&] { return server.clientCount() == 2; }));
    ASSERT_TRUE(b->sendMessage(formatChatLine("bob", "encore", false)));
    EXPECT_EQ(takeAtLeast(*a, 1).size(), 1u);
}

TEST(ChatConnectionTest, FramesBothWaysAndADeadServer)
{
    ChatServerDouble server;
    std::unique_ptr<ChatConnection> c;
    ASSERT_EQ(connectChatServer(c, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.waitForClient());

    // Client to server: byte-exact, each with one zero byte.
    std::string line = formatChatLine("bob", "a<b", false);
    EXPECT_TRUE(c->sendMessage(line));
    EXPECT_TRUE(c->sendMessage("<who/>"));
    std::vector<std::string> got = server.waitForFrames(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "<racine><pseudo>bob</pseudo><msg>a&lt;b</msg></racine>");
    EXPECT_EQ(got[1], "<who/>");

    // Server to client: whole, byte by byte, two in one write, an oversize one among them.
    ASSERT_TRUE(server.pushFrame("<STORM>0</STORM>"));
    ASSERT_TRUE(server.pushByteByByte(std::string("<racine><pseudo>bob</pseudo><msg>h\xE9!</msg></racine>") + '\0'));
    ASSERT_TRUE(server.pushRaw(std::string("<ECOUTEON/>") + '\0' + "<NIGHT>1</NIGHT>" + '\0'));
    ASSERT_TRUE(server.pushRaw(std::string(70000, 'Z') + '\0' + "<KILL/>" + '\0'));
    std::vector<std::string> pushes = takeAtLeast(*c, 5);
    ASSERT_EQ(pushes.size(), 5u);
    EXPECT_EQ(pushes[0], "<STORM>0</STORM>");
    EXPECT_EQ(pushes[1], "<racine><pseudo>bob</pseudo><msg>h  </msg></racine>");
    EXPECT_EQ(pushes[2], "<ECOUTEON/>");
    EXPECT_EQ(pushes[3], "<NIGHT>1</NIGHT>");
    EXPECT_EQ(pushes[4], "<KILL/>");

    // The server goes: the receive thread ends on its own, and sends fail quietly (no SIGPIPE).
    server.closeClient();
    EXPECT_TRUE(testsupport::waitUntil([&] { return c->receiveEnded(); }));
    auto oldPipe = std::signal(SIGPIPE, SIG_DFL); // a raised SIGPIPE would now end the test program
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(c->sendMessage(std::string(100000, 'q')));
    std::signal(SIGPIPE, oldPipe);
    c->close();
    c->close();
}

TEST(ChatConnectionTest, CloseWakesAWaitingReceiveThread)
{
    ChatServerDouble server;
    std::unique_ptr<ChatConnection> c;
    ASSERT_EQ(connectChatServer(c, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.waitForClient());
    // The server never closes: only our shutdown can end the receive thread, and so the close.
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        c->close();
        closed = true;
    });
    const auto woke = testsupport::waitUntil([&] { return closed.load(); });
    if (!woke)
        server.closeClient(); // the receive thread, and the close, end with the connection
    closer.join();
    EXPECT_TRUE(woke) << "the close waited for the server";
    EXPECT_TRUE(c->receiveEnded());
}
