// Keyboard text entry for the menu input boxes and the chat line: virtual-key codes mapped to the
// characters an AZERTY keyboard shows (CP1252 bytes) with the modifiers held at each press, Backspace
// presses and repeat, and Tab in the login form.
#pragma once

#include <cstdint>
#include <string>

struct TextEntryInput {
    const bool* keys = nullptr; // 256 key-down states, by virtual-key code
    bool* prevKeys = nullptr;       // 256 previous states, shared with the game controls
    const uint8_t* heldAtPress = nullptr; // 256 sets of platform::HeldModifier bits, each key's at its press
    float dt = 0.f;
    bool chatOpen = false;
    bool loginForm = false; // Tab moves the focus only in the login form
};

// Edits text (at most maxLength, tested once a frame, never past capacity) and the focus; the backspace
// timer is kept by the caller across frames.
void applyTextEntry(const TextEntryInput& in, std::string& text, int maxLength, size_t capacity, float& backspaceTimer,
                    int& focus);
