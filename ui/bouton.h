// bouton: the clickable menu widget (image, map thumbnail or caption only); option_bouton: a check box of
// two boxes and a caption. Positions are in the virtual 1000 x 1000 screen, y from the top.
#pragma once

#include "ui/renderer_2d.h"
#include "ui/text_label.h"

#include <memory>
#include <string>

class TextRenderer;

// The short wobble of button pops and HUD icons: e^(1 - t) sin(-10 t) for t below 7 s, else 0.
float pulse(float t);

class bouton {
public:
    bouton();
    virtual ~bouton();
    bouton(const bouton&) = delete;
    bouton& operator=(const bouton&) = delete;

    // Captions keep at most 99 characters (a session line or a long map name is cut, never overflowed).
    static constexpr size_t kMaxName = 99;

    void setName(const std::string& text);
    virtual void setPosition(int x, int y);
    virtual void setFont(TextRenderer* f) { font = f; }
    void setTextColour(Rgba c) { captionColour = c; }
    // Loads data/img/btn/<file> as an RGBA texture; a second call replaces (and frees) the first texture.
    void setImage(const std::string& fileName);
    // Loads data/map/<file> (data/map/unknown.bmp for an empty name) as an RGB picture drawn 20 pixels taller.
    void setThumbnail(const std::string& fileName);

    // Hit-tests, runs the click machine and draws, once per frame. Mouse in window pixels from the top-left.
    virtual void updateAndDraw(int mouseX, int mouseY, int screenWidth, int screenHeight, bool buttonDown,
                               bool showCaption, float dt);
    // The pointer lies where this widget, shown and enabled, would take a press.
    virtual bool takesPointer(int mouseX, int mouseY, int screenWidth, int screenHeight) const;

    std::string name;
    bool hovered = false;
    bool clicked = false;
    int clickState = 0; // 0 idle, -1 pressed, 2 released
    bool visible = false;
    bool enabled = true;
    float hoverTimer = 0.f;
    std::string imageName;
    TextRenderer* font = nullptr;
    int x = 0, y = 0;
    std::unique_ptr<UiTexture> texture;
    int imageHeight = 0, imageWidth = 0;
    Rgba captionColour{255, 255, 255, 255};
    // Set by the owner before updateAndDraw while a widget drawn after this one lies under the pointer: the
    // player sees that one on top, and a press goes to it alone.
    bool pointerCovered = false;

protected:
    void runClickMachine(bool buttonDown);
    void hoverTest(bool inside);
    // Pointer in virtual units; captionSize is the caption's drawn size (caption-only buttons).
    bool insideHitBox(float vx, float vy, int captionSize) const;

    int drawnCaptionSize_ = 0; // a caption-only button's size when last drawn: its hit box between frames
};

class option_bouton : public bouton {
public:
    // crossStyle: empty box / crossed box; otherwise filled box / empty box.
    explicit option_bouton(bool crossStyle);
    void setText(const std::string& text) { caption.setText(text); }
    void setGeometry(int x, int y, int size, int height);
    void setFont(TextRenderer* f) override;
    void updateAndDraw(int mouseX, int mouseY, int screenWidth, int screenHeight, bool buttonDown, bool showCaption,
                       float dt) override;
    bool takesPointer(int mouseX, int mouseY, int screenWidth, int screenHeight) const override;
    // The value owners read: the first box is the one shown.
    bool firstShown() const { return firstBox.visible; }

    bouton firstBox;
    bouton secondBox;
    TextLabel caption;
    bool shown = false;
};
