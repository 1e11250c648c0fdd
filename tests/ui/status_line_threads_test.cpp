// The status line drawn frame after frame while a grade reply lands on its request thread: the line reads the
// grade fields the reply writes, so it shows the new grade once the reply is in, and ThreadSanitizer (label
// threads) finds the two threads never touch those fields at once.
#include "core/engine.h"
#include "online/player_profile.h"
#include "online/web_client.h"
#include "support/account_service/account_service_double.h"
#include "support/ui/recording_renderer.h"
#include "support/wait_until.h"
#include "support/patient_web_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(StatusLineThreads, ShowsTheGradeAReplyBringsWhileItIsDrawn)
{
    constexpr uint32_t kKey = 0x5eedu;
    test::AccountServiceDouble svc{kKey};
    svc.answer("get_niveau_grade", "<r><IDGRADE>5</IDGRADE><NOMGRADE>Caporal</NOMGRADE><NIVEAU>12</NIVEAU>"
                                   "<LVLARME>3</LVLARME></r>");
    RecordingRenderer rec;
    Engine e;
    e.lanMode = false;
    e.config.debug = false;
    e.profile = std::make_shared<PlayerProfile>();
    e.profile->id = 7;
    e.web = testsupport::patientWebClient(kKey);
    e.web->setAccountHost(svc.host());
    // One frame's status line, as drawn.
    auto statusLine = [&] {
        rec.clear();
        e.drawStatusLine();
        return rec.texts.empty() ? std::string() : rec.texts.back().text;
    };
    auto shows = [&](const std::string& prefix) { return statusLine().rfind(prefix, 0) == 0; };

    EXPECT_TRUE(shows("Niveau: 0 | Grade: MODE LAN | N.Armes: 4 | FPS: ")) << statusLine();
    e.web->startGetNiveauGrade(e.profile.get());
    EXPECT_TRUE(testsupport::waitUntil([&] { return shows("Niveau: 12 | Grade: Caporal | N.Armes: 3 | FPS: "); }, testsupport::kGenerousWaitMs, 1))
        << statusLine();
    ASSERT_EQ(svc.requests("get_niveau_grade").size(), 1u);
    e.releaseOnlineServices();
}
