// One player of a road test: a real game process in a data folder of its own, on a virtual display of its
// own, driven with XTest events at the places the game's trace gives for its widgets, watched through that
// trace and screenshots. Every wait is bounded; the destructor stops the game and its display.
#pragma once

#include "support/road/event_log.h"
#include "support/road/virtual_display.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace road {

// A game's start (its display, GL set-up and data) shares the cores with everything else the machine runs,
// and takes far longer than its later steps there: 30 s was not enough beside load 80.
constexpr double kGameStartSeconds = 120;
// How long a click or a key may take to show in the trace: a frame beside load 90 can take a second or more,
// so only a fault takes this long.
constexpr double kInputSeconds = 60;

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
    // Waits (at most kGameStartSeconds) until the game has drawn its first screen: the state it starts in,
    // then the widgets of a first frame, which beside load comes many seconds after the state is set.
    bool waitForFirstScreen(int state);
    long waitForPanel(const std::string& part, double seconds, size_t from = 0);

    // ---- input (pixels of the window, y from the top)
    // Waits until the button shows, then clicks the middle of its place.
    bool clickButton(size_t index, double seconds = 10);
    // Waits until the input box shows (at most `seconds`), clicks it once and waits until it has the focus;
    // false with the reason in error().
    bool clickBox(size_t index, double seconds = 10);
    // Clicks the button until the menu reaches `state` (a click in a frame that is slow to come can be
    // missed); false when it never does within `seconds`.
    bool clickButtonUntilState(size_t index, int state, double seconds = 15);
    // Clicks a button that leaves the menu for the game until its screen is gone (the button traced hidden):
    // once more only while the game has not moved the pointer from the button, so that no click lands in
    // the game; false when it is never shown or still shown after `seconds`.
    bool clickButtonUntilHidden(size_t index, double seconds = 15);
    // The same at a place of the window (a list's row, say).
    bool clickUntilState(int x, int y, int state, double seconds = 15);
    void click(int x, int y);
    void moveMouse(int x, int y);
    // Whether the display's pointer stands at (x, y) (the game moves it when its mouse-look starts).
    bool pointerAt(int x, int y);
    void mouseButton(int button, bool down);
    // In the game, where the pointer goes back to the window's middle every frame: turns the view by the
    // pointer moved dx, dy pixels from the middle.
    void lookBy(int dx, int dy);
    // Types text at the end of input box `box` (focused; its text traced, so not a password box): each key
    // once, waiting for its character in the box's traced text. False, with the reason in error(), when a
    // character does not come, comes twice or otherwise, or any other box's text changes. Digits, letters,
    // blank, '.' and ':'.
    bool typeText(size_t box, const std::string& text);
    // A quick typist at a slow frame: with the game stopped (its frame standing still), clicks input box
    // `box` (its text traced, so not a password box), types `text` (as typeText does) and lets the game go
    // on, so the click and the keys reach it together. False, with the reason in error(), unless the box then holds its text and `text` and no
    // other box's text changed.
    bool clickBoxAndTypeInOneFrame(size_t box, const std::string& text);
    void key(unsigned long keysym, int holdMs = 80);
    void keyDown(unsigned long keysym, bool down);
    // Waits `ms` while reading the trace.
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
