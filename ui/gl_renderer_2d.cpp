// Renderer2D on the current OpenGL context: immediate-mode quads (still backdrops copied texel for texel), SFML
// text, GLUT's bitmap font (from an atlas).
#include "core/gl_texture.h"
#include "core/raw_image.h"
#include "core/text_renderer.h"
#include "ui/glut_text_atlas.h"
#include "ui/renderer_2d.h"
#include "ui/stretched_quad_copy.h"

#include <GL/freeglut.h>
#include <SFML/OpenGL.hpp>

#include <cmath>

namespace {

class GlUiTexture : public UiTexture {
public:
    std::unique_ptr<GLTexture> gl;
    GLint minFilter = 0; // as made (or as a draw last asked for)
    GLint magFilter = 0;
    bool magnifyingFilter = false; // the minifying filter currently set to the magnifying one
    StretchedQuadCopy copy;        // for a backdrop drawn still, frame after frame
};

bool mipmapped(GLint filter) { return filter != GL_NEAREST && filter != GL_LINEAR; }

// Whether every pixel of the quad shows at most one texel across (the GL then samples with the
// magnifying filter alone, so the mipmap levels are never read).
bool magnifies(const Quad& q, int texW, int texH)
{
    // Each of the quad's two triangles maps screen to texels affinely; the sum of the absolute
    // derivatives bounds the GL's level-of-detail scale from above.
    const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (const auto& t : tris) {
        const float ax = q.x[t[1]] - q.x[t[0]], ay = q.y[t[1]] - q.y[t[0]];
        const float bx = q.x[t[2]] - q.x[t[0]], by = q.y[t[2]] - q.y[t[0]];
        const float det = ax * by - ay * bx;
        if (det == 0.f)
            continue; // covers no pixel
        const float as = (q.s[t[1]] - q.s[t[0]]) * float(texW), at = (q.t[t[1]] - q.t[t[0]]) * float(texH);
        const float bs = (q.s[t[2]] - q.s[t[0]]) * float(texW), bt = (q.t[t[2]] - q.t[t[0]]) * float(texH);
        const float dsdx = (as * by - bs * ay) / det, dtdx = (at * by - bt * ay) / det;
        const float dsdy = (bs * ax - as * bx) / det, dtdy = (bt * ax - at * bx) / det;
        if (std::fabs(dsdx) + std::fabs(dtdx) > 1.f || std::fabs(dsdy) + std::fabs(dtdy) > 1.f)
            return false;
    }
    return true;
}

class GlRenderer2D : public Renderer2D {
public:
    std::unique_ptr<UiTexture> loadTexture(const std::string& path, UiTexFormat format, int canvasW, int canvasH) override
    {
        auto t = std::make_unique<GlUiTexture>();
        t->path = path;
        RawImage img;
        if (img.load(path.c_str())) {
            t->width = img.width;
            t->height = img.height;
        }
        if (canvasW > 0 && canvasH > 0)
            img.resizeCanvas(canvasW, canvasH);
        t->gl = std::make_unique<GLTexture>(img, format == UiTexFormat::Rgb ? GL_RGB : GL_RGBA, 0);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &t->minFilter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &t->magFilter);
        return t;
    }
    void setBlend(bool on) override { on ? glEnable(GL_BLEND) : glDisable(GL_BLEND); }
    void setDepthWrite(bool on) override { glDepthMask(on ? GL_TRUE : GL_FALSE); }
    void quad(const UiTexture* tex, const Quad& q, Rgba c, UiFilter filter) override
    {
        auto* g = const_cast<GlUiTexture*>(static_cast<const GlUiTexture*>(tex));
        if (g && g->gl && g->gl->name) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, g->gl->name);
            if (filter != UiFilter::Default) {
                const GLint f = filter == UiFilter::Nearest ? GL_NEAREST : GL_LINEAR;
                if (g->minFilter != f || g->magFilter != f || g->magnifyingFilter) {
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
                    g->minFilter = g->magFilter = f;
                    g->magnifyingFilter = false;
                }
            } else if (mipmapped(g->minFilter)) {
                // Panels and backdrops shown at or above their size look the same without the mipmap
                // filter, and a software rasteriser fills them much faster without it.
                const bool m = magnifies(q, g->gl->width, g->gl->height);
                if (m != g->magnifyingFilter) {
                    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m ? g->magFilter : g->minFilter);
                    g->magnifyingFilter = m;
                }
            }
            if (g->copy.draw(g->gl->name, q, c)) {
                shapeDone();
                return;
            }
        } else {
            glDisable(GL_TEXTURE_2D);
        }
        glColor4ub(c.r, c.g, c.b, c.a);
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) {
            glTexCoord2f(q.s[i], q.t[i]);
            glVertex3f(q.x[i], q.y[i], 0.f);
        }
        glEnd();
        shapeDone();
    }
    void lineLoop(const Quad& q, Rgba c) override
    {
        glDisable(GL_TEXTURE_2D);
        glColor4ub(c.r, c.g, c.b, c.a);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < 4; ++i)
            glVertex3f(q.x[i], q.y[i], 0.f);
        glEnd();
        shapeDone();
    }
    void triangle(const float x[3], const float y[3], Rgba c) override
    {
        glDisable(GL_TEXTURE_2D);
        glColor4ub(c.r, c.g, c.b, c.a);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 3; ++i)
            glVertex3f(x[i], y[i], 0.f);
        glEnd();
        shapeDone();
    }
    void text(TextRenderer* font, int x, int y, const std::string& s, Rgba c) override
    {
        if (font)
            font->draw(x, y, s.c_str(), c.r, c.g, c.b, c.a);
    }
    void beginPlainShapes() override { ++plainDepth_; }
    void endPlainShapes() override
    {
        if (plainDepth_ > 0 && --plainDepth_ == 0)
            glEnable(GL_TEXTURE_2D);
    }
    void bitmapText(int x, int y, const std::string& s) override
    {
        glDisable(GL_TEXTURE_2D);
        glRasterPos2i(x, y);
        // Each string through GLUT is a bitmap upload and draw of its own, slow on a software GL: the
        // font's characters come from an atlas instead, with the same pixels.
        if (!bitmapFont_.drawAtRasterPosition(s))
            glutBitmapString(GLUT_BITMAP_8_BY_13, reinterpret_cast<const unsigned char*>(s.c_str()));
    }
    void bitmapTexts(std::initializer_list<BitmapLine> lines) override
    {
        glDisable(GL_TEXTURE_2D);
        constexpr size_t kMaxLines = 16;
        GlutTextAtlas::Line atlasLines[kMaxLines];
        size_t n = 0;
        for (const BitmapLine& l : lines)
            if (n < kMaxLines)
                atlasLines[n++] = {l.x, l.y, l.text};
        if (lines.size() <= kMaxLines && bitmapFont_.drawLines(atlasLines, n))
            return;
        for (const BitmapLine& l : lines)
            bitmapText(l.x, l.y, std::string(l.text));
    }

private:
    // Texturing back on and the colour back to white, as every draw leaves them; inside a
    // PlainShapes scope texturing stays off, since turning it on ends the GL's pending draw.
    void shapeDone() const
    {
        if (plainDepth_ == 0)
            glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    }

    int plainDepth_ = 0;
    GlutTextAtlas bitmapFont_;
};

} // namespace

std::unique_ptr<Renderer2D> makeGlRenderer2D() { return std::make_unique<GlRenderer2D>(); }
