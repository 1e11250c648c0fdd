// AZERTY tables by virtual-key code; press edges against the previous key states.
#include "ui/text_entry.h"

#include "platform/window/held_modifiers.h"

namespace {

struct SymbolKey {
    uint8_t vk;
    char plain, shift, alt;
};
// CP1252: 0xF9 u grave, 0xB0 degree, 0xB5 micro, 0xA8 diaeresis, 0xA7 section.
const SymbolKey kSymbols[] = {
    {32, ' ', ' ', ' '},          {187, '=', '+', '}'},          {188, ',', '?', ','},
    {189, '-', '-', '-'},         {190, ';', '.', ';'},          {191, ':', '/', ':'},
    {192, char(0xF9), '%', char(0xF9)}, {219, ')', char(0xB0), ']'}, {220, '*', char(0xB5), '*'},
    {221, '^', char(0xA8), '^'},  {222, '^', char(0xA8), '^'},   {223, '!', char(0xA7), '!'},
};
// Top row 48..57: plain and with Alt (with Shift the digit itself).
const char kTopPlain[10] = {char(0xE0), '&', char(0xE9), '"', '\'', '(', '-', char(0xE8), '_', char(0xE7)};
const char kTopAlt[10] = {'@', ' ', '~', '#', '{', '[', '|', '`', '\\', '^'};
struct SpecialKey {
    uint8_t vk;
    char c;
};
const SpecialKey kSpecials[] = {{32, ' '}, {110, '.'}, {56, '_'}, {54, '-'}, {48, '@'}, {190, '.'},
                                {106, '*'}, {107, '+'}, {108, '.'}, {109, '-'}, {111, '/'}};

} // namespace

void applyTextEntry(const TextEntryInput& in, std::string& text, int maxLength, size_t capacity, float& backspaceTimer,
                    int& focus)
{
    const bool* keys = in.keys;
    bool* prev = in.prevKeys;
    // Tests a press edge and records the key's state, as every key tested here does.
    auto pressed = [&](int vk) {
        const bool edge = keys[vk] && !prev[vk];
        prev[vk] = keys[vk];
        return edge;
    };
    // The length is tested once a frame, so one frame may pass the limit by a few characters; the text
    // itself never grows past its label's capacity.
    auto append = [&](char c) {
        if (text.size() < capacity)
            text += c;
    };
    // Shift and AltGr as they were when the key went down: by the frame that sees the press the typist may
    // have let go of them already.
    auto shift = [&](int vk) { return (in.heldAtPress[vk] & platform::kShiftHeld) != 0; };
    auto alt = [&](int vk) { return (in.heldAtPress[vk] & platform::kAltGrHeld) != 0; };
    if (int(text.size()) < maxLength) {
        for (const auto& k : kSymbols)
            if (pressed(k.vk))
                append(shift(k.vk) ? k.shift : alt(k.vk) ? k.alt : k.plain);
        for (int vk = 65; vk <= 90; ++vk)
            if (pressed(vk))
                append(char(shift(vk) ? vk : vk + 32));
        for (int vk = 96; vk <= 105; ++vk)
            if (pressed(vk))
                append(char('0' + vk - 96));
        for (int vk = 48; vk <= 57; ++vk)
            if (pressed(vk))
                append(shift(vk) ? char(vk) : alt(vk) ? kTopAlt[vk - 48] : kTopPlain[vk - 48]);
        for (const auto& k : kSpecials)
            if (!shift(k.vk) && pressed(k.vk))
                append(k.c);
    }
    // Every press takes one character; only a held key repeats, once a tenth of a second.
    const bool backspacePress = pressed(8);
    if (!text.empty() && (backspacePress || (keys[8] && backspaceTimer <= 0.f))) {
        text.pop_back();
        backspaceTimer = 0.1f;
    } else if (backspaceTimer > 0.f) {
        backspaceTimer -= in.dt;
    }
    if (!in.chatOpen) {
        if (keys[9] && !prev[9] && in.loginForm)
            focus = focus == 0 ? 1 : 0;
        prev[9] = keys[9];
    }
}
