// The promotion banner blinking in the information panel after a new grade.
#pragma once

class Cchat;

// The promotion banner: blinks "NOUVEAU GRADE, FELICITATION !" in the information panel for 4 s.
struct PromotionBanner {
    float time = 0.f;
    int count = 0;
    void start()
    {
        time = 5.0f;
        count = 5;
    }
    void step(float dt, Cchat* panel);
};
