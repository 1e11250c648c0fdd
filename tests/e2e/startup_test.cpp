// The game program as a player starts it: it keeps running, fails cleanly, and survives missing files.
#include <gtest/gtest.h>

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
};

std::string readText(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Starts the game in folder dir with the given environment change, waits up to `seconds`, then stops it.
// With `reached`, a run that is still going stops 2 s after its error output first satisfies it (a slow start
// on a busy machine gets its whole `seconds` to get there).
// A game that must stop by itself gets this long: beside load 90 its start alone passed 20 s.
constexpr double kStopsWithinSeconds = 60;

Outcome runGame(const fs::path& dir, double seconds, bool withDisplay = true, const char* program = VT_GAME_PROGRAM,
                const std::vector<std::pair<const char*, const char*>>& environment = {},
                const std::function<bool(const std::string&)>& reached = {})
{
    fs::path errFile = dir / "stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (!withDisplay)
            unsetenv("DISPLAY");
        for (const auto& [name, value] : environment)
            setenv(name, value, 1);
        FILE* err = freopen(errFile.c_str(), "w", stderr);
        (void)err;
        execl(program, program, (char*)nullptr);
        _exit(127);
    }
    Outcome o;
    int status = 0;
    int ticksLeft = int(seconds * 20);
    for (bool seen = false; ticksLeft > 0; --ticksLeft) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            o.stderrText = readText(errFile);
            return o;
        }
        if (reached && !seen && reached(readText(errFile))) {
            seen = true;
            ticksLeft = std::min(ticksLeft, 2 * 20);
        }
        usleep(50000);
    }
    o.stillRunning = true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return o;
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
    Outcome o = runGame(dir, 3.0);
    EXPECT_TRUE(o.stillRunning) << "exit " << o.exitCode << ": " << o.stderrText;
}

TEST(GameProgram, RunsWithOnlyItsSettingsFile)
{
    // Every picture, sound and font missing: nothing may read past a buffer or stop the game.
    fs::path dir = makeGameFolder("bare", "[display]\n320,240,32,30,0,false,false\n[debug]\ntrue\n");
    Outcome o = runGame(dir, 2.0);
    EXPECT_TRUE(o.stillRunning) << "exit " << o.exitCode << ": " << o.stderrText;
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
    for (const Case& c : cases) {
        fs::path dir = makeGameFolder(c.name, "[debug]\ntrue\n[display]\n" + c.display + "\n");
        Outcome o = runGame(dir, 2.0);
        EXPECT_TRUE(o.stillRunning) << c.name << ": exit " << o.exitCode << ": " << o.stderrText;
    }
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
    o = runGame(dir, 3.0, true, program.c_str());
    EXPECT_TRUE(o.stillRunning) << "exit " << o.exitCode << ": " << o.stderrText;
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
    o = runGame(dir, 3.0, true, program.c_str());
    EXPECT_TRUE(o.stillRunning) << "exit " << o.exitCode << ": " << o.stderrText;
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
    Outcome o = runGame(dir, kStopsWithinSeconds, true, VT_GAME_PROGRAM, {{"ALSOFT_DRIVERS", "alsa"}, {"ALSA_CONFIG_PATH", "/nonexistent"}},
                        [&](const std::string& err) { return err.find(kSaid) != std::string::npos; });
    EXPECT_TRUE(o.stillRunning) << "exit " << o.exitCode;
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
    EXPECT_EQ(said, 1) << "the run waited up to 20 s for the game to say it, then 2 s more:\n" << all;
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
    for (const Case& c : cases) {
        fs::path dir = makeGameFolder(std::string("unreadable_") + c.name, "");
        const fs::path file = dir / "data/config.ini";
        c.make(file);
        // Up to 30 s for the line to be written (a busy machine), then a while in which it must not come again.
        // The pipe, which held the start where it was opened, must also let the menu come.
        const bool untilMenu = std::string(c.name) == "fifo";
        const fs::path trace = dir / "trace.txt";
        Outcome o = runGame(dir, 30.0, true, VT_GAME_PROGRAM, {{"VT_TRACE_FILE", trace.c_str()}},
                            [&](const std::string& text) {
                                return text.find("data/config.ini illisible") != std::string::npos &&
                                       (!untilMenu || readText(trace).find("widget button") != std::string::npos);
                            });
        EXPECT_TRUE(o.stillRunning) << c.name << ": exit " << o.exitCode << ": " << o.stderrText;
        if (untilMenu)
            EXPECT_NE(readText(trace).find("widget button"), std::string::npos) << c.name << ": the menu never came";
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
