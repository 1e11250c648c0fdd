// Grade and death reports: request bytes, grade values, one-after-the-other threads, failures, shutdown.
#include "online/player_profile.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

using Answer = test::AccountServiceDouble::Answer;

namespace {

class Reports : public ::testing::Test {
protected:
    static constexpr uint32_t kKey = 0x0BADF00Du;
    test::AccountServiceDouble svc{kKey};
    WebClient web{kKey};
    PlayerProfile profile;

    void SetUp() override
    {
        web.setAccountHost(svc.host());
        // The game's 5 s bounds are reached by a loaded machine's answers too.
        web.httpOptions = {testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs};
        profile.id = 7;
        std::strcpy(profile.password, "pw");
    }
    // Waits for every report thread of the client started so far.
    static void finish(WebClient& client, int deadlineMs = testsupport::kGenerousWaitMs)
    {
        EXPECT_TRUE(testsupport::waitUntil([&] { return client.runningThreads() == 0; }, deadlineMs, 2))
            << "a report thread never ended";
    }
    void finish() { finish(web); }
};

} // namespace

TEST_F(Reports, TwoReportsNeverOverlapAndBothUpdateTheGrade)
{
    svc.answer("get_niveau_grade", Answer{200, "<r><IDGRADE>5</IDGRADE><NOMGRADE>Caporal</NOMGRADE><NIVEAU>12</NIVEAU>"
                                               "<LVLARME>3</LVLARME></r>", "text/xml", 300});
    svc.answer("se_faire_tuer", Answer{200, "<r><IDGRADE>4</IDGRADE></r>", "text/xml", 300});
    web.startGetNiveauGrade(&profile);
    web.startSeFaireTuer(&profile, 3, 11, 12, 1);
    web.startSeFaireTuer(&profile, 3, 11, 12, 0);
    finish();
    auto requests = svc.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(svc.maxConcurrent(), 1);
    EXPECT_FALSE(web.busy.load());
    EXPECT_EQ(svc.requests("get_niveau_grade")[0].text, "method=get_niveau_grade&J=7&LAVERSION=151");
    auto deaths = svc.requests("se_faire_tuer");
    ASSERT_EQ(deaths.size(), 2u);
    std::vector<std::string> texts = {deaths[0].text, deaths[1].text};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts[0], "method=se_faire_tuer&V=7&P=pw&T=3&PV=11&PT=12&HS=0&LAVERSION=151");
    EXPECT_EQ(texts[1], "method=se_faire_tuer&V=7&P=pw&T=3&PV=11&PT=12&HS=1&LAVERSION=151");
    GradeState s = profile.takeGradeState();
    EXPECT_TRUE(s.gradeUpdated);
    EXPECT_TRUE(s.gradeChanged);
}

TEST_F(Reports, GradeRequestsNeverPileUp)
{
    // Twenty kills while the service holds the first request: one request on its way, and one more after it
    // for the kills that came meanwhile, whose reply the profile keeps.
    svc.hold("get_niveau_grade");
    for (int i = 0; i < 20; ++i) {
        web.startGetNiveauGrade(&profile);
        EXPECT_LE(web.threadCount(), 2u);
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return !svc.requests().empty(); })) << "the grade was never asked for";
    web.startGetNiveauGrade(&profile);
    EXPECT_LE(web.threadCount(), 2u);
    svc.letGo("get_niveau_grade", Answer{200, "<r><IDGRADE>5</IDGRADE></r>"});
    svc.letGo("get_niveau_grade", Answer{200, "<r><IDGRADE>6</IDGRADE></r>"});
    finish();
    EXPECT_EQ(svc.requests("get_niveau_grade").size(), 2u);
    EXPECT_EQ(profile.takeGradeState().grade, 6);
    // Once the last one is done, the next kill asks again.
    svc.letGo("get_niveau_grade", Answer{200, "<r><IDGRADE>7</IDGRADE></r>"});
    web.startGetNiveauGrade(&profile);
    finish();
    EXPECT_EQ(svc.requests("get_niveau_grade").size(), 3u);
    EXPECT_EQ(profile.takeGradeState().grade, 7);
}

TEST_F(Reports, GradeValuesAndTheirDefaults)
{
    struct Case {
        const char* reply;
        int32_t grade;
        const char* name;
        int32_t level;
        int32_t weaponLevel;
    } cases[] = {
        {"<r><IDGRADE>5</IDGRADE><NOMGRADE>Caporal</NOMGRADE><NIVEAU>12</NIVEAU><LVLARME>3</LVLARME></r>", 5, "Caporal", 12, 3},
        {"<r><OTHER>1</OTHER></r>", 0, "", 0, 1},
        {"<r><X><IDGRADE>5</IDGRADE><LVLARME>3</LVLARME></X></r>", 0, "", 0, 1},
        {"<r><IDGRADE>7abc</IDGRADE><NIVEAU>abc</NIVEAU><IDGRADE>8</IDGRADE><idgrade>9</idgrade></r>", 8, "", 0, 1},
        {"<r><NOMGRADE>" "0123456789012345678901234567890123456789012345678901234567890123456789" "</NOMGRADE></r>", 0,
         "0123456789012345678901234567890123456789012345678", 0, 1},
    };
    for (const Case& c : cases) {
        PlayerProfile p;
        p.id = 1;
        svc.answer("get_niveau_grade", c.reply);
        web.startGetNiveauGrade(&p);
        finish();
        GradeState s = p.takeGradeState();
        EXPECT_TRUE(s.gradeUpdated) << c.reply;
        EXPECT_EQ(s.grade, c.grade) << c.reply;
        EXPECT_STREQ(s.gradeName, c.name) << c.reply;
        EXPECT_EQ(s.level, c.level) << c.reply;
        EXPECT_EQ(s.weaponLevel, c.weaponLevel) << c.reply;
    }
}

