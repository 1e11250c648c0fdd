// GLWindow on SFML (filled in by the window work).
#include "core/gl_window.h"
#include "core/exceptions.h"

GLInfo g_glInfo;
GLWindow* g_currentWindow = nullptr;
namespace multitex {
ActiveTextureProc glActiveTextureARB = nullptr;
MultiTexCoord2fvProc glMultiTexCoord2fvARB = nullptr;
ActiveTextureProc glClientActiveTextureARB = nullptr;
} // namespace multitex

GLWindow::GLWindow() { clearInput(); }
GLWindow::~GLWindow() {}
void GLWindow::clearInput()
{
    for (bool& k : keys)
        k = false;
    mouseLeft = mouseRight = mouseMiddle = false;
    wheelDelta = 0;
    wheelMoved = false;
    mouseX = mouseY = 0;
}
