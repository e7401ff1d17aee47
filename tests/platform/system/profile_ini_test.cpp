#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/system/profile_ini.h"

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

}  // namespace
