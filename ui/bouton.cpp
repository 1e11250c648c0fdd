// Buttons: hover with a 1.5x hit box, a press/release machine that reports a click for one frame, the pop.
#include "ui/bouton.h"

#include "core/text_renderer.h"
#include "ui/ui_context.h"

#include <algorithm>
#include <cmath>

// The value starts at 0, swings with decaying amplitude and drops to 0 from 7 s on; at t = 1 it is
// about 0.54.
float pulse(float t) { return t < 7.f ? std::exp(1.f - t) * std::sin(-10.f * t) : 0.f; }

bouton::bouton() = default;
bouton::~bouton() = default;

void bouton::setName(const std::string& text) { name = text.substr(0, kMaxName); }

void bouton::setPosition(int x_, int y_)
{
    x = x_;
    y = y_;
}

void bouton::setImage(const std::string& fileName)
{
    setName(fileName);
    // imageName takes the truncated name, not the full file name.
    imageName = name;
    texture = uiRenderer().loadTexture("data/img/btn/" + fileName, UiTexFormat::Rgba);
    imageWidth = texture->width;
    imageHeight = texture->height;
}

void bouton::setThumbnail(const std::string& fileName)
{
    // The old texture is freed before the new one is loaded.
    texture.reset();
    std::string path = fileName.empty() ? std::string("data/map/unknown.bmp") : "data/map/" + fileName;
    setName(fileName);
    imageName = name;
    texture = uiRenderer().loadTexture(path, UiTexFormat::Rgb);
    imageWidth = texture->width;
    // The extra 20 pixels count in both the hit box and the drawn quad.
    imageHeight = texture->height + 20;
}

bool bouton::insideHitBox(float vx, float vy, int captionSize) const
{
    // Image buttons hit a box 1.5 times the image size, starting at x and reaching upward from y,
    // with the edges excluded. For x = 100 and width 64, vx must lie strictly between 100 and 196.
    if (texture)
        return float(x) < vx && vx < float(x) + 1.5f * float(imageWidth) && float(y) - 1.5f * float(imageHeight) < vy &&
               vy < float(y);
    // Caption buttons are at least 190 units wide, otherwise half the caption size per character:
    // size 24 with 20 characters gives 240.
    const int wb = std::max(190, (captionSize / 2) * int(name.size()));
    return float(x) < vx && vx < float(x + wb) && float(y - captionSize) < vy && vy < float(y);
}

bool bouton::takesPointer(int mouseX, int mouseY, int W, int H) const
{
    const float sx = float(W) / 1000.f, sy = float(H) / 1000.f;
    if (!visible || !enabled || sx <= 0.f || sy <= 0.f || (!texture && !font))
        return false;
    // This uses the size from the last draw, or the same 1.5x font size that updateAndDraw would
    // use, so the box is right even before the first frame.
    const int captionSize = drawnCaptionSize_ > 0 ? drawnCaptionSize_ : font ? int(float(font->size) * 1.5f) : 0;
    return insideHitBox(float(mouseX) / sx, float(mouseY) / sy, captionSize);
}

void bouton::hoverTest(bool inside)
{
    // A widget covered by a later one counts as not hovered, so it can neither highlight nor start
    // a click.
    inside = inside && !pointerCovered;
    if (!enabled) {
        hovered = false;
        return;
    }
    // Entering the box restarts hoverTimer, which replays the pulse.
    if (inside && !hovered)
        hoverTimer = 0.f;
    hovered = inside;
}

void bouton::runClickMachine(bool buttonDown)
{
    // A press while hovered arms the machine (-1), and a release while hovered gives 2 and
    // clicked. The next call resets to 0, so clicked lasts one frame. Releasing outside leaves -1,
    // so sliding back onto the button and releasing still clicks.
    switch (clickState) {
    case 0:
        if (hovered && buttonDown) {
            clickState = -1;
            clicked = false;
        }
        break;
    case -1:
        if (hovered && !buttonDown) {
            clickState = 2;
            clicked = true;
        } else {
            clicked = false;
        }
        break;
    default:
        clickState = 0;
        clicked = false;
        break;
    }
}

