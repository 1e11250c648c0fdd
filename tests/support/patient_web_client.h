// A web client for tests against the service doubles: its time-outs are the generous deadline, so a machine
// too loaded to answer within the game's few seconds is never taken for a dead service.
#pragma once

#include "online/web_client.h"
#include "support/wait_deadlines.h"

#include <cstdint>
#include <memory>

namespace testsupport {

inline std::shared_ptr<WebClient> patientWebClient(uint32_t key)
{
    auto web = std::make_shared<WebClient>(key);
    web->httpOptions = {kGenerousWaitMs, kGenerousWaitMs, kGenerousWaitMs};
    return web;
}

} // namespace testsupport
