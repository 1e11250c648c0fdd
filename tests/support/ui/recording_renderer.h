// A Renderer2D that draws nothing and records every call, so widget tests check what would be drawn.
#pragma once

#include "core/text_renderer.h"
#include "ui/renderer_2d.h"
#include "ui/ui_context.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

// Constructing a recorder makes it the UI renderer through setUiRenderer and keeps the renderer it
// displaced, and destruction puts that one back, so recorders nest like a stack: the last one made
// must be the first destroyed.
class RecordingRenderer : public Renderer2D {
public:
    struct QuadCall {
        std::string texture; // path, empty for an untextured quad
        Quad q;
        Rgba colour;
        UiFilter filter;
    };
    struct TextCall {
        int size;
        int x, y;
        std::string text;
        Rgba colour;
    };
    struct TriangleCall {
        float x[3], y[3];
        Rgba colour;
    };

    // Image sizes by path; an unknown path loads as a missing file (0 x 0).
    std::map<std::string, std::pair<int, int>> sizes;
    std::vector<QuadCall> quads;
    std::vector<TextCall> texts;
    std::vector<TriangleCall> triangles;
    // Each call is keyed by x * 10000 + y, so (12, 34) is stored as 120034; the key stays
    // unambiguous only while y is between 0 and 9999.
    std::vector<std::pair<int, std::string>> bitmapTexts;
    // Every path given to loadTexture, in call order and with repeats; clear() leaves this list
    // alone.
    std::vector<std::string> loaded;

    RecordingRenderer() { previous_ = setUiRenderer(this); }
    ~RecordingRenderer() override { setUiRenderer(previous_); }

    void clear()
    {
        quads.clear();
        texts.clear();
        triangles.clear();
        bitmapTexts.clear();
    }

    // Each call makes a new texture, even for a path already loaded; the format and the two ints
    // are ignored, and only the sizes map decides the width and height.
    std::unique_ptr<UiTexture> loadTexture(const std::string& path, UiTexFormat, int, int) override
    {
        auto t = std::make_unique<UiTexture>();
        t->path = path;
        loaded.push_back(path);
        auto it = sizes.find(path);
        if (it != sizes.end()) {
            t->width = it->second.first;
            t->height = it->second.second;
        }
        return t;
    }
    // Blend and depth-write changes and line loops are accepted but not recorded.
    void setBlend(bool) override {}
    void setDepthWrite(bool) override {}
    void quad(const UiTexture* tex, const Quad& q, Rgba c, UiFilter f) override
    {
        // A null texture is recorded with an empty path, as an untextured quad.
        quads.push_back({tex ? tex->path : std::string(), q, c, f});
    }
    void lineLoop(const Quad&, Rgba) override {}
    void triangle(const float x[3], const float y[3], Rgba c) override
    {
        TriangleCall t;
        for (int i = 0; i < 3; ++i)
            t.x[i] = x[i], t.y[i] = y[i];
        t.colour = c;
        triangles.push_back(t);
    }
    void text(TextRenderer* font, int x, int y, const std::string& s, Rgba c) override
    {
        // A null font is recorded with size -1.
        texts.push_back({font ? font->size : -1, x, y, s, c});
    }
    void bitmapText(int x, int y, const std::string& s) override { bitmapTexts.push_back({x * 10000 + y, s}); }

private:
    Renderer2D* previous_ = nullptr;
};
