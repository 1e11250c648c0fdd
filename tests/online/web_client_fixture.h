// A web client talking to the local account-service double as player 7, counting the account-service error
// boxes it raises.
#pragma once

#include "online/player_profile.h"
#include "online/web_client.h"
#include "platform/core/error_sink.h"
#include "support/account_service/account_service_double.h"
#include "support/wait_deadlines.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

class WebClientFixture : public ::testing::Test {
protected:
    explicit WebClientFixture(uint32_t key) : svc(key), web(key) {}

    test::AccountServiceDouble svc;
    WebClient web;
    PlayerProfile profile;
    std::atomic<int> errorBoxes{0};

    void SetUp() override
    {
        web.setAccountHost(svc.host());
        // The game's 5 s bounds are reached by a loaded machine's answers too.
        web.httpOptions = {testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs, testsupport::kGenerousWaitMs};
        profile.id = 7;
        std::strcpy(profile.password, "pw");
        platform::setErrorHook([this](const std::string& caption, const std::string& text) {
            if (caption == "VANTORELLE" && text == "erreur acc\xC3\xA9s xml")
                ++errorBoxes;
        });
    }
    void TearDown() override { platform::setErrorHook(nullptr); }
};
