// GlutTextAtlas: each character is drawn by GLUT itself into its own square of the atlas (white where the bitmap
// sets a pixel, clear elsewhere); a string then draws those squares one texel per pixel in the raster colour with
// an alpha test that drops the clear texels, so the fragments written are the bitmap's.
#include "ui/glut_text_atlas.h"

#include "core/gl_framebuffer.h"
#include "core/gl_texture.h"

#include <GL/freeglut.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdlib>

namespace {

void* const kFont = GLUT_BITMAP_8_BY_13;

// Every state this file changes, as the caller had it.
class SavedState {
public:
    SavedState()
    {
        glGetIntegerv(GL_VIEWPORT, viewport_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc_);
        glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef_);
        glGetFloatv(GL_CURRENT_COLOR, colour_);
        texturing_ = glIsEnabled(GL_TEXTURE_2D);
        alphaTest_ = glIsEnabled(GL_ALPHA_TEST);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~SavedState()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GLenum(matrixMode_));
        glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture_));
        glAlphaFunc(GLenum(alphaFunc_), alphaRef_);
        alphaTest_ ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
        texturing_ ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
        glColor4fv(colour_);
    }
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;
    const GLint* viewport() const { return viewport_; }

private:
    GLint viewport_[4] = {}, texture_ = 0, matrixMode_ = GL_MODELVIEW, alphaFunc_ = GL_ALWAYS;
    GLfloat alphaRef_ = 0.f, colour_[4] = {};
    GLboolean texturing_ = GL_FALSE, alphaTest_ = GL_FALSE;
};

void windowPixels(int x, int y, int w, int h)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(x, x + w, y, y + h, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// Whether a textured square, alpha-tested, gives the fragments glBitmap gives in the current state.
bool squaresActAsBitmaps()
{
    const GLenum offStates[] = {GL_DEPTH_TEST, GL_STENCIL_TEST, GL_FOG,          GL_ALPHA_TEST,   GL_LIGHTING,
                                GL_CULL_FACE,  GL_COLOR_SUM,    GL_POLYGON_STIPPLE, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T};
    for (GLenum s : offStates)
        if (glIsEnabled(s))
            return false;
    GLint envMode = 0, program = 0, unit = 0, polygonMode[2] = {};
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    return envMode == GL_MODULATE && program == 0 && unit == GL_TEXTURE0 && polygonMode[0] == GL_FILL;
}

} // namespace

GlutTextAtlas::~GlutTextAtlas()
{
    if (texture_)
        glDeleteTextures(1, &texture_);
}

bool GlutTextAtlas::make()
{
    if (texture_ && glIsTexture(texture_))
        return true;
    texture_ = 0;
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    if (!version || std::atoi(version) < 3) { // framebuffer objects are core from 3.0
        unusable_ = true;
        return false;
    }
    glGenTextures(1, &texture_);
    defineTexelPerPixelTexture(texture_, kAtlasSize, kAtlasSize);
    const GLuint framebuffer = framebufferDrawingInto(texture_);
    if (!framebuffer) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
        unusable_ = true;
        return false;
    }
    {
        const SavedState saved;
        const GlFramebufferScope target(framebuffer);
        // The current raster position and colour go with the current bit: the caller's string starts there.
        glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_SCISSOR_BIT | GL_CURRENT_BIT);
        glDisable(GL_TEXTURE_2D);
        glDisable(GL_BLEND);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_ALPHA_TEST);
        glDisable(GL_FOG);
        glDisable(GL_LIGHTING);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glViewport(0, 0, kAtlasSize, kAtlasSize);
        windowPixels(0, 0, kAtlasSize, kAtlasSize);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4f(1.f, 1.f, 1.f, 1.f);
        for (int c = 1; c < 256; ++c) {
            glRasterPos2i((c % 16) * kCell + kMargin, (c / 16) * kCell + kMargin);
            glutBitmapCharacter(kFont, c);
            advance_[c] = glutBitmapWidth(kFont, c);
        }
        glPopAttrib(); // the clear colour goes with the colour-buffer bit
        lineHeight_ = glutBitmapHeight(kFont);
    }
    glDeleteFramebuffers(1, &framebuffer); // the texture keeps what was drawn
    return true;
}

