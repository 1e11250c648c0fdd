// The game program as a player starts it: it keeps running, fails cleanly, and survives missing files.
#include <gtest/gtest.h>

#include "support/wait_deadlines.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    bool stillRunning = false;
    int exitCode = -1;
    std::string stderrText;
    bool reached = false; // what the caller waited for came while the game ran
};

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// What the game writes once it has drawn its menu's first frame (to the trace VT_TRACE_FILE names): it has
// gone through its whole start, data and settings read.
bool menuDrawn(const std::string& trace) { return trace.find("widget button") != std::string::npos; }

// A game that must stop by itself, or come to its menu, gets as long as a game's start may take on a busy machine;
// only a fault takes it.
constexpr double kStartSeconds = testsupport::kProgramStartMs / 1000.0;
constexpr double kStopsWithinSeconds = kStartSeconds;

// One game to start in folder `dir`, with the given environment change and its event trace on (dir/trace.txt).
// Without `reached` it is waited for until it stops by itself; with `reached`, it is stopped as soon as
// reached(error output, trace) holds while it runs (Outcome::reached).
struct Launch {
    fs::path dir;
    bool withDisplay = true;
    const char* program = VT_GAME_PROGRAM;
    std::vector<std::pair<const char*, const char*>> environment;
    std::function<bool(const std::string& err, const std::string& trace)> reached;
};

// Starts the games together and watches them until each is done as its Launch says; those not done after
// `seconds` are stopped (Outcome::stillRunning). Games that start together wait out a busy machine's delays at
// once, not one after the other.
std::vector<Outcome> runGames(const std::vector<Launch>& launches, double seconds)
{
    std::vector<pid_t> pids;
    for (const Launch& l : launches) {
        const fs::path errFile = l.dir / "stderr.txt", trace = l.dir / "trace.txt";
        fs::remove(trace);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(l.dir.c_str()) != 0)
                _exit(127);
            if (!l.withDisplay)
                unsetenv("DISPLAY");
            setenv("VT_TRACE_FILE", trace.c_str(), 1);
            for (const auto& [name, value] : l.environment)
                setenv(name, value, 1);
            FILE* err = freopen(errFile.c_str(), "w", stderr);
            (void)err;
            execl(l.program, l.program, (char*)nullptr);
            _exit(127);
        }
        pids.push_back(pid);
    }
    std::vector<Outcome> outcomes(launches.size());
    std::vector<bool> done(launches.size(), false);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (size_t left = launches.size(); left > 0 && std::chrono::steady_clock::now() < until; usleep(50000)) {
        for (size_t i = 0; i < launches.size(); ++i) {
            if (done[i])
                continue;
            const Launch& l = launches[i];
            int status = 0;
            if (waitpid(pids[i], &status, WNOHANG) == pids[i]) {
                outcomes[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                outcomes[i].stderrText = readText(l.dir / "stderr.txt");
                done[i] = true;
                --left;
            } else if (l.reached && l.reached(readText(l.dir / "stderr.txt"), readText(l.dir / "trace.txt"))) {
                outcomes[i].reached = true;
                done[i] = true;
                --left;
            }
        }
    }
    for (size_t i = 0; i < launches.size(); ++i) {
        if (outcomes[i].exitCode >= 0)
            continue;
        outcomes[i].stillRunning = true;
        int status = 0;
        kill(pids[i], SIGKILL);
        waitpid(pids[i], &status, 0);
        outcomes[i].stderrText = readText(launches[i].dir / "stderr.txt");
    }
    return outcomes;
}

Outcome runGame(const fs::path& dir, double seconds, bool withDisplay = true, const char* program = VT_GAME_PROGRAM,
                const std::vector<std::pair<const char*, const char*>>& environment = {},
                const std::function<bool(const std::string& err, const std::string& trace)>& reached = {})
{
    return runGames({{dir, withDisplay, program, environment, reached}}, seconds)[0];
}

// A game that must keep running: it comes to its menu and is still running there.
Launch toMenu(const fs::path& dir, const char* program = VT_GAME_PROGRAM)
{
    return {dir, true, program, {}, [](const std::string&, const std::string& trace) { return menuDrawn(trace); }};
}

Outcome runToMenu(const fs::path& dir, const char* program = VT_GAME_PROGRAM)
{
    return runGames({toMenu(dir, program)}, kStartSeconds)[0];
}

fs::path makeGameFolder(const std::string& name, const std::string& configText)
{
    fs::path dir = fs::current_path() / name;
    fs::remove_all(dir);
    fs::create_directories(dir / "data");
    if (!configText.empty())
        std::ofstream(dir / "data/config.ini") << configText;
    // Without the files the game cannot start without, data/ would not count as the game's and the
    // data beside the program would be taken; empty ones keep every picture, sound and font missing.
    for (const char* needed : {"img/splash.png", "polices/arialbd.ttf", "model/base.mdl"}) {
        fs::create_directories((dir / "data" / needed).parent_path());
        std::ofstream(dir / "data" / needed).flush();
    }
    return dir;
}

} // namespace

