// The whole-file reader: each caller's cap refused before a byte is read, the typed errors, and the same
// bytes through the copy and the mapped view.
#include "platform/core/whole_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name, const std::string& bytes)
{
    const fs::path dir = fs::current_path() / "whole_file";
    fs::create_directories(dir);
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
}

} // namespace

TEST(WholeFile, ReadsTheBytesUpToTheCapAndRefusesPastIt)
{
    const fs::path p = scratch("ten", "0123456789");
    std::vector<uint8_t> out{1, 2, 3};
    ASSERT_EQ(readWholeFile(p, 10, out), FileReadError::Ok);
    EXPECT_EQ(std::string(out.begin(), out.end()), "0123456789");
    EXPECT_EQ(readWholeFile(p, 9, out), FileReadError::TooLarge);
    EXPECT_TRUE(out.empty());

    WholeFile view;
    ASSERT_EQ(view.open(p, 10), FileReadError::Ok);
    EXPECT_EQ(std::string(view.data(), view.data() + view.size()), "0123456789");
    EXPECT_EQ(view.reader().u8(), '0');
    EXPECT_EQ(view.open(p, 9), FileReadError::TooLarge);
    EXPECT_EQ(view.data(), nullptr);
}

TEST(WholeFile, EachFailureHasItsKind)
{
    std::vector<uint8_t> out;
    WholeFile view;
    const fs::path missing = fs::current_path() / "whole_file" / "absent";
    EXPECT_EQ(readWholeFile(missing, 100, out), FileReadError::Missing);
    EXPECT_EQ(view.open(missing, 100), FileReadError::Missing);
    const fs::path dir = scratch("x", "").parent_path();
    EXPECT_EQ(readWholeFile(dir, 1 << 20, out), FileReadError::Unreadable);
    EXPECT_EQ(view.open(dir, 1 << 20), FileReadError::Unreadable);
    // A special file of no fixed size is never read: /dev/zero would fill any cap.
    EXPECT_EQ(readWholeFile("/dev/zero", 1 << 20, out), FileReadError::Unreadable);

    const fs::path empty = scratch("empty", "");
    EXPECT_EQ(readWholeFile(empty, 0, out), FileReadError::Ok);
    EXPECT_TRUE(out.empty());
    ASSERT_EQ(view.open(empty, 0), FileReadError::Ok);
    EXPECT_EQ(view.size(), 0u);
    EXPECT_STREQ(fileReadErrorName(FileReadError::TooLarge), "above its size limit");
}
