// Current widget renderer, with a silent default so widgets built before a window exists stay harmless.
#include "ui/ui_context.h"

#include "ui/renderer_2d.h"

namespace {
// Stands in for every drawing call with a no-op. loadTexture still returns a new texture that
// records its path, so a widget built with no window set keeps a non-null texture object.
class SilentRenderer : public Renderer2D {
public:
    std::unique_ptr<UiTexture> loadTexture(const std::string& path, UiTexFormat, int, int) override
    {
        auto t = std::make_unique<UiTexture>();
        t->path = path;
        return t;
    }
    void setBlend(bool) override {}
    void setDepthWrite(bool) override {}
    void quad(const UiTexture*, const Quad&, Rgba, UiFilter) override {}
    void lineLoop(const Quad&, Rgba) override {}
    void triangle(const float*, const float*, Rgba) override {}
    void text(TextRenderer*, int, int, const std::string&, Rgba) override {}
    void bitmapText(int, int, const std::string&) override {}
};
// Lives for the whole program, so the reference uiRenderer hands out never dangles.
SilentRenderer g_silent;
Renderer2D* g_current = nullptr;
} // namespace

Renderer2D& uiRenderer() { return g_current ? *g_current : g_silent; }

// Returns the renderer it replaces, so a test can put it back when it finishes.
Renderer2D* setUiRenderer(Renderer2D* r)
{
    Renderer2D* prev = g_current;
    g_current = r;
    return prev;
}
