// Every key of the French layout pressed on a real X server reaches the game with the code Windows gives it:
// the keyboard map set by XKB or through the core protocol, before the window opens or while it runs, and
// whether or not the server admits one more client for the window layer. Runs on a display of its own.
#include "platform/window/event_pump.h"
#include "platform/window/keymap.h"
#include "tests/platform/window/key_recorder.h"
#include "tests/support/wait_until.h"

#include <SFML/Window/Window.hpp>
#include <gtest/gtest.h>
// After the test framework: Xlib defines macros (None, Bool, Status) its headers use as names.
#include "tests/platform/window/french_keyboard.h"
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include "tests/platform/window/x11_client_slots.h"

#include <optional>
#include <string>
#include <vector>

namespace {

const int kEscapeKeycode = 9; // Escape keeps its place and code on every map: it closes each key's events

// Loads a layout through XKB, as setxkbmap does.
bool loadXkbLayout(Display* display, const char* layout)
{
    const std::string symbols = std::string("pc+") + layout + "+inet(evdev)";
    const std::string keycodes = std::string("evdev+aliases(") + (layout == std::string("fr") ? "azerty" : "qwerty") + ")";
    XkbComponentNamesRec names = {};
    names.keycodes = const_cast<char*>(keycodes.c_str());
    names.types = const_cast<char*>("complete");
    names.compat = const_cast<char*>("complete");
    names.symbols = const_cast<char*>(symbols.c_str());
    names.geometry = const_cast<char*>("pc(pc105)");
    XkbDescPtr keymap = XkbGetKeyboardByName(display, XkbUseCoreKbd, &names, XkbGBN_AllComponentsMask,
                                             XkbGBN_AllComponentsMask & ~XkbGBN_GeometryMask, True);
    if (!keymap)
        return false;
    XkbFreeKeyboard(keymap, XkbAllComponentsMask, True);
    XSync(display, False);
    return true;
}

enum class MapSource { Xkb, CoreProtocol };
enum class MapTime { BeforeTheWindow, WhileItRuns };

// True once the server's map is the French one.
bool loadFrenchMap(Display* display, MapSource source)
{
    if (source == MapSource::Xkb && !loadXkbLayout(display, "fr"))
        return false;
    if (source == MapSource::CoreProtocol)
        loadCoreFrenchMap(display);
    return XKeysymToKeycode(display, XK_ugrave) == 48;
}

// Hands the window's events to the recorder until Escape's release came (the generous deadline at most).
bool pumpUntilEscapeReleased(sf::Window& window, Recorder& recorder)
{
    return testsupport::waitUntil([&] {
        while (platform::pumpOneMessage(&window, recorder)) {
        }
        return !recorder.up.empty() && recorder.up.back() == 27;
    }, testsupport::kGenerousWaitMs, 2);
}

// Presses and releases one key and then Escape; returns what the game recorded for the key alone.
Recorder typeKey(Display* display, sf::Window& window, int keycode)
{
    Recorder recorder;
    for (int code : {keycode, kEscapeKeycode}) {
        XTestFakeKeyEvent(display, unsigned(code), True, CurrentTime);
        XTestFakeKeyEvent(display, unsigned(code), False, CurrentTime);
    }
    XSync(display, False);
    if (!pumpUntilEscapeReleased(window, recorder))
        ADD_FAILURE() << "Escape's release never reached the window";
    std::erase(recorder.down, 27);
    std::erase(recorder.up, 27);
    return recorder;
}

} // namespace

TEST(X11FrenchLayout, EveryKeyGivesItsWindowsCodeWhateverSetTheMapAndWhenever)
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    for (MapSource source : {MapSource::CoreProtocol, MapSource::Xkb})
        for (MapTime time : {MapTime::BeforeTheWindow, MapTime::WhileItRuns})
            for (bool serverFull : {false, true}) {
                SCOPED_TRACE(std::string(source == MapSource::Xkb ? "XKB map" : "core-protocol map") +
                             (time == MapTime::BeforeTheWindow ? ", set before the window opened" : ", set while it runs") +
                             (serverFull ? ", the server admitting no further client" : ""));
                Recorder idle;
                platform::pumpOneMessage(nullptr, idle); // the window layer lets go of the last window
                ASSERT_TRUE(loadXkbLayout(display, "us"));
                if (time == MapTime::BeforeTheWindow) {
                    ASSERT_TRUE(loadFrenchMap(display, source));
                }
                sf::Window window(sf::VideoMode(200, 150), "French keys");
                window.setKeyRepeatEnabled(false);
                platform::readKeyLayoutFromDisplay(); // as the game's window does once it is open
                XSetInputFocus(display, window.getSystemHandle(), RevertToParent, CurrentTime);
                XSync(display, False);
                std::optional<AllClientSlotsTaken> full;
                if (serverFull)
                    full.emplace();
                // The window layer starts listening with the first message it takes.
                while (platform::pumpOneMessage(&window, idle)) {
                }
                EXPECT_EQ(typeKey(display, window, 26).down, std::vector<int>{'E'}) << "E";
                if (time == MapTime::WhileItRuns) {
                    ASSERT_TRUE(loadFrenchMap(display, source));
                }
                for (const FrenchKey& key : kFrench) {
                    const Recorder got = typeKey(display, window, key.keycode);
                    const char* name = XKeysymToString(key.plain);
                    EXPECT_EQ(got.down, std::vector<int>{key.vk}) << name;
                    EXPECT_EQ(got.up, std::vector<int>{key.vk}) << name;
                }
            }
    loadXkbLayout(display, "us");
    XCloseDisplay(display);
}
