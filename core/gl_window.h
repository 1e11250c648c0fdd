// GLWindow: the game window with its OpenGL context and raw input state, on an SFML render window.
#pragma once

#include <SFML/Graphics/RenderWindow.hpp>

#include <cstdint>
#include <string>
#include <vector>

class GLWindow {
public:
    GLWindow();
    ~GLWindow(); // not virtual: the Engine is always deleted through its own type
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // Opens the window "VANTORELLE" (client area width x height) and returns what onCreate returns.
    // Throws basic_exception "fullscreen failed" or "CreateWindowEx() failed".
    bool create(int width, int height, int colourDepth, int refreshRate, bool fullscreen);
    void destroyWindow();
    void clearInput();
    // Presents the frame.
    void display();

    // 2D overlay in window pixels, origin bottom-left; end2D restores both matrix stacks.
    void begin2D();
    void end2D();

    virtual bool onCreate() { return true; }
    virtual void onResize() {}
    virtual void onUserMessage() {}

    // Input events as the window delivers them (the message pump in platform/window translates SFML
    // events into these; tests drive them directly).
    void onKeyDown(int vk);
    void onKeyUp(int vk);
    void onMouseMove(int x, int y);
    void onMouseButton(int button, bool down); // 0 left, 1 right, 2 middle
    void onMouseWheel(int notches);            // positive away from the user
    void onSizeChanged(int w, int h, bool minimised);

    sf::RenderWindow renderWindow;
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    // Input block, indexed by Windows virtual-key code (config.ini stores those codes).
    bool keys[256];
    bool mouseLeft = false;
    bool mouseRight = false;
    bool mouseMiddle = false;
    int16_t wheelDelta = 0;
    bool wheelMoved = false;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
};

// The driver's extension names, read once a context is current.
struct GLInfo {
    std::vector<std::string> extensions;
    void query();
    bool hasExtension(const std::string& name) const;
};

extern GLInfo g_glInfo;
extern GLWindow* g_currentWindow;

// Mesa's gl.h already declares functions with the ARB names, so the fetched pointers live in a namespace.
namespace multitex {
using ActiveTextureProc = void (*)(unsigned int);
using MultiTexCoord2fvProc = void (*)(unsigned int, const float*);
extern ActiveTextureProc glActiveTextureARB;
extern MultiTexCoord2fvProc glMultiTexCoord2fvARB;
extern ActiveTextureProc glClientActiveTextureARB;
} // namespace multitex

// Fetches the three multitexture entry points; true only when the extension and all three exist.
bool initMultitexture();
