// TextRenderer: strings laid out once into glyph quads, drawn from the font's glyph texture and, once seen
// again, from their image in the string atlas (a software rasteriser pays per triangle far more than per
// pixel for small glyphs); only the GL states text needs are set and put back.
#include "core/text_renderer.h"

#include "core/gl_capability_scope.h"
#include "core/gl_framebuffer.h"
#include "core/gl_texture.h"

#include "platform/core/cp1252.h"
#include "platform/core/whole_file.h"

#include <SFML/Graphics/Texture.hpp>
#include <SFML/Window/Context.hpp>

#include <algorithm>
#include <cmath>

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
    constexpr uint64_t kMaxFontFileBytes = 32u << 20; // the fonts of the data set are below 1 MB
    loaded_ = fontPath && readWholeFile(fontPath, kMaxFontFileBytes, fontFile) == FileReadError::Ok &&
              font.loadFromMemory(fontFile.data(), fontFile.size());
}

TextRenderer::~TextRenderer()
{
    if (atlasFramebuffer_ && atlasContext_ == sf::Context::getActiveContextId())
        glDeleteFramebuffers(1, &atlasFramebuffer_);
    if (atlasTexture_)
        glDeleteTextures(1, &atlasTexture_);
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

// Blending with the given factors (colour, alpha) and an adding equation; the caller's blend put back after.
class BlendFuncs {
public:
    BlendFuncs(GLenum srcRgb, GLenum dstRgb, GLenum srcAlpha, GLenum dstAlpha)
    {
        glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb_);
        glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb_);
        glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha_);
        glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha_);
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &equation_);
        changed_ = GLenum(srcRgb_) != srcRgb || GLenum(dstRgb_) != dstRgb || GLenum(srcAlpha_) != srcAlpha ||
                   GLenum(dstAlpha_) != dstAlpha || equation_ != GL_FUNC_ADD;
        if (changed_) {
            glBlendFuncSeparate(srcRgb, dstRgb, srcAlpha, dstAlpha);
            glBlendEquation(GL_FUNC_ADD);
        }
    }
    ~BlendFuncs()
    {
        if (changed_) {
            glBlendFuncSeparate(GLenum(srcRgb_), GLenum(dstRgb_), GLenum(srcAlpha_), GLenum(dstAlpha_));
            glBlendEquation(GLenum(equation_));
        }
    }
    BlendFuncs(const BlendFuncs&) = delete;
    BlendFuncs& operator=(const BlendFuncs&) = delete;

private:
    GLint srcRgb_ = 0, dstRgb_ = 0, srcAlpha_ = 0, dstAlpha_ = 0, equation_ = 0;
    bool changed_ = false;
};

// The states every text draw needs (texturing and blending on; depth, lighting, alpha test and culling off) with
// a blend and a pixel grid over w x h, all put back as the caller had them, as are the bound texture and the
// current colour and texture coordinates.
class TextDrawStates {
public:
    TextDrawStates(int w, int h, GLenum srcRgb, GLenum dstRgb)
        : texturing_(GL_TEXTURE_2D, true), blending_(GL_BLEND, true), depth_(GL_DEPTH_TEST, false),
          lighting_(GL_LIGHTING, false), alphaTest_(GL_ALPHA_TEST, false), culling_(GL_CULL_FACE, false),
          blend_(srcRgb, dstRgb, GL_ONE, GL_ONE_MINUS_SRC_ALPHA), pixels_(w, h)
    {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture_);
        glGetFloatv(GL_CURRENT_COLOR, colour_);
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, texCoord_);
    }
    ~TextDrawStates()
    {
        glBindTexture(GL_TEXTURE_2D, GLuint(boundTexture_));
        glColor4fv(colour_);
        glTexCoord4fv(texCoord_);
    }
    TextDrawStates(const TextDrawStates&) = delete;
    TextDrawStates& operator=(const TextDrawStates&) = delete;

private:
    GlCapabilityScope texturing_, blending_, depth_, lighting_, alphaTest_, culling_;
    BlendFuncs blend_;
    WindowPixels pixels_;
    GLint boundTexture_ = 0;
    GLfloat colour_[4] = {}, texCoord_[4] = {};
};

} // namespace

