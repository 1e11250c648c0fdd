// GlutTextAtlas: each character is drawn by GLUT itself into its own square of the atlas (white where the bitmap
// sets a pixel, clear elsewhere); a string then draws those squares one texel per pixel in the raster colour with
// an alpha test that drops the clear texels, so the fragments written are the bitmap's. Labels at 3D raster
// positions draw their squares at the raster position's window depth, the depth every fragment of a bitmap has.
#include "ui/glut_text_atlas.h"

#include "core/gl_framebuffer.h"
#include "core/gl_texture.h"

#include <GL/freeglut.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace {

void* glutFont(GlutBitmapFont font) { return font == GlutBitmapFont::Fixed9x15 ? GLUT_BITMAP_9_BY_15 : GLUT_BITMAP_8_BY_13; }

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

// Window pixels over x, y; with depthIsZ a vertex's z is its window depth once the depth range is (0, 1)
// (z * 2 - 1 then back through the viewport, the steps glBitmap's own depth takes).
void windowPixels(int x, int y, int w, int h, bool depthIsZ = false)
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (depthIsZ)
        glOrtho(x, x + w, y, y + h, 0, -1);
    else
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
        void* const font = glutFont(font_);
        for (int c = 1; c < 256; ++c) {
            glRasterPos2i((c % 16) * kCell + kMargin, (c / 16) * kCell + kMargin);
            glutBitmapCharacter(font, c);
            advance_[c] = glutBitmapWidth(font, c);
        }
        // Each square is drawn over its glyph's inked box only: the rest would be fragments the alpha test
        // drops, many times the glyph's own on a software GL.
        std::vector<uint8_t> rgba(size_t(kAtlasSize) * kAtlasSize * 4);
        glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
        glPixelStorei(GL_PACK_SKIP_ROWS, 0);
        glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
        glReadPixels(0, 0, kAtlasSize, kAtlasSize, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glPopClientAttrib();
        for (int c = 0; c < 256; ++c) {
            InkBox box{kCell, kCell, 0, 0};
            for (int y = 0; y < kCell; ++y)
                for (int x = 0; x < kCell; ++x) {
                    const size_t at = (size_t((c / 16) * kCell + y) * kAtlasSize + size_t((c % 16) * kCell + x)) * 4;
                    if (rgba[at + 3] == 0)
                        continue;
                    box.x0 = std::min(box.x0, x);
                    box.y0 = std::min(box.y0, y);
                    box.x1 = std::max(box.x1, x + 1);
                    box.y1 = std::max(box.y1, y + 1);
                }
            ink_[c] = box.x0 < box.x1 ? box : InkBox{};
        }
        glPopAttrib(); // the clear colour goes with the colour-buffer bit
        lineHeight_ = glutBitmapHeight(font);
    }
    glDeleteFramebuffers(1, &framebuffer); // the texture keeps what was drawn
    return true;
}

bool GlutTextAtlas::usable() { return !unusable_ && squaresActAsBitmaps() && make(); }

bool GlutTextAtlas::usableForLabels()
{
    if (unusable_)
        return false;
    // These act on a bitmap's fragments otherwise than on the squares': texturing (from the raster texture
    // coordinates), fog (from the raster distance), the caller's alpha test (the squares need their own), the
    // secondary colour; and a shader runs on both. The depth test, blending, masks and the scissor act alike.
    const GLenum refused[] = {GL_TEXTURE_1D, GL_TEXTURE_2D, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, GL_FOG,
                              GL_ALPHA_TEST, GL_STENCIL_TEST, GL_COLOR_SUM};
    for (GLenum s : refused)
        if (glIsEnabled(s))
            return false;
    GLint program = 0, unit = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &unit);
    return program == 0 && unit == GL_TEXTURE0 && make();
}