TEST(GameProgram, KeepsRunningOnTheGeneratedData)
{
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    fs::path dir = fs::current_path() / "full";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_directory_symlink(data, dir / "data");
    Outcome o = runToMenu(dir);
    EXPECT_TRUE(o.reached) << "exit " << o.exitCode << ": " << o.stderrText;
}

TEST(GameProgram, RunsWithOnlyItsSettingsFile)
{
    // Every picture, sound and font missing: nothing may read past a buffer or stop the game.
    fs::path dir = makeGameFolder("bare", "[display]\n320,240,32,30,0,false,false\n[debug]\ntrue\n");
    Outcome o = runToMenu(dir);
    EXPECT_TRUE(o.reached) << "exit " << o.exitCode << ": " << o.stderrText;
}

TEST(GameProgram, ImpossibleFullScreenStopsWithAnError)
{
    fs::path dir = makeGameFolder("fullscreen", "[display]\n12345,77,16,60,0,false,true\n");
    Outcome o = runGame(dir, kStopsWithinSeconds);
    ASSERT_FALSE(o.stillRunning);
    EXPECT_NE(o.exitCode, 0);
    EXPECT_NE(o.stderrText.find("fullscreen failed"), std::string::npos) << o.stderrText;
}

TEST(GameProgram, WithoutADisplayItSaysSo)
{
    fs::path dir = makeGameFolder("nodisplay", "");
    Outcome o = runGame(dir, kStopsWithinSeconds, false);
    ASSERT_FALSE(o.stillRunning);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.stderrText.find("DISPLAY"), std::string::npos) << o.stderrText;
}

TEST(GameProgram, UnusableWindowSizesFallBackAndNameTheFile)
{
    struct Case {
        const char* name;
        std::string display;
    } cases[] = {
        {"saturated", "2147483647,2147483647,32,60,0,false,false"},
        {"too_big", "40000,40000,32,60,0,false,false"},
        {"garbage", std::string("\x01\xff\xfe\x80zz,\x7f\x90", 10)},
    };
    std::vector<Launch> launches;
    for (const Case& c : cases)
        launches.push_back(toMenu(makeGameFolder(c.name, "[debug]\ntrue\n[display]\n" + c.display + "\n")));
    const std::vector<Outcome> outcomes = runGames(launches, kStartSeconds);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(outcomes[i].reached) << cases[i].name << ": exit " << outcomes[i].exitCode << ": " << outcomes[i].stderrText;
    // The message is written at start; a run that stops itself shows it without waiting.
    fs::path dir = makeGameFolder("named", "[display]\n100000,600,16,60,0,false,true\n");
    Outcome o = runGame(dir, kStopsWithinSeconds);
    ASSERT_FALSE(o.stillRunning);
    EXPECT_NE(o.stderrText.find("data/config.ini : [display] 100000 x 600"), std::string::npos) << o.stderrText;
    EXPECT_NE(o.stderrText.find("fullscreen failed (data/config.ini [display] 640 x 480, 16 bits"), std::string::npos)
        << o.stderrText;
}

TEST(GameProgram, CopiedAwayFromItsDataItNamesTheFoldersAndStops)
{
    fs::path dir = fs::current_path() / "copied";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::copy_file(VT_GAME_PROGRAM, dir / "bin/vantorelle");
    const std::string program = (dir / "bin/vantorelle").string();
    Outcome o = runGame(dir, kStopsWithinSeconds, true, program.c_str());
    ASSERT_FALSE(o.stillRunning);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.stderrText.find("dossier de données introuvable"), std::string::npos) << o.stderrText;
    EXPECT_NE(o.stderrText.find((dir / "data").string()), std::string::npos) << o.stderrText;
    EXPECT_NE(o.stderrText.find((dir / "bin/data").string()), std::string::npos) << o.stderrText;

    // With data/ beside the copy, it is found from any working folder.
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    fs::create_directory_symlink(data, dir / "bin/data");
    o = runToMenu(dir, program.c_str());
    EXPECT_TRUE(o.reached) << "exit " << o.exitCode << ": " << o.stderrText;
}

TEST(GameProgram, AnEmptyOrUnrelatedDataFolderHereIsNotTakenForTheGames)
{
    const char* data = std::getenv("VT_DATA_DIR");
    ASSERT_NE(data, nullptr);
    fs::path dir = fs::current_path() / "stranger";
    fs::remove_all(dir);
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "data");
    std::ofstream(dir / "data/results.csv") << "1,2,3\n";
    fs::copy_file(VT_GAME_PROGRAM, dir / "bin/vantorelle");
    const std::string program = (dir / "bin/vantorelle").string();

    // No game data beside the program either: it stops, names both folders, and writes nothing here.
    Outcome o = runGame(dir, kStopsWithinSeconds, true, program.c_str());
    ASSERT_FALSE(o.stillRunning);
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_NE(o.stderrText.find("dossier de données introuvable"), std::string::npos) << o.stderrText;
    EXPECT_FALSE(fs::exists(dir / "data/config.ini"));

    // With the game's data beside the program, that one is taken: no missing-file errors.
    fs::create_directory_symlink(data, dir / "bin/data");
    o = runToMenu(dir, program.c_str());
    EXPECT_TRUE(o.reached) << "exit " << o.exitCode << ": " << o.stderrText;
    std::ifstream in(dir / "stderr.txt");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all.find("data/img"), std::string::npos) << all;
    EXPECT_EQ(all.find("data/model"), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(dir / "data/config.ini"));
}

