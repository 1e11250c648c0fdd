// Which menu widgets each state shows, read from the state's screen record, and the menu pointer.
#include "ui/menu/menu_visibility.h"

#include "ui/menu/menu_screen.h"
#include "ui/renderer_2d.h"

bool menuButtonVisible(size_t n, MenuState s, const ButtonConditions& c)
{
    if (const MenuScreen* screen = menuScreenOf(s))
        for (const ShownButton& b : screen->buttons)
            if (b.button == n)
                return !b.when || b.when(c);
    return false;
}

bool menuLabelVisible(size_t n, MenuState s, bool menuMode)
{
    if (!menuMode)
        return false;
    if (const MenuScreen* screen = menuScreenOf(s))
        for (size_t label : screen->labels)
            if (label == n)
                return true;
    return false;
}

bool menuInputBoxShown(size_t n, MenuState s, bool menuMode, bool privateGame)
{
    // The chat line is the overlay's own, shown in game.
    if (!menuMode || n == menuwidget::kChatBox)
        return false;
    if (const MenuScreen* screen = menuScreenOf(s))
        for (const ShownBox& b : screen->boxes)
            if (b.box == n)
                return !b.privateGameOnly || privateGame;
    return false;
}

void drawMenuCursor(Renderer2D& r, int mouseX, int mouseY, int windowHeight)
{
    const float x = float(mouseX), y = float(windowHeight - mouseY);
    const float xs[3] = {x + 2.f, x, x + 15.f};
    const float ys[3] = {y - 16.f, y, y - 15.f};
    r.triangle(xs, ys, Rgba{255, 0, 0, 255});
}
