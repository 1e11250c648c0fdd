// One player of a road test: a real game process in a data folder of its own, on a virtual display of its
// own, driven with XTest events at the places the game's trace gives for its widgets, watched through that
// trace and screenshots. Every wait is bounded; the destructor stops the game and its display.
#pragma once

#include "support/road/event_log.h"
#include "support/road/virtual_display.h"
#include "support/wait_deadlines.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace road {

constexpr double kGameStartSeconds = testsupport::kProgramStartMs / 1000.0;
// How long a click or a key may take to show in the trace: a frame beside load 90 can take a second or more,
// so only a fault takes this long.
constexpr double kInputSeconds = 60;
// How long the menu may take to come to the screen a click leads to: the way to a waiting room loads a map,
// as slow as a game's start on a busy machine.
constexpr double kScreenSeconds = kGameStartSeconds;

struct PlayerSetup {
    std::string name;                       // the folder's name, and the player's in messages
    int width = 640, height = 480;          // the window, and the display's screen
    int outfit = 0;                         // [tenues]: its side (below 7: the first side's spawn points)
    std::vector<std::string> maps{"duel"};  // the only maps in the player's data/map/
    std::string sessionPorts = "0";         // VT_SESSION_PORT: any free port, or "first-last" for a range
    // Runs on the finished folder before the game starts (settings, a stored login, own copies).
    std::function<void(const std::filesystem::path& folder)> prepare;
};

class GamePlayer {
public:
    // program: the game; dataDir: the generated data set; root: where the player's folder goes.
    GamePlayer(std::string program, std::filesystem::path dataDir, std::filesystem::path root);
    ~GamePlayer();
    GamePlayer(const GamePlayer&) = delete;
    GamePlayer& operator=(const GamePlayer&) = delete;

    // Makes the folder, starts the display and the game; false with the reason in error().
    bool start(const PlayerSetup& setup);
    // Stops the game, then the display (each bounded).
    void stop();
    bool running();
    const std::string& error() const { return error_; }
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& name() const { return setup_.name; }

    // ---- the trace
    EventLog& log() { return *log_; }
    // Number of lines read so far: a wait that starts there sees only what comes after.
    size_t mark();
    // Waits until a line at or after `from` matches; its index, or -1 after `seconds`.
    long waitFor(const std::function<bool(const TraceLine&)>& match, double seconds, size_t from = 0);
    // Waits until done() holds, reading the trace between tries; false after `seconds`.
    bool waitUntil(const std::function<bool()>& done, double seconds);
    long waitForState(int state, double seconds, size_t from = 0);
    // The menu's last traced state ("none" before any), for the reasons of failed waits.
    std::string lastState() const;
    // Waits (at most kGameStartSeconds) until the game has drawn its first screen: the state it starts in,
    // then the widgets of a first frame, which beside load comes many seconds after the state is set.
    bool waitForFirstScreen(int state);
    long waitForPanel(const std::string& part, double seconds, size_t from = 0);

    // ---- input (pixels of the window, y from the top)
    // Every click below is made once. The window keeps a press and a release until a frame has seen each, so
    // a click on a shown button is never lost, only late (seconds on a busy machine), and a second one would
    // land on whatever the first brought up: Play, Create, Launch and the waiting rooms' Enter buttons stand
    // at one place of the screen.
    // Waits until the input box shows (at most `seconds`), clicks it once and waits until it has the focus;
    // false with the reason in error().
    bool clickBox(size_t index, double seconds = kInputSeconds);
    // Clicks the button once it shows and waits until the menu comes to `state`; false, with the reason in
    // error(), when the button never shows, when it is hidden before any screen took the click (the screen
    // that takes one traces its next state before the button goes), or when the state never comes.
    bool clickButtonForState(size_t index, int state, double seconds = kScreenSeconds);
    // Clicks the button once it shows and waits until button `next` shows (a choice that turns into the
    // next one at the same place); false, with the reason in error(), when either never shows.
    bool clickButtonForButton(size_t index, size_t next, double seconds = kInputSeconds);
    // Clicks a button that leaves the menu for the game once it shows, and waits until the menu is gone: the
    // button traced hidden with no new state before it (a new state is a screen, not the game). False, with
    // the reason in error(), otherwise.
    bool clickButtonIntoGame(size_t index, double seconds = kScreenSeconds);
    // Clicks a place of the window that the screen shown takes at once (a row of the game list once the list
    // has come) and waits until the menu comes to `state`; false, with the reason in error(), when it never does.
    bool clickForState(int x, int y, int state, double seconds = kScreenSeconds);
    void mouseButton(int button, bool down);
    // In the game, where the pointer goes back to the window's middle every frame: turns the view by the
    // pointer moved dx, dy pixels from the middle, once.
    void lookBy(int dx, int dy);
    // Types text at the end of input box `box` (focused; its text traced, so not a password box): each key
    // once, waiting for its character in the box's traced text. False, with the reason in error(), when a
    // character does not come, comes twice or otherwise, or any other box's text changes. Digits, letters,
    // blank, '.' and ':'.
    bool typeText(size_t box, const std::string& text);
    // The same for a password box, whose length alone is traced: each key once, waiting for the length to grow
    // by one; false, with the reason in error(), when it does not, or any other box's text changes.
    bool typeSecret(size_t box, const std::string& text);
    // Presses a key once and waits until a trace line after the press matches; false after `seconds`.
    bool keyFor(unsigned long keysym, const std::function<bool(const TraceLine&)>& seen, double seconds = kInputSeconds);
    // A quick typist at a slow frame: with the game stopped (its frame standing still), clicks input box
    // `box` (its text traced, so not a password box), types `text` (as typeText does) and lets the game go
    // on, so the click and the keys reach it together. False, with the reason in error(), unless the box then holds its text and `text` and no
    // other box's text changed.
    bool clickBoxAndTypeInOneFrame(size_t box, const std::string& text);
    // Presses and lets go of a key.
    void key(unsigned long keysym);
    void keyDown(unsigned long keysym, bool down);
    // Waits `ms` while reading the trace: a pace for what judges nothing (a screenshot once a frame has drawn
    // what the trace said), never a wait for an outcome.
    void pause(int ms);

    // The window as a PNG file.
    bool screenshot(const std::filesystem::path& png);
    // The stderr the game wrote so far.
    std::string gameOutput() const;

private:
    bool prepareFolder();
    bool typeKeyFor(char c); // false for a character it has no key for
    // "" while no input box but `box` has a text other than in `before` (the traced texts); else which.
    std::string otherBoxChanged(size_t box, const std::map<size_t, std::string>& before) const;
    // Types `text` into `box`, each key once, waiting until typed(before, c) names what the box's traced text
    // must then be; the reason in error() when it is not.
    bool typeEachKey(size_t box, const std::string& text,
                     const std::function<std::string(const std::string& before, char c)>& typed);
    // Waits until `index` shows, clicks the middle of its place once, and returns the trace's length before
    // the click (-1 when it never showed, with the reason in error()).
    long clickShownButton(size_t index, double seconds);
    void click(int x, int y);
    void moveMouse(int x, int y);
    bool openDisplay();

    std::string program_;
    std::filesystem::path dataDir_, root_, folder_;
    PlayerSetup setup_;
    VirtualDisplay display_;
    pid_t game_ = -1;
    void* x_ = nullptr; // Display*
    std::unique_ptr<EventLog> log_;
    std::string error_;
};

// Seconds since `start`.
inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace road
