// EngineCoreData: the engine core's share of Engine's fields (settings, clocks, camera, storm); data only.
#pragma once

#include "core/config_settings.h"
#include "core/frame_tasks.h"
#include "core/frame_timer.h"
#include "core/matrix4f.h"
#include "core/vec3.h"

#include <cstdint>
#include <memory>

struct EngineCoreData {
    std::unique_ptr<FrameTimer> frameTimer;
    ConfigSettings config;
    FpsCounter fps;
    Vec3f followLookAt;
    bool stormDark = false;
    bool stormOn = false;
    float stormFlash = 0.f;
    float flashWindows[5] = {5, 6, 10, 11, 13};
    uint32_t stateSendTime = 0;
    uint32_t presenceTime = 0;
    uint32_t hostCheckTime = 0;
    int32_t stateSendPeriod = 50;
    Camera viewCamera;
    int32_t deathViewState = 0;
    int32_t windowCenterX = 0;
    int32_t windowCenterY = 0;
    // Work other threads hand to the frame, run at its start (the rule: online/session_threads.h).
    FrameTasks frameTasks;
};