void GlutTextAtlas::emitSquares(std::string_view s, float x0, float y0, float z, float& dx, float& dy,
                                bool glyphsOnly) const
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
        if (c == '\n' && !glyphsOnly) {
            dx = 0.f;
            dy -= float(lineHeight_);
            continue;
        }
        if (c == 0 && !glyphsOnly)
            break;
        const InkBox& box = ink_[c];
        if (box.x0 < box.x1) {
            // The cell's corner in the window, then the inked box within the cell.
            const float cx = x0 + dx - kMargin, cy = y0 + dy - kMargin;
            const float x = cx + float(box.x0), y = cy + float(box.y0);
            const float x1 = cx + float(box.x1), y1 = cy + float(box.y1);
            const float s0 = float((c % 16) * kCell + box.x0) * texel, t0 = float((c / 16) * kCell + box.y0) * texel;
            const float s1 = float((c % 16) * kCell + box.x1) * texel, t1 = float((c / 16) * kCell + box.y1) * texel;
            glTexCoord2f(s0, t0);
            glVertex3f(x, y, z);
            glTexCoord2f(s1, t0);
            glVertex3f(x1, y, z);
            glTexCoord2f(s1, t1);
            glVertex3f(x1, y1, z);
            glTexCoord2f(s0, t1);
            glVertex3f(x, y1, z);
        }
        dx += float(advance_[c]);
    }
}

namespace {

// Where the current raster position puts a bitmap's first pixel, at which window depth, and the colour latched
// with it.
struct RasterStart {
    bool valid;
    GLfloat position[4], colour[4];
};

RasterStart currentRasterStart()
{
    RasterStart r{};
    GLint valid = GL_FALSE;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    r.valid = valid != GL_FALSE;
    glGetFloatv(GL_CURRENT_RASTER_POSITION, r.position);
    glGetFloatv(GL_CURRENT_RASTER_COLOR, r.colour);
    return r;
}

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

// The labels' squares: window pixels whose z is the window depth, the atlas alpha-tested and modulating each
// square's colour, and none of the states that act on polygons but not on bitmaps (culling, lighting, stipple,
// polygon offset and mode, texture coordinate generation, clip planes). Texturing and the alpha test are off on
// entry (usableForLabels). Only what is changed is saved and put back: a whole attribute push and pop costs a
// software GL more than the squares themselves.
class LabelDrawScope {
public:
    explicit LabelDrawScope(GLuint texture)
    {
        GLint v[4] = {};
        glGetIntegerv(GL_VIEWPORT, v);
        glGetFloatv(GL_DEPTH_RANGE, depthRange_);
        glGetIntegerv(GL_MATRIX_MODE, &matrixMode_);
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture_);
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode_);
        glGetIntegerv(GL_ALPHA_TEST_FUNC, &alphaFunc_);
        glGetFloatv(GL_ALPHA_TEST_REF, &alphaRef_);
        glGetIntegerv(GL_POLYGON_MODE, polygonMode_);
        glGetFloatv(GL_CURRENT_COLOR, colour_);
        for (size_t i = 0; i < kPolygonOnly; ++i)
            if ((wasOn_[i] = glIsEnabled(polygonOnly[i])))
                glDisable(polygonOnly[i]);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        windowPixels(v[0], v[1], v[2], v[3], true);
        glDepthRange(0, 1);
        if (polygonMode_[0] != GL_FILL || polygonMode_[1] != GL_FILL)
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        if (envMode_ != GL_MODULATE)
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        glEnable(GL_ALPHA_TEST);
        glAlphaFunc(GL_GREATER, 0.f);
        glBegin(GL_QUADS);
    }
    ~LabelDrawScope()
    {
        glEnd();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GLenum(matrixMode_));
        glDepthRange(depthRange_[0], depthRange_[1]);
        glPolygonMode(GL_FRONT, GLenum(polygonMode_[0]));
        glPolygonMode(GL_BACK, GLenum(polygonMode_[1]));
        glDisable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, GLuint(texture_));
        if (envMode_ != GL_MODULATE)
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode_);
        glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GLenum(alphaFunc_), alphaRef_);
        for (size_t i = 0; i < kPolygonOnly; ++i)
            if (wasOn_[i])
                glEnable(polygonOnly[i]);
        glColor4fv(colour_);
    }
    LabelDrawScope(const LabelDrawScope&) = delete;
    LabelDrawScope& operator=(const LabelDrawScope&) = delete;

