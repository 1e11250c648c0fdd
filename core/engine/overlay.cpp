// The 2D overlay drawn over the menu or the game each frame, in the order players expect to see it layered.
#include "core/engine.h"

#include "core/menu_widgets.h"
#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/error_lines.h"
#include "ui/input_box.h"
#include "ui/menu/menu_visibility.h"
#include "ui/news_ticker.h"
#include "ui/renderer_2d.h"
#include "ui/score_board.h"
#include "ui/text_label.h"
#include "ui/ui_context.h"

#include <SFML/OpenGL.hpp>

void Engine::overlayPass(float dt)
{
    begin2D();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The next frame clears to the thunder flash's pink while the storm lifts the darkness.
    if (stormOn && !stormDark)
        glClearColor(0.6f, 0.5f, 0.5f, 1.f);
    else
        glClearColor(0.f, 0.f, 0.f, 1.f);
    glDisable(GL_DEPTH_TEST);
    const bool showCaption = config.debug;
    const MenuState now = state;
    if (playerCount > 0)
        drawCrosshair();
    if (!menuMode && newsTicker)
        newsTicker->draw(0, 0, width, height, dt, state);
    if (showScores || config.debug)
        drawStatusLine();
    if (!menuMode && chatOpen) {
        if (input_box* chat = inputBoxAt(menuwidget::kChatBox))
            chat->draw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
    }
    if (!menuMode)
        drawHud(dt);
    if (playerCount > 0 && scoreBoard) {
        scoreBoard->draw(width, height, scoreRows(), scoreGign, scoreTerro, ctfMode, teamMode, roundState, roundTimer, 3000,
                         damageMode, sniperMode);
    }
    if (killFeed)
        killFeed->draw(dt, height, width);
    // Labels and boxes take their visibility from the state every frame, so nothing set between frames
    // lasts; only the focus does.
    for (size_t i = 0; i < labels.size(); ++i) {
        TextLabel* label = labels[i].get();
        if (!label)
            continue;
        label->visible = menuLabelVisible(i, now, menuMode);
        if (label->visible)
            label->draw(width, height, showCaption, dt);
    }
    for (size_t i = 0; i < inputBoxes.size(); ++i) {
        input_box* box = inputBoxes[i].get();
        if (!box || i == menuwidget::kChatBox)
            continue;
        box->shown = menuInputBoxShown(i, now, menuMode, privateGame);
        box->focused = int32_t(i) == focusedInputBox;
        if (!box->shown)
            continue;
        box->draw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
        // The click takes the focus in the frame that sees it end: the keys typed after it are held back for
        // the next frame (the window keeps them behind the click), whose text entry must find this box.
        if (box->clickButton.clicked)
            focusedInputBox = int32_t(i);
    }
    for (auto& o : optionButtons)
        o->updateAndDraw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
    if (bouton* thumbnail = buttonAt(menuwidget::kMapThumbnail); thumbnail && thumbnail->visible)
        thumbnail->updateAndDraw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
    if (messagePanel)
        messagePanel->draw(dt, height, width);
    if (infoPanel)
        infoPanel->draw(dt, height / 4, width);
    if (errorLines)
        errorLines->draw(fonts[2].get(), width, height);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
    glDisable(GL_BLEND);
    if (menuMode)
        drawMenuCursor(uiRenderer(), mouseX, mouseY, height);
    glColor3f(1.f, 1.f, 1.f);
    glEnable(GL_DEPTH_TEST);
    end2D();
}
