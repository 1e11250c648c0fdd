// The 2D overlay drawn over the menu or the game each frame, in the order players expect to see it layered.
#include "core/engine.h"

#include "ui/bouton.h"
#include "ui/cchat.h"
#include "ui/input_box.h"
#include "ui/news_ticker.h"
#include "ui/score_board.h"
#include "ui/text_label.h"

#include <SFML/OpenGL.hpp>

void Engine::overlayPass(float dt)
{
    begin2D();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const bool showCaption = config.debug;
    if (playerCount > 0)
        drawCrosshair();
    if (!menuMode && newsTicker)
        newsTicker->draw(0, 0, width, height, dt, state);
    if (statusLineOn || config.debug)
        drawStatusLine();
    if (!menuMode && chatOpen && inputBoxes.size() > 9)
        inputBoxes[9]->draw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
    if (!menuMode)
        drawHud(dt);
    if (playerCount > 0 && scoreBoard) {
        std::lock_guard<std::recursive_mutex> g(playerLock);
        scoreBoard->draw(width, height, scoreRows(), scoreTerro, scoreGign, ctfMode, teamMode, roundState, roundTimer, 3000,
                         damageMode, sniperMode);
    }
    if (killFeed)
        killFeed->draw(dt, height, width);
    for (auto& l : labels)
        l->draw(width, height, showCaption, dt);
    for (size_t i = 0; i < inputBoxes.size(); ++i) {
        input_box& box = *inputBoxes[i];
        if (i == 9)
            continue;
        box.focused = int32_t(i) == focusedInputBox;
        if (box.clickButton.clicked)
            focusedInputBox = int32_t(i);
        if (box.shown)
            box.draw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
    }
    for (auto& o : optionButtons)
        o->updateAndDraw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
    if (buttons.size() > 40 && buttons[40]->visible)
        buttons[40]->updateAndDraw(mouseX, mouseY, width, height, mouseLeft, showCaption, dt);
    if (messagePanel)
        messagePanel->draw(dt, height, width);
    if (infoPanel)
        infoPanel->draw(dt, height / 4, width);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
    glDisable(GL_BLEND);
    end2D();
}
