// The frame's look at the account profile: grade changes and promotions set by the grade replies.
#include "core/engine.h"

#include "online/player_profile.h"

void Engine::frameProfileFlags()
{
    if (!profile)
        return;
    GradeState g = profile->takeGradeState();
    if (g.gradeChanged)
        showGrade(g.grade);
    if (g.promoted) {
        sounds[1].play();
        promotionBanner.start();
    }
}
