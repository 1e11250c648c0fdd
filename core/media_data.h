// MediaData: the media share of Engine's fields (sound table, music, fonts, texture sets); data only.
#pragma once

#include <memory>

class Cmp3;
class GLTexture;
class TextRenderer;
class snSound;
class texMan_t;
namespace sf {
class SoundBuffer;
}

struct MediaData {
    // Sound table (kSoundSlotCount slots of core/sound_slots.h) and the buffer a slot plays when its own
    // file failed to load.
    std::unique_ptr<snSound[]> sounds;
    std::unique_ptr<sf::SoundBuffer> fallbackSound;
    std::unique_ptr<Cmp3> music;
    std::unique_ptr<TextRenderer> fonts[3];
    std::unique_ptr<texMan_t> markTexMan;
    std::unique_ptr<GLTexture> vehicleImage;
    unsigned int vehicleTexture = 0;
    std::unique_ptr<texMan_t> particleTexMan;
};
