// Engine: the one game object. Declared once here; its methods live in <folder>/engine/*.cpp of the
// subsystem they belong to. Members follow the design's declaration order where their types exist;
// each subsystem adds its own members in its block below.
#pragma once

#include "core/gl_window.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class FrameTimer;
class Cchat;

class Engine : public GLWindow {
public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Frees the long-lived objects of the running game; the destructor frees the rest.
    void release();

    bool onCreate() override;
    void onResize() override;
    void onUserMessage() override;
    int onModeSwitch() { return 0; }
    void onModelsLoaded() {}

    // One frame: clears, clocks, periodic work, menu or in-game pass, overlay, present, limit.
    void frame();

    // ---- engine core -------------------------------------------------------------------------
    int32_t state = 0; // MenuState; 1100 after onCreate, -1 ends the program
    bool menuMode = false;
    int32_t windowCenterX = 0;
    int32_t windowCenterY = 0;
    std::recursive_mutex sessionLock;
    std::recursive_mutex playerLock;

    // ---- media (textures, sound, music, text) -------------------------------------------------

    // ---- world ---------------------------------------------------------------------------------

    // ---- online services -------------------------------------------------------------------------

    // ---- user interface --------------------------------------------------------------------------
};

// The single Engine, null outside its lifetime.
extern Engine* g_engine;
