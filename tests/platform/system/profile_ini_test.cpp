#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/system/profile_ini.h"
#include "tests/platform/system/file_size_limit.h"

namespace fs = std::filesystem;

namespace {

TEST(ProfileIni, AByteOrderMarkNeitherHidesTheFirstSectionNorIsLostOnWriting) {
  const fs::path dir = fs::temp_directory_path() / ("zr_profile_bom_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "ZR.ini";
  std::ofstream(file, std::ios::binary) << "\xEF\xBB\xBF[Cipher]\r\nDbPassword=ABCD\r\n";
  zr::system::CProfileIni ini(file);
  EXPECT_EQ(ini.GetString("Cipher", "DbPassword"), "ABCD");
  // The write finds the section instead of adding a second one, and the mark stays in front.
  ASSERT_TRUE(ini.WriteString("Cipher", "DbPassword", "EF01"));
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(bytes.str(), "\xEF\xBB\xBF[Cipher]\r\nDbPassword=EF01\r\n");
  fs::remove_all(dir);
}

// A write that fails part-way (a full disk) leaves the file as it was and nothing beside it.
TEST(ProfileIni, AFailedWriteLeavesTheOldFileAndNoPart) {
  const fs::path dir = fs::temp_directory_path() / ("zr_profile_full_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "ZR.ini";
  std::ofstream(file, std::ios::binary) << "[S]\r\nk=old\r\n";
  bool written = true;
  {
    zr::testing::FileSizeLimit full(4096);
    ASSERT_TRUE(full.Active());
    written = zr::system::CProfileIni(file).WriteString("S", "k", std::string(8192, 'x'));
  }
  EXPECT_FALSE(written);
  EXPECT_EQ(zr::system::CProfileIni(file).GetString("S", "k"), "old");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"ZR.ini"});
  fs::remove_all(dir);
}

// A line of the file holds one value: text that would end it (a line break anywhere) or end a
// section or key name early is refused, the file stays as it was, and no value of the same
// write lands either.
TEST(ProfileIni, TextThatWouldMakeLinesOfItsOwnIsRefused) {
  const fs::path dir = fs::temp_directory_path() / ("zr_profile_lines_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "list.ini";
  const std::string before = "[Header]\r\nCount=3\r\n";
  const struct {
    std::string section, key, value;
  } cases[] = {
      {"Frames", "IMG00000", "/a\n[Header]\nCount=999999\n.gif.ifl/IMG00000.bmp"},
      {"Frames", "IMG00000", "/a\r.gif"},
      {"Frames", "IMG00000", "/a\r\n"},
      {"Fra\nmes", "IMG00000", "v"},
      {"Frames]", "IMG00000", "v"},
      {"Frames", "IMG\r00000", "v"},
      {"Frames", "Count=9", "v"},
  };
  for (const auto& c : cases) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << before;
    zr::system::CProfileIni ini(file);
    EXPECT_FALSE(zr::system::CProfileIni::CanHold(c.section, c.key, c.value)) << c.value;
    EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.value;
    const zr::system::ProfileValue both[] = {{"Header", "Count", "4"}, {c.section, c.key, c.value}};
    EXPECT_FALSE(ini.WriteStrings(both)) << c.value;
    std::ifstream in(file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(bytes.str(), before) << c.value;
  }
  // Blanks, quotes, "=" and "]" in a value are text like any other.
  zr::system::CProfileIni ini(file);
  ASSERT_TRUE(ini.WriteString("Frames", "IMG00000", " a=b] \"c\" "));
  EXPECT_EQ(ini.FindRaw("Frames", "IMG00000"), "a=b] \"c\"");
  fs::remove_all(dir);
}

}  // namespace
