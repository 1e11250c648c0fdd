// GLWindow on an SFML render window: creation, teardown, presenting, input state and GL extension info.
#include "core/gl_window.h"

#include "core/exceptions.h"
#include "platform/window/keymap.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <SFML/Window/Context.hpp>
#include <SFML/Window/Mouse.hpp>

#include <algorithm>
#include <cstring>
#include <utility>

GLInfo g_glInfo;
GLWindow* g_currentWindow = nullptr;
namespace multitex {
ActiveTextureProc glActiveTextureARB = nullptr;
MultiTexCoord2fvProc glMultiTexCoord2fvARB = nullptr;
ActiveTextureProc glClientActiveTextureARB = nullptr;
} // namespace multitex

GLWindow::GLWindow() { clearInput(); }

GLWindow::~GLWindow()
{
    if (g_currentWindow == this)
        g_currentWindow = nullptr;
    destroyWindow();
}

void GLWindow::clearInput()
{
    for (bool& k : keys)
        k = false;
    std::fill(std::begin(heldAtPress), std::end(heldAtPress), uint8_t(0));
    mouseLeft = mouseRight = mouseMiddle = false;
    wheelDelta = 0;
    wheelMoved = false;
    mouseX = mouseY = 0;
    std::fill(std::begin(unseenChange_), std::end(unseenChange_), false);
    waitingInput_.clear();
    pointerSeen_ = warpPending_ = false;
    lookMove_ = {};
}

bool GLWindow::create(int w, int h, int colourDepth, int refreshRate, bool full)
{
    (void)refreshRate; // SFML picks the display's rate for a full-screen mode; there is no way to ask for one
    if (g_currentWindow) {
        g_currentWindow->destroyWindow();
        g_currentWindow = nullptr;
    }
    if (w <= 0 || h <= 0)
        throw basic_exception("CreateWindowEx() failed");

    sf::VideoMode mode(unsigned(w), unsigned(h), unsigned(colourDepth > 0 ? colourDepth : 32));
    sf::Uint32 style = sf::Style::Titlebar | sf::Style::Close;
    if (full) {
        if (!mode.isValid())
            throw basic_exception("fullscreen failed");
        style = sf::Style::Fullscreen;
    }
    // SFML sizes the client area; the Windows design sized the outer frame. The client area is what the
    // game draws into, so the settings now give exactly the drawn size.
    renderWindow = std::make_unique<sf::RenderWindow>();
    renderWindow->create(mode, "VANTORELLE", style, sf::ContextSettings(24, 8, 0));
    if (!renderWindow->isOpen())
        throw basic_exception("CreateWindowEx() failed");
    if (!full) {
        // SFML 2.5 centres the new window's y with the screen's width, which pushes it off the bottom.
        const sf::VideoMode desktop = sf::VideoMode::getDesktopMode();
        renderWindow->setPosition(sf::Vector2i(std::max(0, (int(desktop.width) - w) / 2),
                                               std::max(0, (int(desktop.height) - h) / 2)));
    }
    // Key codes follow the keyboard layout the way Windows gives them (the top-row digits on AZERTY).
    platform::readKeyLayoutFromDisplay();
    renderWindow->setMouseCursorVisible(false);
    renderWindow->setKeyRepeatEnabled(false);
    renderWindow->requestFocus();
    renderWindow->setActive(true);

    g_currentWindow = this;
    width = w;
    height = h;
    fullscreen = full;

    // The window's own context is the first one current here, so the extension list is read now.
    g_glInfo.query();

    onResize();
    return onCreate();
}

void GLWindow::destroyWindow()
{
    if (renderWindow && renderWindow->isOpen()) {
        renderWindow->setMouseCursorVisible(true);
        renderWindow->close();
    }
    renderWindow.reset();
    width = 0;
    height = 0;
    fullscreen = false;
}

void GLWindow::display()
{
    if (renderWindow && renderWindow->isOpen())
        renderWindow->display();
}

void GLWindow::placeCursor(int x, int y)
{
    const bool open = renderWindow && renderWindow->isOpen();
    // The display's own place for the pointer runs ahead of the events read so far: a move made since the
    // frame read them must still arrive, and the move back sends an event of its own only when the
    // pointer is elsewhere. Without a window the last place seen stands for it.
    sf::Vector2i at(lastPointerX_, lastPointerY_);
    if (open)
        at = sf::Mouse::getPosition(*renderWindow);
    if (at.x == x && at.y == y)
        return;
    warpPending_ = true;
    warpX_ = x;
    warpY_ = y;
    if (open)
        sf::Mouse::setPosition(sf::Vector2i(x, y), *renderWindow);
}

GLWindow::LookMove GLWindow::takeLookMove() { return std::exchange(lookMove_, LookMove{}); }

bool GLWindow::pumpOneMessage()
{
    return platform::pumpOneMessage(renderWindow && renderWindow->isOpen() ? renderWindow.get() : nullptr, *this);
}

void GLWindow::onKeyDown(int vk, uint8_t held)
{
    // Escape is recorded like any key; it does not end the game.
    takeInput({InputEvent::Key, true, vk & 0xff, held});
}

void GLWindow::onKeyDown(int vk)
{
    onKeyDown(vk, uint8_t((keys[0x10] ? platform::kShiftHeld : 0) | (keys[0x12] ? platform::kAltGrHeld : 0)));
}