void TextRenderer::drawQuads(const std::vector<PlacedGlyph>& quads, size_t begin, size_t end, float su, float sv)
{
    glBegin(GL_QUADS);
    for (size_t i = begin; i < end; ++i) {
        const auto& q = quads[i];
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
    auto outside = [&](float x1, float y1, float x2, float y2) {
        return std::max(x1, x2) < 0.f || std::min(x1, x2) > winW || std::max(y1, y2) < 0.f ||
               std::min(y1, y2) > winH;
    };
    const std::vector<GlyphQuad>& quads = layout(text);
    imageKey_.assign(text);
    if (const StringImage* image = stringImage(quads, scale)) {
        // The string's image covers whole pixels, one texel each, so it lands on the same pixels as its glyphs.
        const float x1 = float(x + image->left), x2 = float(x + image->left + image->width);
        const float y1 = float(y + size + image->bottom), y2 = float(y + size + image->bottom + image->height);
        if (!outside(x1, y1, x2, y2))
            pending_.push_back({x1, y1, x2, y2, float(image->atlasX), float(image->atlasY),
                                float(image->atlasX + image->width), float(image->atlasY + image->height), r, g, b,
                                a, true});
    } else {
        for (const GlyphQuad& q : quads) {
            const float x1 = ox + scale * q.left, x2 = ox + scale * q.right;
            const float yTop = oy - scale * q.top, yBottom = oy - scale * q.bottom;
            if (!outside(x1, yTop, x2, yBottom))
                pending_.push_back({x1, yTop, x2, yBottom, q.u1, q.v1, q.u2, q.v2, r, g, b, a, false});
        }
    }
    if (batchDepth_ == 0)
        flush();
}

const TextRenderer::StringImage* TextRenderer::stringImage(const std::vector<GlyphQuad>& quads, float scale)
{
    if (quads.empty() || atlasUnusable_ || !stringImagesOn)
        return nullptr;
    imageKey_.push_back('\0');
    imageKey_ += std::to_string(size);
    auto found = images_.find(imageKey_);
    if (found == images_.end()) {
        if (images_.size() >= kLayoutCacheCap)
            startAtlasAgain();
        found = images_.emplace(imageKey_, StringImage{}).first;
    }
    if (found->second.placed)
        return &found->second;
    // Until then its glyphs go straight to the frame (a counter or a scrolling line may never come back).
    if (found->second.tooBig || ++found->second.draws < kDrawsBeforeImage)
        return nullptr;
    // The whole pixels the glyph quads reach around the text origin.
    float minX = scale * quads[0].left, maxX = scale * quads[0].right;
    float minY = -scale * quads[0].bottom, maxY = -scale * quads[0].top;
    for (const GlyphQuad& q : quads) {
        minX = std::min(minX, scale * q.left);
        maxX = std::max(maxX, scale * q.right);
        minY = std::min(minY, -scale * q.bottom);
        maxY = std::max(maxY, -scale * q.top);
    }
    StringImage image;
    image.left = int(std::floor(minX));
    image.bottom = int(std::floor(minY));
    image.width = int(std::ceil(maxX)) - image.left;
    image.height = int(std::ceil(maxY)) - image.bottom;
    if (image.width > kStringAtlasSize || image.height > kStringAtlasSize) {
        found->second.tooBig = true;
        return nullptr;
    }
    if (!makeAtlas())
        return nullptr;
    if (shelfX_ + image.width > kStringAtlasSize) {
        shelfY_ += shelfHeight_;
        shelfX_ = shelfHeight_ = 0;
    }
    if (shelfY_ + image.height > kStringAtlasSize)
        startAtlasAgain();
    image.atlasX = shelfX_;
    image.atlasY = shelfY_;
    shelfX_ += image.width;
    shelfHeight_ = std::max(shelfHeight_, image.height);
    composite(quads, scale, float(image.atlasX - image.left), float(image.atlasY - image.bottom));
    image.placed = true;
    ++placedImages_;
    return &(images_[imageKey_] = image);
}

bool TextRenderer::makeAtlas()
{
    // A framebuffer belongs to the context it was made in, and a window made again (another video mode)
    // comes with a new context; the atlas texture is shared between them and keeps its images.
    const uint64_t context = sf::Context::getActiveContextId();
    if (atlasFramebuffer_ && atlasContext_ == context)
        return true;
    atlasFramebuffer_ = 0; // another context's name: not this one's to delete
    const bool lost = atlasTexture_ && !glIsTexture(atlasTexture_);
    if (lost)
        startAtlasAgain(); // the images went with the texture
    if (!atlasTexture_ || lost) {
        atlasToWipe_ = true;
        glGenTextures(1, &atlasTexture_);
        // Drawn one texel per pixel: the nearest texel is the one the string's glyphs made for that pixel.
        defineTexelPerPixelTexture(atlasTexture_, kStringAtlasSize, kStringAtlasSize);
    }
    atlasFramebuffer_ = framebufferDrawingInto(atlasTexture_);
    atlasContext_ = context;
    if (!atlasFramebuffer_) {
        // Without a framebuffer to draw into, every string keeps being drawn glyph by glyph.
        glDeleteTextures(1, &atlasTexture_);
        atlasFramebuffer_ = atlasTexture_ = 0;
        atlasUnusable_ = true;
        return false;
    }
    return true;
}

void TextRenderer::startAtlasAgain()
{
    // Texts still waiting in a batch may show images about to be wiped: they are drawn first.
    for (const PlacedGlyph& q : pending_)
        if (q.fromAtlas) {
            flush();
            break;
        }
    images_.clear();
    placedImages_ = 0;
    shelfX_ = shelfY_ = shelfHeight_ = 0;
    atlasToWipe_ = true; // before the next string goes in, in the context current then
}

void TextRenderer::wipeAtlas()
{
    const GlFramebufferScope target(atlasFramebuffer_);
    const GlCapabilityScope scissor(GL_SCISSOR_TEST, false);
    GLfloat clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    // White with no coverage: the text colour is the draw's, the atlas only holds how much of each pixel is covered.
    glClearColor(1.f, 1.f, 1.f, 0.f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    atlasToWipe_ = false;
}

void TextRenderer::composite(const std::vector<GlyphQuad>& quads, float scale, float originX, float originY)
{
    const sf::Texture& glyphs = font.getTexture(kRasterSize);
    const sf::Vector2u texSize = glyphs.getSize();
    if (texSize.x == 0 || texSize.y == 0)
        return;
    if (atlasToWipe_)
        wipeAtlas();
    std::vector<PlacedGlyph> placed;
    placed.reserve(quads.size());
    for (const GlyphQuad& q : quads)
        placed.push_back({originX + scale * q.left, originY - scale * q.top, originX + scale * q.right,
                          originY - scale * q.bottom, q.u1, q.v1, q.u2, q.v2, 255, 255, 255, 255, false});
    const GlFramebufferScope target(atlasFramebuffer_);
    const GlCapabilityScope scissor(GL_SCISSOR_TEST, false); // the caller's clip box is the window's, not the atlas's
    // Coverage adds up as alpha blending does ("over"); the colour stays white, so the string drawn in
    // any colour with the usual alpha blending gives the pixels its glyphs give one by one.
    const TextDrawStates states(kStringAtlasSize, kStringAtlasSize, GL_ZERO, GL_ONE);
    glBindTexture(GL_TEXTURE_2D, glyphs.getNativeHandle());
    drawQuads(placed, 0, placed.size(), 1.f / float(texSize.x), 1.f / float(texSize.y));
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
    {
        const TextDrawStates states(int(win.x), int(win.y), GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // In drawing order, each run of quads from one texture is one draw.
        for (size_t begin = 0, end = 0; begin < pending_.size(); begin = end) {
            const bool fromAtlas = pending_[begin].fromAtlas;
            for (end = begin + 1; end < pending_.size() && pending_[end].fromAtlas == fromAtlas; ++end) {
            }
            glBindTexture(GL_TEXTURE_2D, fromAtlas ? atlasTexture_ : glyphs.getNativeHandle());
            const float su = 1.f / float(fromAtlas ? kStringAtlasSize : int(texSize.x));
            const float sv = 1.f / float(fromAtlas ? kStringAtlasSize : int(texSize.y));
            drawQuads(pending_, begin, end, su, sv);
        }
    }
    pending_.clear();
}
