// Renderer2D on the current OpenGL context: immediate-mode quads, SFML text, GLUT bitmap text.
#include "core/gl_texture.h"
#include "core/raw_image.h"
#include "core/text_renderer.h"
#include "ui/renderer_2d.h"

#include <GL/freeglut.h>
#include <SFML/OpenGL.hpp>

namespace {

class GlUiTexture : public UiTexture {
public:
    std::unique_ptr<GLTexture> gl;
};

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
        return t;
    }
    void setBlend(bool on) override { on ? glEnable(GL_BLEND) : glDisable(GL_BLEND); }
    void setDepthWrite(bool on) override { glDepthMask(on ? GL_TRUE : GL_FALSE); }
    void quad(const UiTexture* tex, const Quad& q, Rgba c, UiFilter filter) override
    {
        auto* g = static_cast<const GlUiTexture*>(tex);
        if (g && g->gl && g->gl->name) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, g->gl->name);
            if (filter != UiFilter::Default) {
                GLint f = filter == UiFilter::Nearest ? GL_NEAREST : GL_LINEAR;
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, f);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, f);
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
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    }
    void lineLoop(const Quad& q, Rgba c) override
    {
        glDisable(GL_TEXTURE_2D);
        glColor4ub(c.r, c.g, c.b, c.a);
        glBegin(GL_LINE_LOOP);
        for (int i = 0; i < 4; ++i)
            glVertex3f(q.x[i], q.y[i], 0.f);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    }
    void triangle(const float x[3], const float y[3], Rgba c) override
    {
        glDisable(GL_TEXTURE_2D);
        glColor4ub(c.r, c.g, c.b, c.a);
        glBegin(GL_TRIANGLES);
        for (int i = 0; i < 3; ++i)
            glVertex3f(x[i], y[i], 0.f);
        glEnd();
        glEnable(GL_TEXTURE_2D);
        glColor4f(1, 1, 1, 1);
    }
    void text(TextRenderer* font, int x, int y, const std::string& s, Rgba c) override
    {
        if (font)
            font->draw(x, y, s.c_str(), c.r, c.g, c.b, c.a);
    }
    void bitmapText(int x, int y, const std::string& s) override
    {
        glDisable(GL_TEXTURE_2D);
        glRasterPos2i(x, y);
        for (unsigned char ch : s)
            glutBitmapCharacter(GLUT_BITMAP_8_BY_13, ch);
    }
};

} // namespace

std::unique_ptr<Renderer2D> makeGlRenderer2D() { return std::make_unique<GlRenderer2D>(); }