private:
    static constexpr size_t kPolygonOnly = 14;
    static constexpr GLenum polygonOnly[kPolygonOnly] = {
        GL_CULL_FACE,     GL_LIGHTING,      GL_POLYGON_STIPPLE, GL_POLYGON_OFFSET_FILL, GL_TEXTURE_GEN_S,
        GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q,   GL_CLIP_PLANE0,         GL_CLIP_PLANE1,
        GL_CLIP_PLANE2,   GL_CLIP_PLANE3,   GL_CLIP_PLANE4,     GL_CLIP_PLANE5};
    bool wasOn_[kPolygonOnly] = {};
    GLfloat depthRange_[2] = {0.f, 1.f}, alphaRef_ = 0.f, colour_[4] = {};
    GLint matrixMode_ = GL_MODELVIEW, texture_ = 0, envMode_ = GL_MODULATE, alphaFunc_ = GL_ALWAYS;
    GLint polygonMode_[2] = {GL_FILL, GL_FILL};
};

} // namespace

bool GlutTextAtlas::drawAtRasterPosition(const std::string& s)
{
    if (!usable())
        return false;
    const RasterStart r = currentRasterStart();
    // The alpha test keeps the texels the bitmap sets, whose alpha is then the colour's: a colour of no alpha
    // would lose them all.
    if (!(r.colour[3] > 0.f))
        return false;
    float dx = 0.f, dy = 0.f;
    if (r.valid) {
        const SquareDrawScope draw(texture_, r.colour);
        emitSquares(s, r.position[0], r.position[1], 0.f, dx, dy);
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
    std::vector<RasterStart> starts(count);
    for (size_t i = 0; i < count; ++i) {
        glRasterPos2i(lines[i].x, lines[i].y);
        starts[i] = currentRasterStart();
    }
    // The current colour, the same for every line.
    const GLfloat* colour = starts[0].colour;
    if (!(colour[3] > 0.f))
        return false;
    float dx = 0.f, dy = 0.f;
    {
        const SquareDrawScope draw(texture_, colour);
        for (size_t i = 0; i < count; ++i) {
            dx = dy = 0.f;
            if (starts[i].valid)
                emitSquares(lines[i].text, starts[i].position[0], starts[i].position[1], 0.f, dx, dy);
        }
    }
    // The last text's start is still the raster position: moved on as GLUT would.
    glBitmap(0, 0, 0.f, 0.f, dx, dy, nullptr);
    return true;
}

bool GlutTextAtlas::drawLabels(const Label* labels, size_t count)
{
    if (count == 0)
        return true;
    if (!usableForLabels())
        return false;
    std::vector<RasterStart> starts(count);
    for (size_t i = 0; i < count; ++i) {
        // The caller's matrices and depth range place the raster position, and its colour is latched there, as
        // for GLUT's own characters.
        glColor4fv(labels[i].colour);
        glRasterPos3f(labels[i].x, labels[i].y, labels[i].z);
        starts[i] = currentRasterStart();
        if (starts[i].valid && !(starts[i].colour[3] > 0.f))
            return false; // the alpha test would drop what the bitmap writes
    }
    float dx = 0.f, dy = 0.f;
    {
        const LabelDrawScope draw(texture_);
        for (size_t i = 0; i < count; ++i) {
            dx = dy = 0.f;
            if (!starts[i].valid)
                continue;
            glColor4fv(starts[i].colour);
            emitSquares(labels[i].text, starts[i].position[0], starts[i].position[1], starts[i].position[2], dx, dy, true);
        }
    }
    // The last label's start is still the raster position: moved on as GLUT would.
    glBitmap(0, 0, 0.f, 0.f, dx, dy, nullptr);
    return true;
}