void bouton::updateAndDraw(int mouseX, int mouseY, int W, int H, bool buttonDown, bool showCaption, float dt)
{
    const float sx = float(W) / 1000.f, sy = float(H) / 1000.f;
    const int px = int(float(x) * sx), py = int(float(y) * sy);
    const float w = float(int(float(imageWidth) * sx)) * 1.5f;
    const float h = float(int(float(imageHeight) * sy)) * 1.5f;
    // The timer keeps running even for hidden buttons and stops growing near 30 s, well past the 7
    // s pulse.
    if (hoverTimer < 30.f)
        hoverTimer += dt;
    // Returning before the division keeps a zero window size from producing infinite coordinates.
    if (sx <= 0.f || sy <= 0.f)
        return;
    const float vx = float(mouseX) / sx, vy = float(mouseY) / sy;
    if (!visible)
        return;
    Renderer2D& r = uiRenderer();
    if (texture) {
        hoverTest(insideHitBox(vx, vy, 0));
        runClickMachine(buttonDown);
        const float t = hoverTimer;
        const float J = t < 7.f ? 1.f + pulse(t) / 80.f : 1.f;
        // When J is above 1, the glow's right edge pulls in to w/J while its left and diagonal
        // corners push out by w - w/J.
        const float d = w - w / J;
        r.setBlend(true);
        Quad glow;
        // The quads take y from the bottom of the window, so py is flipped. The glow is drawn
        // first, so the button lies over it.
        const float fx = float(px), fy = float(H - py);
        glow.x[0] = fx - d, glow.y[0] = fy - d;
        glow.x[1] = fx + w / J, glow.y[1] = fy;
        glow.x[2] = fx + w / J, glow.y[2] = fy + h;
        glow.x[3] = fx - d, glow.y[3] = fy + h + d;
        r.quad(texture.get(), glow, rgbaOf(1.0f, 0.8f, 0.9f, 1.0f));
        Rgba tint{255, 255, 255, 255};
        // The tint is red while pressed, yellow while only hovered, and plain otherwise.
        if (hovered)
            tint = clickState == -1 ? rgbaOf(1, 0, 0, 1) : rgbaOf(1, 1, 0, 0.9f);
        r.quad(texture.get(), rectQuad(fx, fy, fx + w, fy + h), tint);
        if (font && showCaption)
            r.text(font, px, H - py - 20, name, Rgba{});
        return;
    }
    if (!font)
        return;
    const int f = font->size;
    const int s = int(float(f) * 1.5f);
    // The shared font grows to 1.5x only for this draw and is restored afterwards;
    // drawnCaptionSize_ keeps that size for takesPointer.
    font->size = s;
    drawnCaptionSize_ = s;
    hoverTest(insideHitBox(vx, vy, s));
    runClickMachine(buttonDown);
    r.text(font, px, H - py, name, captionColour);
    font->size = f;
}

option_bouton::option_bouton(bool crossStyle)
{
    caption.setText("ARME1");
    caption.visible = true;
    // The first box starts visible, so firstShown() is true until the first click.
    firstBox.setImage(crossStyle ? "case_vide.png" : "case_pleine.png");
    secondBox.setImage(crossStyle ? "case_erreur.png" : "case_vide.png");
    firstBox.visible = true;
    secondBox.visible = false;
}

void option_bouton::setGeometry(int x_, int y_, int size, int height)
{
    firstBox.setPosition(x_, y_);
    // Both boxes share one spot and only one is visible at a time, so they overlap exactly.
    secondBox.setPosition(x_, y_);
    caption.setGeometry(x_ + 45, y_ - 15, size, height);
}

void option_bouton::setFont(TextRenderer* f)
{
    font = f;
    firstBox.setFont(f);
    secondBox.setFont(f);
    caption.setFont(f);
}

void option_bouton::updateAndDraw(int mouseX, int mouseY, int W, int H, bool buttonDown, bool showCaption, float dt)
{
    if (!shown)
        return;
    // Covering passes on to both boxes. The hidden box returns before hit-testing, so only the
    // visible box can click.
    firstBox.pointerCovered = secondBox.pointerCovered = pointerCovered;
    firstBox.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt);
    secondBox.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt);
    // The caption animates at twice the frame time.
    caption.draw(W, H, showCaption, 2.f * dt);
    // A click on the shown box swaps which box is visible, and its clicked flag is cleared once
    // used.
    if (firstBox.clicked && !secondBox.clicked) {
        firstBox.visible = false;
        secondBox.visible = true;
        firstBox.clicked = false;
    }
    if (secondBox.clicked && !firstBox.clicked) {
        secondBox.visible = false;
        firstBox.visible = true;
        secondBox.clicked = false;
    }
}

bool option_bouton::takesPointer(int mouseX, int mouseY, int W, int H) const
{
    return shown && (firstBox.takesPointer(mouseX, mouseY, W, H) || secondBox.takesPointer(mouseX, mouseY, W, H));
}
