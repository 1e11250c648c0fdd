// A push button that shows a key binding by its French name and captures a new key when clicked.
#pragma once

#include <QPushButton>
#include <QSize>

class ConfigWindow;

class QKeyButton : public QPushButton {
    Q_OBJECT
public:
    QKeyButton(int code, ConfigWindow* window);

    // Stores the code as a key the game can index: above 255 or below 0 becomes 255, 0 becomes 1.
    void setKey(int code);
    int key() const { return key_; }

    // Wide enough for the countdown text from the start, so a capture never resizes the window.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Shown instead of the key's name after a key the game never receives was pressed.
    static const char* const refusedText;

public slots:
    // Waits up to fifty slices for a key release or a mouse press anywhere in the window.
    void saisirKey();

private:
    int key_ = 1;
    ConfigWindow* window_; // not owned
};
