// A window event sink that keeps the key codes pressed and released, in order, and ignores the rest.
#pragma once

#include "platform/window/event_pump.h"

#include <vector>

struct Recorder : platform::WindowEventSink {
    std::vector<int> down, up;
    void onKeyDown(int vk, uint8_t) override { down.push_back(vk); }
    void onKeyUp(int vk) override { up.push_back(vk); }
    void onMouseMove(int, int) override {}
    void onMouseButton(int, bool) override {}
    void onMouseWheel(int) override {}
    void onSizeChanged(int, int, bool) override {}
    void onUserMessage() override {}
};
