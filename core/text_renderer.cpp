// TextRenderer: strings laid out once into glyph quads and drawn from the font's glyph texture, with only
// the GL states text needs set and put back (saving the whole GL state per string cost more than the text).
#include "core/text_renderer.h"

#include "platform/core/cp1252.h"

#include <SFML/Graphics/Texture.hpp>

#include <algorithm>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>

sf::String cp1252ToSfString(const char* text)
{
    sf::String out;
    if (!text)
        return out;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        out += sf::String(static_cast<sf::Uint32>(platform::cp1252ToUnicode(*p)));
    return out;
}

TextRenderer::TextRenderer(const char* fontPath, sf::RenderWindow* win) : window(win)
{
    loaded_ = fontPath && font.loadFromFile(fontPath);
}

std::vector<GlyphQuad> TextRenderer::layOut(const std::string& text)
{
    std::vector<GlyphQuad> quads;
    if (!loaded_)
        return quads;
    quads.reserve(text.size());
    const float space = font.getGlyph(U' ', kRasterSize, false).advance;
    const float lineStep = font.getLineSpacing(kRasterSize);
    // The glyph texture keeps a pixel of margin around each glyph; drawing it keeps the antialiased edge whole.
    constexpr float pad = 1.f;
    float x = 0.f, y = float(kRasterSize);
    sf::Uint32 previous = 0;
    for (unsigned char byte : text) {
        const sf::Uint32 c = platform::cp1252ToUnicode(byte);
        if (c == U'\r')
            continue;
        x += font.getKerning(previous, c, kRasterSize);
        previous = c;
        if (c == U' ' || c == U'\t') {
            x += c == U' ' ? space : 4.f * space;
            continue;
        }
        if (c == U'\n') {
            x = 0.f;
            y += lineStep;
            continue;
        }
        const sf::Glyph& g = font.getGlyph(c, kRasterSize, false);
        const sf::FloatRect& b = g.bounds;
        const sf::IntRect& t = g.textureRect;
        quads.push_back({x + b.left - pad, y + b.top - pad, x + b.left + b.width + pad, y + b.top + b.height + pad,
                         float(t.left) - pad, float(t.top) - pad, float(t.left + t.width) + pad,
                         float(t.top + t.height) + pad});
        x += g.advance;
    }
    return quads;
}

const std::vector<GlyphQuad>& TextRenderer::layout(const std::string& text)
{
    auto found = layouts_.find(text);
    if (found != layouts_.end())
        return found->second;
    if (layouts_.size() >= kLayoutCacheCap)
        layouts_.clear();
    return layouts_.emplace(text, layOut(text)).first->second;
}

namespace {

// One capability forced on or off for the text and put back as the caller had it.
class Capability {
public:
    Capability(GLenum cap, bool on) : cap_(cap), was_(glIsEnabled(cap) == GL_TRUE), on_(on)
    {
        if (was_ != on_)
            on_ ? glEnable(cap_) : glDisable(cap_);
    }
    ~Capability()
    {
        if (was_ != on_)
            was_ ? glEnable(cap_) : glDisable(cap_);
    }
    Capability(const Capability&) = delete;
    Capability& operator=(const Capability&) = delete;

private:
    GLenum cap_;
    bool was_, on_;
};

// Alpha blending over the frame (coverage in the alpha channel), the caller's blend put back after.
class AlphaBlend {
public:
    AlphaBlend()
    {
        glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb_);
        glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb_);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha_);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha_);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation_);
        changed_ = srcRgb_ != GL_SRC_ALPHA || dstRgb_ != GL_ONE_MINUS_SRC_ALPHA || srcAlpha_ != GL_ONE ||
                   dstAlpha_ != GL_ONE_MINUS_SRC_ALPHA || equation_ != GL_FUNC_ADD;
        if (changed_) {
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            glBlendEquation(GL_FUNC_ADD);
        }
    }
    ~AlphaBlend()
    {
        if (changed_) {
            glBlendFuncSeparate(GLenum(srcRgb_), GLenum(dstRgb_), GLenum(srcAlpha_), GLenum(dstAlpha_));
            glBlendEquation(GLenum(equation_));
        }
    }
    AlphaBlend(const AlphaBlend&) = delete;
    AlphaBlend& operator=(const AlphaBlend&) = delete;

private:
    GLint srcRgb_ = 0, dstRgb_ = 0, srcAlpha_ = 0, dstAlpha_ = 0, equation_ = 0;
    bool changed_ = false;
};

