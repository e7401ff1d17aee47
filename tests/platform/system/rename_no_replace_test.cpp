/*
 * Checks that RenameNoReplace moves a file to a free name, refuses a name that is taken while
 * leaving both files as they were, and reports a missing source, each through its bool result and
 * its error_code out-parameter. A fixture gives every test an empty folder in the temporary
 * directory and removes it afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/system/rename_no_replace.h"

namespace fs = std::filesystem;

namespace {

// Binary mode writes the text byte for byte, so ReadText later compares exactly what was written.
void WriteText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class RenameNoReplaceTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    // remove_all first clears anything left by a run that ended before TearDown.
    dir_ = fs::temp_directory_path() / ("zr_rename_test_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(RenameNoReplaceTest, MovesToAFreeName) {
  WriteText(dir_ / "a.mpg", "source");
  // The code starts as io_error, so EXPECT_FALSE(error) shows that a success clears it rather than
  // leaving it untouched.
  std::error_code error = std::make_error_code(std::errc::io_error);
  ASSERT_TRUE(zr::system::RenameNoReplace(dir_ / "a.mpg", dir_ / "BD_a.mpg", error));
  EXPECT_FALSE(error);
  EXPECT_FALSE(fs::exists(dir_ / "a.mpg"));
  EXPECT_EQ(ReadText(dir_ / "BD_a.mpg"), "source");
}

// Both files are read back afterwards, so a rename that overwrote b.mpg and then reported failure
// would still fail this test.
TEST_F(RenameNoReplaceTest, ATakenNameLeavesBothFiles) {
  WriteText(dir_ / "a.mpg", "source");
  WriteText(dir_ / "b.mpg", "taken");
  std::error_code error;
  EXPECT_FALSE(zr::system::RenameNoReplace(dir_ / "a.mpg", dir_ / "b.mpg", error));
  EXPECT_EQ(error, std::errc::file_exists);
  EXPECT_EQ(ReadText(dir_ / "a.mpg"), "source");
  EXPECT_EQ(ReadText(dir_ / "b.mpg"), "taken");
}

TEST_F(RenameNoReplaceTest, AMissingSourceIsAnError) {
  std::error_code error;
  EXPECT_FALSE(zr::system::RenameNoReplace(dir_ / "none.mpg", dir_ / "b.mpg", error));
  EXPECT_EQ(error, std::errc::no_such_file_or_directory);
  EXPECT_FALSE(fs::exists(dir_ / "b.mpg"));
}

}  // namespace