bool GlutTextAtlas::usable() { return !unusable_ && squaresActAsBitmaps() && make(); }

void GlutTextAtlas::emitSquares(std::string_view s, float x0, float y0, float& dx, float& dy) const
{
    // A bitmap's pixels start at the whole pixel below its raster position (the font's origin offsets are
    // whole pixels, kept in the atlas squares), and the advances are whole pixels too.
    x0 = std::floor(x0);
    y0 = std::floor(y0);
    const float texel = 1.f / float(kAtlasSize);
    dx = dy = 0.f;
    for (unsigned char c : s) {
        // Where GLUT leaves the raster position: each character moves it right by its width, a newline back
        // to the line's start and down a line.
        if (c == '\n') {
            dx = 0.f;
            dy -= float(lineHeight_);
            continue;
        }
        if (c == 0)
            break;
        const float x = x0 + dx - kMargin, y = y0 + dy - kMargin;
        const float s0 = float((c % 16) * kCell) * texel, t0 = float((c / 16) * kCell) * texel;
        const float s1 = s0 + kCell * texel, t1 = t0 + kCell * texel;
        glTexCoord2f(s0, t0);
        glVertex2f(x, y);
        glTexCoord2f(s1, t0);
        glVertex2f(x + kCell, y);
        glTexCoord2f(s1, t1);
        glVertex2f(x + kCell, y + kCell);
        glTexCoord2f(s0, t1);
        glVertex2f(x, y + kCell);
        dx += float(advance_[c]);
    }
}

namespace {

// The states the squares are drawn with (window pixels, the atlas, the alpha test, the raster colour), all
// put back when it ends.
class SquareDrawScope {
public:
    SquareDrawScope(GLuint texture, const GLfloat colour[4])
    {
        const GLint* v = saved_.viewport();
        windowPixels(v[0], v[1], v[2], v[3]);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.f);
        glColor4fv(colour);
        glBegin(GL_QUADS);
    }
    ~SquareDrawScope() { glEnd(); }
    SquareDrawScope(const SquareDrawScope&) = delete;
    SquareDrawScope& operator=(const SquareDrawScope&) = delete;

private:
    SavedState saved_;
};

} // namespace

bool GlutTextAtlas::drawAtRasterPosition(const std::string& s)
{
    if (!usable())
        return false;
    GLint valid = GL_FALSE;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    GLfloat raster[4], colour[4];
    glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
    glGetFloatv(GL_CURRENT_RASTER_COLOR, colour);
    // The alpha test keeps the texels the bitmap sets, whose alpha is then the colour's: a colour of no alpha
    // would lose them all.
    if (!(colour[3] > 0.f))
        return false;
    float dx = 0.f, dy = 0.f;
    if (valid) {
        const SquareDrawScope draw(texture_, colour);
        emitSquares(s, raster[0], raster[1], dx, dy);
    }
    // Moves the raster position without drawing, as GLUT's own advances do (nothing moves an invalid one).
    glBitmap(0, 0, 0.f, 0.f, dx, dy, nullptr);
    return true;
}

bool GlutTextAtlas::drawLines(const Line* lines, size_t count)
{
    if (count == 0)
        return true;
    if (!usable())
        return false;
    struct Start {
        bool valid;
        float x, y;
    };
    std::vector<Start> starts(count);
    GLfloat colour[4] = {};
    for (size_t i = 0; i < count; ++i) {
        glRasterPos2i(lines[i].x, lines[i].y);
        GLint valid = GL_FALSE;
        glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
        GLfloat raster[4];
        glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
        starts[i] = {valid != GL_FALSE, raster[0], raster[1]};
        if (i == 0)
            glGetFloatv(GL_CURRENT_RASTER_COLOR, colour); // the current colour, the same for every line
    }
    if (!(colour[3] > 0.f))
        return false;
    float dx = 0.f, dy = 0.f;
    {
        const SquareDrawScope draw(texture_, colour);
        for (size_t i = 0; i < count; ++i) {
            dx = dy = 0.f;
            if (starts[i].valid)
                emitSquares(lines[i].text, starts[i].x, starts[i].y, dx, dy);
        }
    }
    // The last text's start is still the raster position: moved on as GLUT would.
    glBitmap(0, 0, 0.f, 0.f, dx, dy, nullptr);
    return true;
}
