// The small framework every menu screen is written with: the record that holds a screen's state, its
// function, its place in the machine's chains and the widgets it shows (by name), and the few helpers the
// screens share. A screen lives in one file under ui/menu/: its function and its record side by side.
#pragma once

#include "core/menu_state.h"
#include "core/menu_widgets.h"
#include "ui/menu/menu_visibility.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <string>

class Engine;

// What a screen reads of this frame.
struct MenuFrame {
    float dt = 0.f;
    bool enterHeld = false; // Enter is read as a held level, not a press edge
    int width = 0, height = 0;
};

using MenuScreenFn = void (*)(Engine&, const MenuFrame&);

// When the machine runs a screen (its record's chain): each frame the screen of the current state runs if
// it is of the first chain, then the screen of the state it then finds runs if it is of the second, so a
// first-chain screen that moves to a second-chain state sees that state handled in the same frame. A screen
// without a function is in neither.
enum class MenuChain { First, Second, None };

// A button a screen shows, always or only while `when` holds.
using ShownWhen = bool (*)(const ButtonConditions&);
struct ShownButton {
    size_t button = 0;
    ShownWhen when = nullptr;
    constexpr ShownButton() = default;
    constexpr ShownButton(size_t b, ShownWhen w = nullptr) : button(b), when(w) {}
};

// An input box a screen shows, always or only while the session found is a private game.
struct ShownBox {
    size_t box = 0;
    bool privateGameOnly = false;
    constexpr ShownBox() = default;
    constexpr ShownBox(size_t b, bool privateOnly = false) : box(b), privateGameOnly(privateOnly) {}
};

// Called only when a record lists more widgets than a list holds: not a constant expression, so such a
// record fails to compile.
void menuWidgetListOverflow();

// The widgets a record lists, by name; a handful per screen.
template <class T> class WidgetList {
public:
    static constexpr size_t kCapacity = 16;
    constexpr WidgetList() = default;
    constexpr WidgetList(std::initializer_list<T> items)
    {
        for (const T& t : items) {
            if (count_ == kCapacity)
                menuWidgetListOverflow();
            items_[count_++] = t;
        }
    }
    constexpr const T* begin() const { return items_; }
    constexpr const T* end() const { return items_ + count_; }
    constexpr size_t size() const { return count_; }

private:
    T items_[kCapacity] = {};
    size_t count_ = 0;
};

// One menu screen. Its buttons appear one frame after its state is entered (the machine hit-tests and
// draws each button with the visibility the previous frame decided); its labels and input boxes show from
// the frame the state is entered. Written as
//   MenuScreen(state, chain, function).showing(buttons).withLabels(labels).withBoxes(boxes)
// where each part after the first is left out when the screen has none.
struct MenuScreen {
    MenuState state = MenuState::NoProfile;
    MenuChain chain = MenuChain::None;
    MenuScreenFn update = nullptr; // null: nothing happens until something else changes the state
    WidgetList<ShownButton> buttons;
    WidgetList<size_t> labels;
    WidgetList<ShownBox> boxes;
    MenuScreenFn backdrop = nullptr; // drawn before the buttons
    bool weaponOptions = false;      // shows the weapon check boxes (Engine::optionButtons)

    constexpr MenuScreen(MenuState s, MenuChain c = MenuChain::None, MenuScreenFn fn = nullptr)
        : state(s), chain(c), update(fn)
    {
    }
    constexpr MenuScreen showing(WidgetList<ShownButton> list) const
    {
        MenuScreen m = *this;
        m.buttons = list;
        return m;
    }
    constexpr MenuScreen withLabels(WidgetList<size_t> list) const
    {
        MenuScreen m = *this;
        m.labels = list;
        return m;
    }
    constexpr MenuScreen withBoxes(WidgetList<ShownBox> list) const
    {
        MenuScreen m = *this;
        m.boxes = list;
        return m;
    }
    constexpr MenuScreen withBackdrop(MenuScreenFn draw) const
    {
        MenuScreen m = *this;
        m.backdrop = draw;
        return m;
    }
    constexpr MenuScreen withWeaponOptions() const
    {
        MenuScreen m = *this;
        m.weaponOptions = true;
        return m;
    }
    // Typed text goes to the focused input box of a screen that shows input boxes.
    constexpr bool takesText() const { return boxes.size() > 0; }
};

// The record of state s, or null for a state with no screen (NoProfile, Quit).
const MenuScreen* menuScreenOf(MenuState s);

// ---- what the screens share

// Widget access by name (core/menu_widgets.h); a missing widget reads as not clicked.
bool menuClicked(const Engine& e, size_t button);
void setMenuLabel(Engine& e, size_t label, const char* text);
// A line for the player in the message panel, in the menus' white.
void menuMessage(Engine& e, const char* text);
// The line a screen draws while it waits (for the account service, a download or its next step), at the
// place every such line of the menus takes.
void drawWaitingText(Engine& e, const MenuFrame& f, const char* text);
// What a screen shows while the account service has not answered yet.
inline constexpr const char* kAskingServiceText = "Connecting";
void restartMenuTicker(Engine& e);
// The host's and the join's password boxes emptied, for the next game.
void emptyPasswordBoxes(Engine& e);
// Where leaving a game or a search goes back to: the LAN menu on a LAN, else the internet list.
MenuState gameListsState(const Engine& e);
// Initialises the peer; one already initialised (a second search or game after a return to the lists)
// counts as ready.
int32_t initializeMenuPeer(Engine& e);

// Fields filled from outside replies may lack their terminating zero: read them within their size.
template <size_t N> std::string fieldText(const char (&field)[N]) { return std::string(field, strnlen(field, N)); }
// B40 shows the picture of a map when it is not already the one shown; a map without a picture shows the
// unknown-map picture only where the caller asks for it.
void showMapPicture(Engine& e, const std::string& map, bool unknownWhenMissing, bool resetHover);
struct DownloadEntry;
// The map list's selected entry, null when there is none.
const DownloadEntry* selectedMapEntry(const Engine& e);

// ---- what the host's and the joiner's map screens share
// The map screens act only while no download runs.
bool downloaderIdle(const Engine& e);
// The package of Engine::mapName fetched from the host the game named.
void startMapPackageDownload(Engine& e);
// Loads Engine::mapName as the world with its lightmaps at the configured gamma; false when the files cannot
// be read as a map (a damaged or hostile file is refused, never fatal).
bool loadMenuWorld(Engine& e);
// The local player's deaths in this game, 0 without a local player.
int32_t localPlayerDeaths(Engine& e);
