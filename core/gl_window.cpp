// GLWindow on an SFML render window: creation, teardown, presenting, input state and GL extension info.
#include "core/gl_window.h"

#include "core/exceptions.h"

#include <SFML/Graphics/RenderWindow.hpp>
#include <SFML/OpenGL.hpp>
#include <SFML/Window/Context.hpp>
#include <SFML/Window/Mouse.hpp>

#include <cstring>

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
    mouseLeft = mouseRight = mouseMiddle = false;
    wheelDelta = 0;
    wheelMoved = false;
    mouseX = mouseY = 0;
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
    if (renderWindow && renderWindow->isOpen())
        sf::Mouse::setPosition(sf::Vector2i(x, y), *renderWindow);
}

bool GLWindow::pumpOneMessage()
{
    return platform::pumpOneMessage(renderWindow && renderWindow->isOpen() ? renderWindow.get() : nullptr, *this);
}

void GLWindow::onKeyDown(int vk)
{
    // Escape is recorded like any key; it does not end the game.
    keys[vk & 0xff] = true;
}

void GLWindow::onKeyUp(int vk) { keys[vk & 0xff] = false; }

void GLWindow::onMouseMove(int x, int y)
{
    mouseX = x;
    mouseY = y;
}

void GLWindow::onMouseButton(int button, bool down)
{
    if (button == 0)
        mouseLeft = down;
    else if (button == 1)
        mouseRight = down;
    else if (button == 2)
        mouseMiddle = down;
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