TEST(GameProgram, WithoutASoundDeviceItSaysSoOnceAndPlaysSilently)
{
    // A sound library set-up that finds no device, as on a machine without a sound card.
    fs::path dir = makeGameFolder("nosound", "[debug]\ntrue\n[display]\n320,240,32,30,0,false,false\n");
    const char* const kSaid = "le son est coupé";
    // The sound is set up once, at the start: by the menu's first frame a second notice would have come.
    Outcome o = runGame(dir, kStartSeconds, true, VT_GAME_PROGRAM, {{"ALSOFT_DRIVERS", "alsa"}, {"ALSA_CONFIG_PATH", "/nonexistent"}},
                        [&](const std::string& err, const std::string& trace) {
                            return err.find(kSaid) != std::string::npos && menuDrawn(trace);
                        });
    EXPECT_TRUE(o.reached) << "exit " << o.exitCode << ": " << o.stderrText;
    std::ifstream in(dir / "stderr.txt");
    std::string line, all;
    int soundErrors = 0, said = 0;
    while (std::getline(in, line)) {
        // The folder holds only config.ini, so the missing pictures and models are reported too; none of
        // the sound library's errors may be.
        soundErrors += line.find("OpenAL") != std::string::npos || line.find("ALSA") != std::string::npos ||
                       line.find("AL_") != std::string::npos || line.find("audio device") != std::string::npos;
        said += line.find(kSaid) != std::string::npos;
        all += line + "\n";
    }
    EXPECT_EQ(said, 1) << "by the menu's first frame:\n" << all;
    EXPECT_EQ(soundErrors, 0) << all;
}

TEST(GameProgram, AnUnreadableSettingsFileIsNamedOnceAndLeftAsItIs)
{
    // Each file: how it is made, then how to tell it is still the same.
    std::string noise(4096, '\0');
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    const std::string longLine = std::string(50u << 20, 'x');
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::function<bool(const fs::path&)> same;
    } cases[] = {
        {"noise", [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << noise; },
         [&](const fs::path& f) {
             std::ifstream in(f, std::ios::binary);
             return std::string(std::istreambuf_iterator<char>(in), {}) == noise;
         }},
        {"empty", [](const fs::path& f) { std::ofstream(f).flush(); },
         [](const fs::path& f) { return fs::is_regular_file(f) && fs::file_size(f) == 0; }},
        {"folder", [](const fs::path& f) { fs::create_directory(f); },
         [](const fs::path& f) { return fs::is_directory(f) && fs::is_empty(f); }},
        {"long_line", [&](const fs::path& f) { std::ofstream(f, std::ios::binary) << longLine; },
         [&](const fs::path& f) { return fs::file_size(f) == longLine.size(); }},
        {"dev_zero", [](const fs::path& f) { fs::create_symlink("/dev/zero", f); },
         [](const fs::path& f) { return fs::is_symlink(f) && fs::read_symlink(f) == "/dev/zero"; }},
        // Opening a pipe for reading waits for a writer: nobody writes this one.
        {"fifo", [](const fs::path& f) { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
         [](const fs::path& f) { return fs::is_fifo(f); }},
    };
    // The settings are read once, at the start: once the menu's first frame is drawn (which the pipe, that held
    // the start where it was opened, must also let come), a second notice would have been written.
    std::vector<Launch> launches;
    for (const Case& c : cases) {
        const fs::path dir = makeGameFolder(std::string("unreadable_") + c.name, "");
        c.make(dir / "data/config.ini");
        launches.push_back({dir, true, VT_GAME_PROGRAM, {}, [](const std::string& err, const std::string& trace) {
                                return err.find("data/config.ini illisible") != std::string::npos && menuDrawn(trace);
                            }});
    }
    const std::vector<Outcome> outcomes = runGames(launches, kStartSeconds);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const Outcome& o = outcomes[i];
        const fs::path dir = launches[i].dir, file = dir / "data/config.ini";
        EXPECT_TRUE(o.reached) << c.name << ": the notice or the menu never came; exit " << o.exitCode << ": "
                               << o.stderrText;
        std::ifstream in(dir / "stderr.txt");
        std::string line, all;
        int said = 0;
        while (std::getline(in, line)) {
            said += line.find("data/config.ini illisible") != std::string::npos &&
                    line.find("réglages par défaut utilisés") != std::string::npos;
            all += line + "\n";
        }
        EXPECT_EQ(said, 1) << c.name << ":\n" << all;
        EXPECT_TRUE(c.same(file)) << c.name;
        fs::remove_all(dir);
    }
}
