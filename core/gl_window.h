// GLWindow: the game window with its OpenGL context and raw input state, on an SFML render window.
#pragma once

#include "platform/window/event_pump.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace sf {
class RenderWindow;
}

class GLWindow : public platform::WindowEventSink {
public:
    GLWindow();
    ~GLWindow() override;
    GLWindow(const GLWindow&) = delete;
    GLWindow& operator=(const GLWindow&) = delete;

    // Opens the window "VANTORELLE" (client area width x height) and returns what onCreate returns.
    // Throws basic_exception "fullscreen failed" or "CreateWindowEx() failed".
    bool create(int width, int height, int colourDepth, int refreshRate, bool fullscreen);
    void destroyWindow();
    void clearInput();
    // Presents the frame.
    void display();
    // Moves the mouse pointer to (x, y) in client pixels; nothing without an open window. The motion
    // event the display sends back for the move is not counted as a look move.
    void placeCursor(int x, int y);
    // The pointer's travel since the last call, summed over its motion events (the moves placeCursor
    // makes left out), and starts a new sum: the view turns by every move, even one that comes between a
    // frame's read of the input and its re-centring of the pointer.
    struct LookMove {
        int32_t x = 0, y = 0;
    };
    LookMove takeLookMove();

    // 2D overlay in window pixels, origin bottom-left; end2D restores both matrix stacks.
    void begin2D();
    void end2D();

    // Takes one pending message (user message or window event) and handles it; false when idle.
    bool pumpOneMessage();

    // The three hooks the Engine overrides.
    virtual bool onCreate() { return true; }
    virtual void onResize() {}
    void onUserMessage() override {}

    // Input as the message pump delivers it (tests drive these directly).
    void onKeyDown(int vk, uint8_t held) override;
    // A press with the modifiers the key table holds (for callers that drive the window directly).
    void onKeyDown(int vk);
    void onKeyUp(int vk) override;
    void onMouseMove(int x, int y) override;
    void onMouseButton(int button, bool down) override; // 0 left, 1 right, 2 middle
    void onMouseWheel(int notches) override;            // positive away from the user
    void onSizeChanged(int w, int h, bool minimised) override;
    // A frame has read the input: the changes that waited for it take effect, in order, until one meets a
    // key or button that has changed since this frame read it (a key also stops behind a button's change).
    void inputSeenByFrame();

    // Created by create(): SFML opens the X display as soon as a window object exists, and the game's
    // logic (and its tests) must be able to build a GLWindow without one.
    std::unique_ptr<sf::RenderWindow> renderWindow;
    int32_t width = 0;
    int32_t height = 0;
    bool fullscreen = false;
    // Input block, indexed by Windows virtual-key code (config.ini stores those codes).
    bool keys[256];
    // The modifiers (platform::HeldModifier bits) held at each key's last press, which decide what it types.
    uint8_t heldAtPress[256];
    bool mouseLeft = false;
    bool mouseRight = false;
    bool mouseMiddle = false;
    int16_t wheelDelta = 0;
    bool wheelMoved = false;
    int32_t mouseX = 0;
    int32_t mouseY = 0;
    // Key and mouse-button presses so far: what dismisses a shown error, as a click or a key closes a box.
    uint32_t presses = 0;

private:
    // The key table and the buttons hold only whether each is down, and the frames poll them: a press
    // released before any frame looked would be lost. So a key's or button's change waits until a frame
    // has seen its previous one, and the input after it waits behind it, in order (a quick "ut" still
    // types u before t, and "bb" two b).
    struct InputEvent {
        enum Kind : uint8_t { Key, Button, Move } kind;
        bool down;
        int a, b; // key code and the modifiers held at its press, or button, or the pointer's x and y
    };
    static constexpr size_t kButtonSlot = 256; // unseenChange_ index of mouse button 0
    static constexpr size_t kMaxWaitingInput = 256;
    void takeInput(const InputEvent& ev);
    bool applyInput(const InputEvent& ev, bool evenUnseen);
    bool unseenChange_[kButtonSlot + 3] = {};
    std::deque<InputEvent> waitingInput_;
    // The look's tracking, at each motion event's arrival (the waiting queue keeps only the last place).
    bool pointerSeen_ = false;
    int32_t lastPointerX_ = 0, lastPointerY_ = 0;
    LookMove lookMove_;
    bool warpPending_ = false;
    int32_t warpX_ = 0, warpY_ = 0;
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