TEST_F(Reports, AFailedSendChangesNothing)
{
    svc.answer("se_faire_tuer", Answer{500, "<html><body>down<br></body></html>", "text/html"});
    web.startSeFaireTuer(&profile, 1, 2, 3, 0);
    finish();
    ASSERT_EQ(svc.requests().size(), 1u);
    WebClient closed(kKey);
    closed.setAccountHost(svc.host());
    svc.close();
    closed.startGetNiveauGrade(&profile);
    finish(closed);
    GradeState s = profile.takeGradeState();
    EXPECT_FALSE(s.gradeUpdated || s.gradeChanged || s.promoted);
    EXPECT_EQ(s.grade, 10);
    EXPECT_STREQ(s.gradeName, "MODE LAN");
    EXPECT_EQ(s.weaponLevel, 4);
    EXPECT_FALSE(closed.busy.load());
}

TEST_F(Reports, OfflineSendsNothingAndLeavesTheBusyMark)
{
    web.setOffline(true);
    web.busy.store(true);
    web.startGetNiveauGrade(&profile);
    web.startSeFaireTuer(&profile, 1, 2, 3, 1);
    finish();
    EXPECT_TRUE(web.busy.load());
    EXPECT_TRUE(svc.requests().empty());
    EXPECT_FALSE(profile.takeGradeState().gradeUpdated);
}

TEST_F(Reports, ShutdownEndsWaitingAndRunningThreads)
{
    // One report waits for the busy mark held elsewhere, one is stuck in an exchange the service holds:
    // shutdown must end both, and nothing touches the profile afterwards.
    svc.hold("se_faire_tuer");
    auto slow = std::make_unique<WebClient>(kKey);
    slow->setAccountHost(svc.host());
    slow->httpOptions = web.httpOptions;
    slow->startSeFaireTuer(&profile, 1, 2, 3, 0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !svc.requests().empty(); }, testsupport::kGenerousWaitMs, 1));
    slow->startGetNiveauGrade(&profile); // waits: the first one holds busy
    EXPECT_EQ(slow->threadCount(), 2u);
    slow->shutdown();
    EXPECT_EQ(slow->threadCount(), 0u);
    EXPECT_FALSE(slow->busy.load());
    slow.reset();
    EXPECT_FALSE(profile.takeGradeState().gradeUpdated);
    EXPECT_EQ(svc.requests().size(), 1u);
}

TEST_F(Reports, ShutdownAbandonsAReplyBeingParsed)
{
    // A grade reply near the attribute caps takes a while to parse; shutdown during the parse must not
    // wait for it, and the abandoned reply never reaches the profile.
    std::string body = "<r><IDGRADE>5</IDGRADE><NIVEAU>12</NIVEAU>";
    const int per = platform::kXmlMaxAttributesPerElement - 4;
    for (int e = 0; e < platform::kXmlMaxAttributes / per - 1; ++e) {
        body += "<pad";
        for (int i = 0; i < per; ++i)
            body += " a" + std::to_string(i) + "='" + std::string(24, 'x') + "'";
        body += "/>";
    }
    body += "</r>";
    svc.answer("get_niveau_grade", Answer{200, body, "text/xml", 0});
    // A busy machine may run the whole parse before this thread looks again: that try shows nothing, and
    // another client tries again, for as long as the generous deadline.
    bool caught = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::kGenerousWaitMs);
    while (!caught && std::chrono::steady_clock::now() < end) {
        WebClient w{kKey};
        w.setAccountHost(svc.host());
        w.httpOptions = web.httpOptions;
        w.startGetNiveauGrade(&profile);
        while (w.parsesInProgress() == 0 && w.runningThreads() > 0)
            std::this_thread::yield();
        caught = w.parsesInProgress() == 1;
        w.shutdown();
        if (!caught) {
            profile.takeGradeState();
            continue;
        }
        EXPECT_EQ(w.threadCount(), 0u);
        EXPECT_EQ(w.parsesInProgress(), 0);
        EXPECT_FALSE(profile.takeGradeState().gradeUpdated);
    }
    ASSERT_TRUE(caught) << "in every try the reply was parsed before the test could see it";

    // The same reply, left alone, is taken.
    WebClient calm{kKey};
    calm.setAccountHost(svc.host());
    calm.httpOptions = web.httpOptions;
    calm.startGetNiveauGrade(&profile);
    finish(calm, testsupport::kHeavyWorkMs);
    EXPECT_TRUE(profile.takeGradeState().gradeUpdated);
}
