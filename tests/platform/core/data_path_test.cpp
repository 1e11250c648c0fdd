// Which data/ folder the game and vtconfig take: the working folder's only when it holds the game's data.
#include "platform/core/data_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// These are the kinds of data/ folder a case builds. Only GameData has all three files, Partial
// lacks model/base.mdl, and None makes no data/ at all.
enum class Data { GameData, Empty, Unrelated, Partial, None };

void makeData(const fs::path& folder, Data kind)
{
    if (kind == Data::None)
        return;
    fs::create_directories(folder / "data");
    // Creates any subfolder the name needs, then a one-byte file.
    auto touch = [&](const char* name) {
        fs::create_directories((folder / "data" / name).parent_path());
        std::ofstream(folder / "data" / name) << "x";
    };
    if (kind == Data::Unrelated) {
        touch("results.csv");
        touch("config.ini"); // what vtconfig wrote into a stranger's folder before
    }
    if (kind == Data::GameData || kind == Data::Partial) {
        touch("img/splash.png");
        touch("polices/arialbd.ttf");
    }
    if (kind == Data::GameData)
        touch("model/base.mdl");
}

struct Case {
    const char* name;
    Data working;
    Data program;
    platform::DataFolderChoice expected;
};

// Separate per-process work and prog folders sit under one root, cleared first so files from an
// earlier run cannot sway the choice.
fs::path freshFolder(const std::string& name)
{
    fs::path root = fs::temp_directory_path() / ("vt_data_path_" + std::to_string(::getpid())) / name;
    fs::remove_all(root);
    fs::create_directories(root / "work");
    fs::create_directories(root / "prog");
    return root;
}

} // namespace

// The working folder is taken only with the full game data; otherwise the program folder is taken
// if it has it, else None, even when both hold some data/.
TEST(DataFolder, WorkingFolderOnlyWhenItHoldsTheGamesData)
{
    using C = platform::DataFolderChoice;
    const Case cases[] = {
        {"game data here", Data::GameData, Data::GameData, C::WorkingFolder},
        {"game data here only", Data::GameData, Data::None, C::WorkingFolder},
        {"empty data here", Data::Empty, Data::GameData, C::ProgramFolder},
        {"unrelated data here", Data::Unrelated, Data::GameData, C::ProgramFolder},
        {"a part of the data here", Data::Partial, Data::GameData, C::ProgramFolder},
        {"no data here", Data::None, Data::GameData, C::ProgramFolder},
        {"empty here, none beside", Data::Empty, Data::None, C::None},
        {"unrelated here, unrelated beside", Data::Unrelated, Data::Unrelated, C::None},
        {"none anywhere", Data::None, Data::None, C::None},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own root, so no files carry over from the previous one.
        fs::path root = freshFolder("case" + std::to_string(n++));
        makeData(root / "work", c.working);
        makeData(root / "prog", c.program);
        EXPECT_EQ(platform::chooseDataFolder(root / "work", root / "prog"), c.expected);
    }
    fs::remove_all(fs::temp_directory_path() / ("vt_data_path_" + std::to_string(::getpid())));
}

// The same folder given as program folder, or an empty program path, is not checked a second time,
// so the working folder's empty data/ still gives None.
TEST(DataFolder, ProgramInTheWorkingFolderIsNotTakenTwice)
{
    fs::path root = freshFolder("same");
    makeData(root / "work", Data::Empty);
    EXPECT_EQ(platform::chooseDataFolder(root / "work", root / "work"), platform::DataFolderChoice::None);
    EXPECT_EQ(platform::chooseDataFolder(root / "work", fs::path()), platform::DataFolderChoice::None);
    fs::remove_all(root.parent_path());
}
