// The frame's look at the account profile: grade changes and promotions set by the grade replies.
#include "core/engine.h"

#include "core/sn_sound.h"
#include "online/player_profile.h"
#include "ui/hud.h"
#include "ui/promotion_banner.h"

void Engine::frameProfileFlags()
{
    if (!profile)
        return;
    GradeState g = profile->takeGradeState();
    if (g.gradeChanged && hud)
        hud->setGrade(g.grade);
    if (g.promoted) {
        sounds[1].play();
        promotionBanner->start();
    }
}
