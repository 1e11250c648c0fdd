// Saving through one fixed temporary: a temporary left by a crash reused, concurrent saves never mixing.
#include "platform/core/replace_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string readAll(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Counts every entry in the folder, files, folders and links alike, to show nothing but the target
// is left.
std::size_t entriesAfterCrash(const fs::path& dir)
{
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++n;
    }
    return n;
}

class ReplaceFileTemporary : public ::testing::Test {
protected:
    // A per-process folder, emptied before each test and removed after.
    void SetUp() override
    {
        dir_ = fs::temp_directory_path() / ("vt_replace_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

} // namespace

TEST_F(ReplaceFileTemporary, ATemporaryLeftByACrashIsReusedAndNothingStays)
{
    const std::string path = (dir_ / "player.ini").string();
    // The temporary is the target's name with a leading dot and .tmp, in the same folder, so each
    // target has one fixed temporary.
    EXPECT_EQ(replacementPathFor(path), (dir_ / ".player.ini.tmp").string());
    // What a save killed part way leaves: a longer, stale temporary with other permissions.
    std::ofstream(replacementPathFor(path)) << std::string(4096, 'x');
    ::chmod(replacementPathFor(path).c_str(), 0666);
    // Fifty saves in a row go through that one name; the first has to get past the stale 4096-byte
    // file.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(replaceFileContents(path, "id=" + std::to_string(i) + "\n", 0600));
    EXPECT_EQ(readAll(path), "id=49\n");
    EXPECT_EQ(entriesAfterCrash(dir_), 1u); // the target alone: no temporary survives a save
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mode is the requested 0600, not the stale temporary's 0666.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(ReplaceFileTemporary, ConcurrentSavesLeaveOneWholeText)
{
    const std::string path = (dir_ / "config.ini").string();
    std::vector<std::thread> savers;
    for (int t = 0; t < 4; ++t)
        savers.emplace_back([&, t] {
            // Thread t writes the letter 'a' + t, 2000 + 500 * t times, fifty times over.
            const std::string text(2000 + 500 * t, static_cast<char>('a' + t));
            for (int i = 0; i < 50; ++i)
                replaceFileContents(path, text, 0644);
        });
    for (auto& s : savers)
        s.join();
    const std::string got = readAll(path);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got, std::string(got.size(), got[0])); // one saver's text, whole
    // The length must fit the letter: 'c' means 3000 bytes, so no text was cut short or written
    // over by another.
    EXPECT_EQ(got.size(), static_cast<std::size_t>(2000 + 500 * (got[0] - 'a')));
    EXPECT_EQ(entriesAfterCrash(dir_), 1u);
}

TEST_F(ReplaceFileTemporary, AFolderInTheWayFailsCleanly)
{
    const std::string path = (dir_ / "x.ini").string();
    // A folder where the temporary goes makes the save fail without creating the target.
    fs::create_directories(replacementPathFor(path));
    EXPECT_FALSE(replaceFileContents(path, "t", 0644));
    EXPECT_FALSE(fs::exists(path));
}
