// Starting, driving, watching and stopping one game process of a road test.
#include "support/road/game_player.h"

#include <SFML/Graphics/Image.hpp>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <sys/prctl.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace road {

namespace {

Display* dpy(void* x) { return static_cast<Display*>(x); }

std::string readText(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Replaces the line after "[section]" (or appends the section).
void setSection(std::string& ini, const std::string& section, const std::string& value)
{
    const std::string head = "[" + section + "]\n";
    size_t at = ini.find(head);
    if (at == std::string::npos) {
        if (!ini.empty() && ini.back() != '\n')
            ini += '\n';
        ini += head + value + "\n";
        return;
    }
    at += head.size();
    const size_t end = ini.find('\n', at);
    ini.replace(at, end == std::string::npos ? std::string::npos : end - at, value);
}

// The process's state letter in /proc ('T' once stopped), or 0.
char processState(pid_t pid)
{
    const std::string stat = readText("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// The game stopped, its frame standing still, while this lives: it goes on however the caller ends.
class StoppedGame {
public:
    explicit StoppedGame(pid_t pid) : pid_(pid)
    {
        stopped_ = pid > 0 && kill(pid, SIGSTOP) == 0;
        const auto start = std::chrono::steady_clock::now();
        while (stopped_ && processState(pid) != 'T' && secondsSince(start) < kInputSeconds)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~StoppedGame() { goOn(); }
    StoppedGame(const StoppedGame&) = delete;
    StoppedGame& operator=(const StoppedGame&) = delete;
    bool stopped() const { return stopped_; }
    void goOn()
    {
        if (stopped_)
            kill(pid_, SIGCONT);
        stopped_ = false;
    }

private:
    pid_t pid_;
    bool stopped_ = false;
};

} // namespace

GamePlayer::GamePlayer(std::string program, fs::path dataDir, fs::path root)
    : program_(std::move(program)), dataDir_(std::move(dataDir)), root_(std::move(root))
{
}

GamePlayer::~GamePlayer() { stop(); }

bool GamePlayer::prepareFolder()
{
    folder_ = root_ / setup_.name;
    std::error_code ec;
    fs::remove_all(folder_, ec);
    fs::create_directories(folder_ / "data" / "map", ec);
    if (ec) {
        error_ = "cannot make " + folder_.string();
        return false;
    }
    // Everything but the maps and the settings is shared read-only with the build's data set.
    for (const auto& entry : fs::directory_iterator(dataDir_)) {
        const std::string n = entry.path().filename().string();
        if (n != "map" && n != "config.ini" && n != "player.ini")
            fs::create_directory_symlink(fs::absolute(entry.path()), folder_ / "data" / n, ec);
    }
    for (const std::string& map : setup_.maps)
        for (const char* ext : {".bsp", ".wad", ".bmp"})
            fs::copy_file(dataDir_ / "map" / (map + ext), folder_ / "data" / "map" / (map + ext), ec);
    fs::copy_file(dataDir_ / "map" / "unknown.bmp", folder_ / "data" / "map" / "unknown.bmp", ec);
    std::string ini = readText(dataDir_ / "config.ini");
    setSection(ini, "display", std::to_string(setup_.width) + "," + std::to_string(setup_.height) + ",32,60,0,false,false");
    setSection(ini, "tenues", std::to_string(setup_.outfit) + "," + std::to_string(setup_.outfit));
    setSection(ini, "music_on", "false");
    std::ofstream(folder_ / "data" / "config.ini") << ini;
    if (setup_.prepare)
        setup_.prepare(folder_);
    return true;
}

bool GamePlayer::start(const PlayerSetup& setup)
{
    setup_ = setup;
    if (!prepareFolder())
        return false;
    // The trace is read from here on, so a player whose start failed only fails its waits.
    const fs::path trace = folder_ / "trace.txt";
    log_ = std::make_unique<EventLog>(trace);
    // Xvfb's own start passed 15 s beside load 90, and 60 s beside load 500.
    if (!display_.start(setup_.width, setup_.height, kGameStartSeconds, error_))
        return false;
    const fs::path out = folder_ / "stderr.txt";
    game_ = fork();
    if (game_ == 0) {
        // A test stopped from outside (a time-out) takes its games with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (chdir(folder_.c_str()) != 0)
            _exit(127);
        setenv("DISPLAY", display_.name().c_str(), 1);
        setenv("VT_TRACE_FILE", trace.c_str(), 1);
        setenv("ALSOFT_DRIVERS", "null", 1);
        // Any free port by default: the usual ones may be other games' on this machine. The trace tells the port.
        setenv("VT_SESSION_PORT", setup_.sessionPorts.c_str(), 1);
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
        }
        execl(program_.c_str(), program_.c_str(), (char*)nullptr);
        _exit(127);
    }
    if (game_ < 0) {
        error_ = "fork";
        return false;
    }
    return openDisplay();
}

bool GamePlayer::openDisplay()
{
    x_ = XOpenDisplay(display_.name().c_str());
    if (!x_) {
        error_ = "cannot open " + display_.name();
        return false;
    }
    int event = 0, firstError = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy(x_), &event, &firstError, &major, &minor)) {
        error_ = "no XTest on " + display_.name();
        return false;
    }
    // A key held across slow frames must stay one press: no repeated release and press pairs.
    XAutoRepeatOff(dpy(x_));
    return true;
}

void GamePlayer::stop()
{
    stopProcess(game_, 5.0);
    if (x_) {
        XCloseDisplay(dpy(x_));
        x_ = nullptr;
    }
    display_.stop();
}

bool GamePlayer::running()
{
    if (game_ <= 0)
        return false;
    int status = 0;
    if (waitpid(game_, &status, WNOHANG) == game_) {
        game_ = -1;
        return false;
    }
    return true;
}

size_t GamePlayer::mark()
{
    log_->poll();
    return log_->lines().size();
}

long GamePlayer::waitFor(const std::function<bool(const TraceLine&)>& match, double seconds, size_t from)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        log_->poll();
        const long at = log_->find(match, from);
        if (at >= 0)
            return at;
        if (secondsSince(start) > seconds || !running())
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

bool GamePlayer::waitUntil(const std::function<bool()>& done, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        log_->poll();
        if (done())
            return true;
        if (secondsSince(start) > seconds || !running())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

long GamePlayer::waitForState(int state, double seconds, size_t from)
{
    const std::string text = std::to_string(state);
    return waitFor([&](const TraceLine& l) { return l.kind == "state" && l.text == text; }, seconds, from);
}

std::string GamePlayer::lastState() const
{
    return log_->state() == -2147483647 - 1 ? std::string("none") : std::to_string(log_->state());
}

bool GamePlayer::waitForFirstScreen(int state)
{
    const auto start = std::chrono::steady_clock::now();
    const long at = waitForState(state, kGameStartSeconds);
    return at >= 0 && waitFor([](const TraceLine& l) { return l.kind == "widget"; },
                              kGameStartSeconds - secondsSince(start), size_t(at)) >= 0;
}

long GamePlayer::waitForPanel(const std::string& part, double seconds, size_t from)
{
    return waitFor([&](const TraceLine& l) { return l.kind == "panel" && l.text.find(part) != std::string::npos; },
                   seconds, from);
}

void GamePlayer::pause(int ms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        log_->poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void GamePlayer::moveMouse(int x, int y)
{
    XTestFakeMotionEvent(dpy(x_), 0, x, y, CurrentTime);
    XFlush(dpy(x_));
}

void GamePlayer::lookBy(int dx, int dy)
{
    // The game turns by the sum of the pointer's motion events, leaving out the one its own re-centring sends
    // back, so a move is one turn whether the display carries it out before or after a re-centring the game
    // asked for: made once, never again on finding the pointer back in the middle.
    moveMouse(setup_.width / 2 + dx, setup_.height / 2 + dy);
    XSync(dpy(x_), False);
}

void GamePlayer::mouseButton(int button, bool down)
{
    XTestFakeButtonEvent(dpy(x_), unsigned(button), down ? True : False, CurrentTime);
    XFlush(dpy(x_));
}

void GamePlayer::click(int x, int y)
{
    // No pause between the three: the window applies the move at once, keeps the press until a frame has
    // seen it with the pointer there, and the release until the next one, so the menu sees each in turn.
    moveMouse(x, y);
    mouseButton(1, true);
    mouseButton(1, false);
}

long GamePlayer::clickShownButton(size_t index, double seconds)
{
    PixelRect r;
    if (!waitUntil([&] { return log_->widgetPlace("button", index, r); }, seconds)) {
        error_ = "button " + std::to_string(index) + " never shown (waited " + std::to_string(int(seconds)) +
                 " s; the menu's state is " + lastState() + ")";
        return -1;
    }
    const size_t from = mark();
    click(r.centreX(), r.centreY());
    return long(from);
}

namespace {

bool isState(const TraceLine& l) { return l.kind == "state"; }

std::function<bool(const TraceLine&)> buttonHidden(size_t index)
{
    const std::string text = "button " + std::to_string(index) + " hidden";
    return [text](const TraceLine& l) { return l.kind == "widget" && l.text == text; };
}

} // namespace

bool GamePlayer::clickButtonForState(size_t index, int state, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const long clicked = clickShownButton(index, seconds);
    if (clicked < 0)
        return false;
    const size_t from = size_t(clicked);
    const std::string want = std::to_string(state);
    // The screen that takes the click traces its next state in that frame, and the button hidden a frame
    // later; a button hidden first was gone before any frame took the click.
    long reached = -1, hidden = -1, next = -1;
    waitUntil([&] {
        reached = log_->find([&](const TraceLine& l) { return isState(l) && l.text == want; }, from);
        hidden = log_->find(buttonHidden(index), from);
        next = log_->find(isState, from);
        return reached >= 0 || (hidden >= 0 && (next < 0 || hidden < next));
    }, seconds - secondsSince(start));
    if (reached >= 0)
        return true;
    const std::string button = "button " + std::to_string(index);
    if (hidden >= 0 && (next < 0 || hidden < next))
        error_ = button + " was hidden before the game took the click on it (state " + lastState() + ")";
    else
        error_ = "state " + want + " never came after the click on " + button + " (waited " +
                 std::to_string(int(seconds)) + " s; the state is " + lastState() + ")";
    return false;
}

bool GamePlayer::clickButtonForButton(size_t index, size_t next, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    if (clickShownButton(index, seconds) < 0)
        return false;
    PixelRect r;
    if (waitUntil([&] { return log_->widgetPlace("button", next, r); }, seconds - secondsSince(start)))
        return true;
    error_ = "button " + std::to_string(next) + " never shown after the click on button " + std::to_string(index) +
             " (waited " + std::to_string(int(seconds)) + " s)";
    return false;
}

bool GamePlayer::clickButtonIntoGame(size_t index, double seconds)
{
    const auto start = std::chrono::steady_clock::now();
    const long clicked = clickShownButton(index, seconds);
    if (clicked < 0)
        return false;
    const size_t from = size_t(clicked);
    // The game leaves the menu in the frame that takes the click: the buttons are traced hidden then, and the
    // state stays the waiting room's.
    long hidden = -1, next = -1;
    waitUntil([&] {
        hidden = log_->find(buttonHidden(index), from);
        next = log_->find(isState, from);
        return hidden >= 0 || next >= 0;
    }, seconds - secondsSince(start));
    if (hidden >= 0 && (next < 0 || hidden < next))
        return true;
    error_ = next >= 0 ? "the click on button " + std::to_string(index) + " led to state " + lastState() + ", not the game"
                       : "button " + std::to_string(index) + " still shown " + std::to_string(int(seconds)) +
                             " s after the click on it";
    return false;
}

bool GamePlayer::clickForState(int x, int y, int state, double seconds)
{
    const size_t from = mark();
    click(x, y);
    if (waitForState(state, seconds, from) >= 0)
        return true;
    error_ = "state " + std::to_string(state) + " never came after the click at " + std::to_string(x) + "," +
             std::to_string(y) + " (waited " + std::to_string(int(seconds)) + " s; the state is " + lastState() + ")";
    return false;
}

bool GamePlayer::clickBox(size_t index, double seconds)
{
    PixelRect r;
    if (!waitUntil([&] { return log_->widgetPlace("box", index, r); }, seconds)) {
        error_ = "input box " + std::to_string(index) + " never shown";
        return false;
    }
    click(r.centreX(), r.centreY());
    if (!waitUntil([&] { return log_->focus() == long(index); }, kInputSeconds)) {
        error_ = "input box " + std::to_string(index) + " never took the focus (it is box " +
                 std::to_string(log_->focus()) + "'s)";
        return false;
    }
    return true;
}

void GamePlayer::keyDown(unsigned long keysym, bool down)
{
    const KeyCode code = XKeysymToKeycode(dpy(x_), KeySym(keysym));
    if (code == 0)
        return;
    XTestFakeKeyEvent(dpy(x_), code, down ? True : False, CurrentTime);
    XFlush(dpy(x_));
}

void GamePlayer::key(unsigned long keysym)
{
    // No hold: the window keeps the press until a frame has seen it, and the release until the next one.
    keyDown(keysym, true);
    keyDown(keysym, false);
}

bool GamePlayer::typeKeyFor(char c)
{
    // The game's text entry reads the keys as an AZERTY keyboard's, by their virtual-key codes: on this
    // display's US map the digits come with Shift, '.' is Shift on the period key and ':' the slash key.
    KeySym sym = 0;
    bool shift = false;
    if (c >= '0' && c <= '9') {
        sym = KeySym(c);
        shift = true;
    } else if (c >= 'a' && c <= 'z') {
        sym = KeySym(c);
    } else if (c >= 'A' && c <= 'Z') {
        sym = KeySym(c - 'A' + 'a');
        shift = true;
    } else if (c == '.') {
        sym = XK_period;
        shift = true;
    } else if (c == ':') {
        sym = XK_slash;
    } else if (c == ' ') {
        sym = XK_space;
    } else {
        return false;
    }
    // The window takes the keys in the order they come, and reads Shift as it was at each press.
    if (shift)
        keyDown(XK_Shift_L, true);
    key(sym);
    if (shift)
        keyDown(XK_Shift_L, false);
    return true;
}

std::string GamePlayer::otherBoxChanged(size_t box, const std::map<size_t, std::string>& before) const
{
    for (const auto& [index, now] : log_->boxTexts()) {
        if (index == box)
            continue;
        auto was = before.find(index);
        // A box traced for the first time with nothing in it (a password box's length 0) has only come on
        // screen: a screen's boxes are traced a frame after its state, which typing need not wait for.
        if (was == before.end() && (now.empty() || now == "0"))
            continue;
        if (was == before.end() || was->second != now)
            return "box " + std::to_string(index) + " now holds \"" + now + "\"";
    }
    return {};
}

bool GamePlayer::typeEachKey(size_t box, const std::string& text,
                             const std::function<std::string(const std::string& before, char c)>& typed)
{
    // Each key is pressed once: the window keeps a press until a frame has seen it, so a character is never
    // lost, only late (seconds on a busy machine), and a second press would type it twice. Each character
    // must come to this box, and nothing to any other.
    mark();
    const std::map<size_t, std::string> boxesBefore = log_->boxTexts();
    std::string now = log_->boxText(box);
    for (char c : text) {
        const std::string before = now, want = typed(before, c);
        if (!typeKeyFor(c)) {
            error_ = std::string("no key types '") + c + "'";
            return false;
        }
        waitUntil([&] { return log_->boxText(box) != before || !otherBoxChanged(box, boxesBefore).empty(); },
                  kInputSeconds);
        now = log_->boxText(box);
        const std::string stray = otherBoxChanged(box, boxesBefore);
        if (!stray.empty() || now != want) {
            error_ = std::string("typing '") + c + "' into box " + std::to_string(box) + " after \"" + before +
                     "\": the box holds \"" + now + "\"" + (stray.empty() ? "" : ", " + stray) +
                     (now == before && stray.empty() ? " (waited " + std::to_string(int(kInputSeconds)) + " s)" : "");
            return false;
        }
    }
    return true;
}

bool GamePlayer::typeText(size_t box, const std::string& text)
{
    return typeEachKey(box, text, [](const std::string& before, char c) { return before + c; });
}

bool GamePlayer::typeSecret(size_t box, const std::string& text)
{
    // The trace holds the box's length in digits.
    return typeEachKey(box, text, [](const std::string& before, char) {
        return std::to_string(std::strtoul(before.c_str(), nullptr, 10) + 1);
    });
}

bool GamePlayer::keyFor(unsigned long keysym, const std::function<bool(const TraceLine&)>& seen, double seconds)
{
    const size_t from = mark();
    key(keysym);
    return waitFor(seen, seconds, from) >= 0;
}

bool GamePlayer::clickBoxAndTypeInOneFrame(size_t box, const std::string& text)
{
    PixelRect r;
    if (!waitUntil([&] { return log_->widgetPlace("box", box, r); }, kInputSeconds)) {
        error_ = "input box " + std::to_string(box) + " never shown";
        return false;
    }
    mark();
    const std::map<size_t, std::string> boxesBefore = log_->boxTexts();
    const std::string want = log_->boxText(box) + text;
    // The game stands still while the hand clicks and types (a frame as slow as the typing), and takes it
    // all at once when it goes on.
    StoppedGame stopped(game_);
    if (!stopped.stopped()) {
        error_ = "cannot stop the game";
        return false;
    }
    click(r.centreX(), r.centreY());
    for (char c : text)
        if (!typeKeyFor(c)) {
            error_ = std::string("no key types '") + c + "'";
            return false;
        }
    stopped.goOn();
    waitUntil([&] { return log_->boxText(box) == want || !otherBoxChanged(box, boxesBefore).empty(); }, kInputSeconds);
    const std::string typed = log_->boxText(box), stray = otherBoxChanged(box, boxesBefore);
    if (typed != want || !stray.empty()) {
        error_ = "clicking box " + std::to_string(box) + " and typing \"" + text + "\" in one frame: the box holds \"" +
                 typed + "\"" + (stray.empty() ? "" : ", " + stray);
        return false;
    }
    return true;
}

bool GamePlayer::screenshot(const fs::path& png)
{
    Display* d = dpy(x_);
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(setup_.width), unsigned(setup_.height),
                              AllPlanes, ZPixmap);
    if (!image)
        return false;
    sf::Image out;
    out.create(unsigned(setup_.width), unsigned(setup_.height));
    for (int y = 0; y < setup_.height; ++y)
        for (int x = 0; x < setup_.width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.setPixel(unsigned(x), unsigned(y),
                         sf::Color(sf::Uint8((p >> 16) & 0xFF), sf::Uint8((p >> 8) & 0xFF), sf::Uint8(p & 0xFF)));
        }
    XDestroyImage(image);
    return out.saveToFile(png.string());
}

std::string GamePlayer::gameOutput() const { return readText(folder_ / "stderr.txt"); }

} // namespace road
