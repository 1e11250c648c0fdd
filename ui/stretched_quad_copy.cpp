// StretchedQuadCopy: the window-sized copy is made through a framebuffer with the window's own transform, so each
// texel holds what the straight draw samples at that pixel; the copy is then fetched nearest, one texel a pixel.
#include "ui/stretched_quad_copy.h"

#include "core/gl_capability_scope.h"
#include "core/gl_framebuffer.h"
#include "core/gl_texture.h"

#include <SFML/OpenGL.hpp>
#include <SFML/Window/Context.hpp>
#include <GL/glext.h>

#include <cmath>
#include <cstring>

namespace {

uint64_t g_copiesDrawn = 0;

void drawQuad(const Quad& q, const float* s, const float* t)
{
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        glTexCoord2f(s[i], t[i]);
        glVertex3f(q.x[i], q.y[i], 0.f);
    }
    glEnd();
}

float quadPixels(const Quad& q)
{
    float twice = 0.f;
    for (int i = 0; i < 4; ++i) {
        const int j = (i + 1) % 4;
        twice += q.x[i] * q.y[j] - q.x[j] * q.y[i];
    }
    return std::fabs(twice) * 0.5f;
}

} // namespace

StretchedQuadCopy::~StretchedQuadCopy()
{
    if (framebuffer_ && context_ == sf::Context::getActiveContextId())
        glDeleteFramebuffers(1, &framebuffer_);
    if (copyTexture_)
        glDeleteTextures(1, &copyTexture_);
}

uint64_t StretchedQuadCopy::copiesDrawn() { return g_copiesDrawn; }

bool StretchedQuadCopy::sameKey(const Key& a, const Key& b)
{
    auto same = [](const float* x, const float* y, size_t n) { return std::memcmp(x, y, n * sizeof(float)) == 0; };
    return a.texture == b.texture && a.minFilter == b.minFilter && a.magFilter == b.magFilter &&
           a.wrapS == b.wrapS && a.wrapT == b.wrapT && a.width == b.width && a.height == b.height &&
           a.context == b.context && same(a.modelView, b.modelView, 16) && same(a.projection, b.projection, 16) &&
           same(a.quad.x, b.quad.x, 4) && same(a.quad.y, b.quad.y, 4) && same(a.quad.s, b.quad.s, 4) &&
           same(a.quad.t, b.quad.t, 4);
}

bool StretchedQuadCopy::draw(unsigned int texture, const Quad& q, Rgba c)
{
    if (!copiesOn || unusable_ || quadPixels(q) < kMinPixels)
        return false;
    Key key;
    key.texture = texture;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &key.minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &key.magFilter);
    if (key.minFilter == GL_NEAREST && key.magFilter == GL_NEAREST)
        return false; // already a plain fetch
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &key.wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &key.wrapT);
    // The copy holds texels as modulate with white gives them; the colour, fog and lighting of a straight draw
    // apply on top of the texel, so with fog or lighting on the copy is not made.
    GLint envMode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
    if (envMode != GL_MODULATE || glIsEnabled(GL_FOG) || glIsEnabled(GL_LIGHTING))
        return false;
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetFloatv(GL_MODELVIEW_MATRIX, key.modelView);
    glGetFloatv(GL_PROJECTION_MATRIX, key.projection);
    const float* p = key.projection;
    // A window position is then an affine function of the vertex, and so is the copy's coordinate: drawn
    // without perspective it lands on the texel of the pixel.
    if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] <= 0 || viewport[3] <= 0 || p[3] != 0.f || p[7] != 0.f ||
        p[11] != 0.f || p[15] != 1.f)
        return false;
    key.width = viewport[2];
    key.height = viewport[3];
    key.quad = q;
    key.context = sf::Context::getActiveContextId();
    if (!sameKey(key, last_)) {
        last_ = key;
        sameDraws_ = 1;
        sampled_ = false;
        return false;
    }
    if (!sampled_ && ++sameDraws_ < kDrawsBeforeCopy)
        return false;
    if (!sampled_) {
        if (!makeTarget(key.width, key.height))
            return false;
        sample(key);
        sampled_ = true;
    }
    // Each corner's window position over the window's size: the copy's texel of every pixel the quad covers.
    float s[4], t[4];
    const float* m = key.modelView;
    for (int i = 0; i < 4; ++i) {
        const float ex = m[0] * q.x[i] + m[4] * q.y[i] + m[12], ey = m[1] * q.x[i] + m[5] * q.y[i] + m[13];
        const float ez = m[2] * q.x[i] + m[6] * q.y[i] + m[14], ew = m[3] * q.x[i] + m[7] * q.y[i] + m[15];
        s[i] = ((p[0] * ex + p[4] * ey + p[8] * ez + p[12] * ew) + 1.f) * 0.5f;
        t[i] = ((p[1] * ex + p[5] * ey + p[9] * ez + p[13] * ew) + 1.f) * 0.5f;
    }
    glBindTexture(GL_TEXTURE_2D, copyTexture_);
    glColor4ub(c.r, c.g, c.b, c.a);
    drawQuad(q, s, t);
    glBindTexture(GL_TEXTURE_2D, texture);
    ++g_copiesDrawn;
    return true;
}

bool StretchedQuadCopy::makeTarget(int width, int height)
{
    // A framebuffer belongs to the context it was made in; the texture is shared and only resized.
    const uint64_t context = sf::Context::getActiveContextId();
    if (framebuffer_ && context_ != context)
        framebuffer_ = 0; // another context's name: not this one's to delete
    if (!copyTexture_ || !glIsTexture(copyTexture_) || copyWidth_ != width || copyHeight_ != height) {
        if (!copyTexture_ || !glIsTexture(copyTexture_))
            glGenTextures(1, &copyTexture_);
        defineTexelPerPixelTexture(copyTexture_, width, height);
        copyWidth_ = width;
        copyHeight_ = height;
        if (framebuffer_) { // attached to the texture's old storage
            glDeleteFramebuffers(1, &framebuffer_);
            framebuffer_ = 0;
        }
    }
    if (framebuffer_)
        return true;
    framebuffer_ = framebufferDrawingInto(copyTexture_);
    context_ = context;
    if (!framebuffer_) {
        // Without a framebuffer to draw into, every quad keeps being drawn straight.
        glDeleteTextures(1, &copyTexture_);
        copyTexture_ = 0;
        unusable_ = true;
    }
    return framebuffer_ != 0;
}

void StretchedQuadCopy::sample(const Key& key)
{
    GLfloat clear[4], colour[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glGetFloatv(GL_CURRENT_COLOR, colour);
    {
        const GlFramebufferScope target(framebuffer_);
        // The texels themselves: no blending, clipping or testing of what the straight draw would keep.
        const GlCapabilityScope blend(GL_BLEND, false), scissor(GL_SCISSOR_TEST, false), alpha(GL_ALPHA_TEST, false),
            depth(GL_DEPTH_TEST, false), stencil(GL_STENCIL_TEST, false), cull(GL_CULL_FACE, false);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glColor4ub(255, 255, 255, 255);
        drawQuad(key.quad, key.quad.s, key.quad.t);
    }
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glColor4fv(colour);
}