// Window pixels with the origin bottom-left over the whole window, whatever 2D or 3D set-up the caller had.
class WindowPixels {
public:
    WindowPixels(int w, int h)
    {
        glGetIntegerv(GL_VIEWPORT, viewport_);
        viewportChanged_ = viewport_[0] != 0 || viewport_[1] != 0 || viewport_[2] != w || viewport_[3] != h;
        if (viewportChanged_)
            glViewport(0, 0, w, h);
        glGetIntegerv(GL_MATRIX_MODE, &mode_);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0, w, 0, h, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    ~WindowPixels()
    {
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GLenum(mode_));
        if (viewportChanged_)
            glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
    }
    WindowPixels(const WindowPixels&) = delete;
    WindowPixels& operator=(const WindowPixels&) = delete;

private:
    GLint viewport_[4] = {};
    GLint mode_ = GL_MODELVIEW;
    bool viewportChanged_ = false;
};

} // namespace

void TextRenderer::draw(int x, int y, const char* text, uint8_t r, uint8_t g, uint8_t b, uint8_t a)
{
    if (!loaded_ || !window || !text || !*text)
        return;
    const float scale = float(size) / float(kRasterSize);
    const float ox = float(x), oy = float(y + size);
    // Glyphs wholly outside the window cover no pixel: left out, they cost no vertex work, and a
    // text wholly outside (a scrolling line, a button below the window's edge) costs no draw.
    const sf::Vector2u win = window->getSize();
    const float winW = float(win.x), winH = float(win.y);
    for (const GlyphQuad& q : layout(text)) {
        const float x1 = ox + scale * q.left, x2 = ox + scale * q.right;
        const float yTop = oy - scale * q.top, yBottom = oy - scale * q.bottom;
        if (std::max(x1, x2) < 0.f || std::min(x1, x2) > winW || std::max(yTop, yBottom) < 0.f ||
            std::min(yTop, yBottom) > winH)
            continue;
        pending_.push_back({x1, yTop, x2, yBottom, q.u1, q.v1, q.u2, q.v2, r, g, b, a});
    }
    if (batchDepth_ == 0)
        flush();
}

TextRenderer::Batch::Batch(TextRenderer* font) : font_(font)
{
    if (font_)
        ++font_->batchDepth_;
}

TextRenderer::Batch::~Batch()
{
    if (font_ && --font_->batchDepth_ == 0)
        font_->flush();
}

void TextRenderer::flush()
{
    if (pending_.empty())
        return;
    // Read after every layout: new glyphs can grow the texture (its pixel rectangles stay where they were).
    const sf::Texture& glyphs = font.getTexture(kRasterSize);
    const sf::Vector2u texSize = glyphs.getSize();
    if (texSize.x == 0 || texSize.y == 0 || !window) {
        pending_.clear();
        return;
    }
    const sf::Vector2u win = window->getSize();

    GLint boundTexture = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    GLfloat colour[4], texCoord[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord);
    {
        const Capability texturing(GL_TEXTURE_2D, true), blending(GL_BLEND, true), depth(GL_DEPTH_TEST, false),
            lighting(GL_LIGHTING, false), alphaTest(GL_ALPHA_TEST, false), culling(GL_CULL_FACE, false);
        const AlphaBlend blend;
        const WindowPixels pixels(int(win.x), int(win.y));
        glBindTexture(GL_TEXTURE_2D, glyphs.getNativeHandle());

        const float su = 1.f / float(texSize.x), sv = 1.f / float(texSize.y);
        glBegin(GL_QUADS);
        for (const PlacedGlyph& q : pending_) {
            const float u1 = q.u1 * su, u2 = q.u2 * su, v1 = q.v1 * sv, v2 = q.v2 * sv;
            glColor4ub(q.r, q.g, q.b, q.a);
            glTexCoord2f(u1, v1);
            glVertex2f(q.x1, q.y1);
            glTexCoord2f(u2, v1);
            glVertex2f(q.x2, q.y1);
            glTexCoord2f(u2, v2);
            glVertex2f(q.x2, q.y2);
            glTexCoord2f(u1, v2);
            glVertex2f(q.x1, q.y2);
        }
        glEnd();
    }
    pending_.clear();
    glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture));
    glColor4fv(colour);
    glTexCoord4fv(texCoord);
}
