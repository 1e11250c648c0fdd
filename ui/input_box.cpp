// Input box layout and drawing; the focus itself is kept by the owner.
#include "ui/input_box.h"

#include "core/text_renderer.h"

input_box::input_box()
{
    caption.visible = true;
    text.visible = true;
    clickButton.setImage("suivant_droite.bmp");
    highlight.setImage("fond.bmp");
    clickButton.visible = true;
    highlight.visible = true;
}

input_box::~input_box() = default;

void input_box::setFont(TextRenderer* f)
{
    caption.setFont(f);
    text.setFont(f);
    clickButton.setFont(f);
    highlight.setFont(f);
}

void input_box::setGeometry(int x, int y, int size, int height)
{
    caption.setGeometry(x, y, size, height);
    text.setGeometry(x + size / 8, int(float(y) + float(height) / 5.f), size, height);
    clickButton.setPosition(x, int(float(y) + float(height) / 4.f));
    highlight.setPosition(x + size / 8, int(float(y) + float(height) / 4.f));
}

void input_box::draw(int mouseX, int mouseY, int W, int H, bool buttonDown, bool showCaption, float dt)
{
    clickButton.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt);
    if (focused)
        highlight.updateAndDraw(mouseX, mouseY, W, H, buttonDown, showCaption, dt * 1.3f);
    // Caption and text share the font and nothing is drawn between them: one text batch.
    const TextRenderer::Batch texts(text.font);
    caption.draw(W, H, showCaption, dt);
    text.draw(W, H, showCaption, dt);
}
