// Promotion banner: green and red blinks, then an empty panel.
#include "ui/promotion_banner.h"

#include "ui/cchat.h"

void PromotionBanner::step(float dt, Cchat* panel)
{
    if (time <= 0.f)
        return;
    if (time <= float(count)) {
        if (panel) {
            panel->clear();
            panel->add("NOUVEAU GRADE, FELICITATION !", count % 2 == 0 ? 1 : 0);
            for (int i = 0; i < 3; ++i)
                panel->add("", 1);
        }
        --count;
        if (count == 0 && panel)
            panel->clear();
    }
    time -= dt;
}
