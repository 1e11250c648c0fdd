// The 2D overlay drawn over the menu or the game each frame (the parts whose widgets exist so far).
#include "core/engine.h"

#include "ui/cchat.h"

#include <SFML/OpenGL.hpp>

void Engine::overlayPass(float dt)
{
    begin2D();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    if (messagePanel)
        messagePanel->draw(dt, height, width);
    if (killFeed)
        killFeed->draw(dt, height, width);
    if (infoPanel)
        infoPanel->draw(dt, height / 4, width);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR);
    glDisable(GL_BLEND);
    end2D();
}
