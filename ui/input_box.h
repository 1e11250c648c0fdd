// input_box: a one-line text field of the menus: caption, edited text, a focus button and a highlight.
#pragma once

#include "ui/bouton.h"
#include "ui/text_label.h"

class input_box {
public:
    input_box();
    virtual ~input_box();

    void setFont(TextRenderer* f);
    void setCaption(const std::string& t) { caption.setText(t); }
    void setText(const std::string& t) { text.setText(t); }
    void setGeometry(int x, int y, int size, int height);
    void draw(int mouseX, int mouseY, int screenWidth, int screenHeight, bool buttonDown, bool showCaption, float dt);

    bool shown = false;
    bool focused = false;
    TextLabel caption;
    TextLabel text;
    bouton clickButton;
    bouton highlight;
    int maxLength = 15;
};