void GLWindow::onKeyUp(int vk) { takeInput({InputEvent::Key, false, vk & 0xff, 0}); }

void GLWindow::onMouseMove(int x, int y)
{
    if (warpPending_ && x == warpX_ && y == warpY_) {
        warpPending_ = false; // the echo of placeCursor's move: no move of the player's
    } else if (pointerSeen_) {
        lookMove_.x += x - lastPointerX_;
        lookMove_.y += y - lastPointerY_;
    }
    pointerSeen_ = true;
    lastPointerX_ = x;
    lastPointerY_ = y;
    takeInput({InputEvent::Move, false, x, y});
}

void GLWindow::onMouseButton(int button, bool down)
{
    if (button >= 0 && button <= 2)
        takeInput({InputEvent::Button, down, button, 0});
}

void GLWindow::takeInput(const InputEvent& ev)
{
    if (ev.down && ev.kind != InputEvent::Move)
        ++presses;
    if (waitingInput_.empty() && applyInput(ev, false))
        return;
    // Only the pointer's last place behind a waiting release matters.
    if (ev.kind == InputEvent::Move && !waitingInput_.empty() && waitingInput_.back().kind == InputEvent::Move) {
        waitingInput_.back() = ev;
        return;
    }
    if (waitingInput_.size() >= kMaxWaitingInput) {
        // A flood no frame keeps up with: everything waiting goes through now, the presses it hides
        // are lost, and no key stays down.
        for (const InputEvent& w : waitingInput_)
            applyInput(w, true);
        waitingInput_.clear();
        applyInput(ev, true);
        return;
    }
    waitingInput_.push_back(ev);
}

bool GLWindow::applyInput(const InputEvent& ev, bool evenUnseen)
{
    if (ev.kind == InputEvent::Move) {
        mouseX = ev.a;
        mouseY = ev.b;
        return true;
    }
    bool& state = ev.kind == InputEvent::Key ? keys[ev.a] : ev.a == 0 ? mouseLeft : ev.a == 1 ? mouseRight : mouseMiddle;
    if (state == ev.down)
        return true; // a held key's repeat, or a release of a key already up: nothing changes
    // The frames find presses by comparing each key with its state in the frame before: a key's change
    // must be seen before it changes back, or the press (or the release between two presses) is lost.
    bool& unseen = unseenChange_[ev.kind == InputEvent::Key ? size_t(ev.a) : kButtonSlot + size_t(ev.a)];
    if (unseen && !evenUnseen)
        return false;
    // A frame reads the keys (the text entry, the controls) before the buttons (the widgets' clicks), so a
    // key that came after a button's change waits for a frame to have seen that change: otherwise the
    // letters typed right after a click on a box would reach the box that had the focus before it.
    if (ev.kind == InputEvent::Key && !evenUnseen &&
        std::any_of(unseenChange_ + kButtonSlot, std::end(unseenChange_), [](bool b) { return b; }))
        return false;
    state = ev.down;
    unseen = true;
    if (ev.kind == InputEvent::Key && ev.down)
        heldAtPress[ev.a] = uint8_t(ev.b);
    return true;
}

void GLWindow::inputSeenByFrame()
{
    std::fill(std::begin(unseenChange_), std::end(unseenChange_), false);
    while (!waitingInput_.empty() && applyInput(waitingInput_.front(), false))
        waitingInput_.pop_front();
}

void GLWindow::onMouseWheel(int notches)
{
    long d = long(notches) * 120;
    if (d > 32760)
        d = 32760;
    if (d < -32760)
        d = -32760;
    wheelDelta = int16_t(d);
    wheelMoved = true;
}

void GLWindow::onSizeChanged(int w, int h, bool minimised)
{
    if (minimised)
        return;
    width = w;
    height = h;
    // Text drawn through SFML follows the window's pixels after a resize.
    if (renderWindow && renderWindow->isOpen())
        renderWindow->setView(sf::View(sf::FloatRect(0.f, 0.f, float(w), float(h))));
    onResize();
}

void GLInfo::query()
{
    const GLubyte* ext = glGetString(GL_EXTENSIONS);
    if (!ext)
        return;
    const char* p = reinterpret_cast<const char*>(ext);
    while (*p) {
        const char* end = std::strchr(p, ' ');
        size_t n = end ? size_t(end - p) : std::strlen(p);
        if (n)
            extensions.emplace_back(p, n);
        if (!end)
            break;
        p = end + 1;
    }
}

bool GLInfo::hasExtension(const std::string& name) const
{
    for (const auto& e : extensions)
        if (e == name)
            return true;
    return false;
}

bool initMultitexture()
{
    if (!g_glInfo.hasExtension("GL_ARB_multitexture"))
        return false;
    multitex::glActiveTextureARB = reinterpret_cast<multitex::ActiveTextureProc>(sf::Context::getFunction("glActiveTextureARB"));
    multitex::glMultiTexCoord2fvARB = reinterpret_cast<multitex::MultiTexCoord2fvProc>(sf::Context::getFunction("glMultiTexCoord2fvARB"));
    multitex::glClientActiveTextureARB = reinterpret_cast<multitex::ActiveTextureProc>(sf::Context::getFunction("glClientActiveTextureARB"));
    return multitex::glActiveTextureARB && multitex::glMultiTexCoord2fvARB && multitex::glClientActiveTextureARB;
}
