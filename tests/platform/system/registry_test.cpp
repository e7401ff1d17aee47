/*
 * Tests a registry kept in a file under the XDG configuration folder: its location, case-free key
 * paths and value names, roots kept apart, refusal of text the file cannot hold, key removal with
 * subkeys, and binary values kept apart from strings. SetUp points XDG_CONFIG_HOME at a folder
 * named after the process and empties it, so each test starts with no registry file.
 */
#include "platform/system/registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace zr::system;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    config_ = fs::temp_directory_path() / ("zr_registry_" + std::to_string(::getpid()));
    fs::remove_all(config_);
    ::setenv("XDG_CONFIG_HOME", config_.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(config_); }
  fs::path config_;
};

// The trailing backslash matters nothing: the read below uses the path without it, in lower case,
// and still finds the value.
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\App_is1\\";

TEST_F(RegistryTest, ValuesLiveUnderXdgConfigHome) {
  EXPECT_EQ(RegistryFile(), config_ / "zr-karaoke" / "registry.ini");
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);
  ::setenv("HOME", "/home/someone", 1);
  // A relative XDG_CONFIG_HOME is passed over in favour of HOME's .config folder.
  EXPECT_EQ(RegistryFile(), fs::path("/home/someone/.config/zr-karaoke/registry.ini"));
}

TEST_F(RegistryTest, WrittenValuesReadBackExactlyAndByAnyCase) {
  // A value never written reads as nullopt, which keeps it apart from the empty string stored in
  // the loop below.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, kUninstall, "Inno Setup: App Path"), std::nullopt);
  // Blanks at both ends, quotes, '=', ';', an empty string and non-ASCII text must all read back
  // byte for byte.
  const std::string values[] = {"/srv/ktv", "  blanks kept  ", "\"quoted\"", "a=b;c", "", "歌曲"};
  for (const std::string& data : values) {
    ASSERT_TRUE(WriteRegistryString(RegistryRoot::kLocalMachine, kUninstall, "Inno Setup: App Path", data));
    EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine,
                                 "software\\microsoft\\windows\\currentversion\\uninstall\\app_is1",
                                 "INNO SETUP: APP PATH"),
              data);
  }
  // The same path under the other root, and the default value, are values of their own.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, kUninstall, "Inno Setup: App Path"), std::nullopt);
  ASSERT_TRUE(WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\Run", "", "default"));
  ASSERT_TRUE(WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\Run", "Player", "/opt/zr/player"));
  // The empty name is the key's default value, separate from named values such as "Player".
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\Run", ""), "default");

  // Deletion matches the value name ignoring case, and leaves the default value in place.
  ASSERT_TRUE(DeleteRegistryValue(RegistryRoot::kCurrentUser, "Software\\Run", "player"));
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\Run", "Player"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\Run", ""), "default");
  // Deleting from a key that does not exist still reports success.
  EXPECT_TRUE(DeleteRegistryValue(RegistryRoot::kCurrentUser, "Software\\None", "x"));
}

TEST_F(RegistryTest, RefusesWhatTheFileCannotHold) {
  // A line break in the data, '=' in the name and brackets in the key path are each refused.
  EXPECT_FALSE(WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\A", "v", "two\nlines"));
  EXPECT_FALSE(WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\A", "a=b", "x"));
  EXPECT_FALSE(WriteRegistryString(RegistryRoot::kCurrentUser, "Software\\[A]", "v", "x"));
  // A refused write must not have created a value that a later read would find.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kCurrentUser, "Software\\A", "v"), std::nullopt);
}

}  // namespace

TEST_F(RegistryTest, KeyRemovalTakesSubkeysAndLeavesSiblingsAndTheParent) {
  const auto root = RegistryRoot::kClassesRoot;
  ASSERT_TRUE(WriteRegistryString(root, "AppID\\{X}", "", "Player"));
  ASSERT_TRUE(WriteRegistryString(root, "AppID\\{X}\\Sub", "v", "1"));
  // "{X}Other" shares the text "{X}" as a prefix but is a sibling, so removal must match whole
  // path parts, not leading text.
  ASSERT_TRUE(WriteRegistryString(root, "AppID\\{X}Other", "", "kept"));
  ASSERT_TRUE(WriteRegistryString(root, "AppID", "marker", "kept"));
  ASSERT_TRUE(WriteRegistryString(RegistryRoot::kLocalMachine, "AppID\\{X}", "", "other root"));

  ASSERT_TRUE(DeleteRegistryKey(root, "appid\\{x}"));
  EXPECT_EQ(ReadRegistryString(root, "AppID\\{X}", ""), std::nullopt);
  EXPECT_EQ(ReadRegistryString(root, "AppID\\{X}\\Sub", "v"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(root, "AppID\\{X}Other", ""), "kept");
  EXPECT_EQ(ReadRegistryString(root, "AppID", "marker"), "kept");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kLocalMachine, "AppID\\{X}", ""), "other root");
  // A missing key is no error; a root is never removed.
  EXPECT_TRUE(DeleteRegistryKey(root, "AppID\\{X}"));
  // An empty path names the root itself, which removal refuses.
  EXPECT_FALSE(DeleteRegistryKey(root, ""));
}

namespace {

TEST_F(RegistryTest, BinaryValuesKeepTheirBytesAndTheirKind) {
  const auto root = RegistryRoot::kClassesRoot;
  const char* key = "CLSID\\{X}\\Instance\\{Y}";
  // The bytes include 0x00 and 0xFF, so they cannot pass as text.
  const std::vector<std::uint8_t> bytes = {0x02, 0x00, 0x00, 0x00, 0xff, 0xff, 0x1f, 0x00, 0x0a};
  EXPECT_FALSE(RegistryKeyExists(root, key));
  ASSERT_TRUE(WriteRegistryBinary(root, key, "FilterData", bytes));
  EXPECT_TRUE(RegistryKeyExists(root, "clsid\\{x}\\instance\\{y}"));
  const auto value = ReadRegistryValue(root, key, "filterdata");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->type, RegistryType::kBinary);
  EXPECT_EQ(value->bytes, bytes);
  // A binary value is not returned as a string, even though it exists.
  EXPECT_EQ(ReadRegistryString(root, key, "FilterData"), std::nullopt);
  // A text that looks like hex stays text.
  ASSERT_TRUE(WriteRegistryString(root, key, "Name", "hex:01,02"));
  const auto text = ReadRegistryValue(root, key, "Name");
  ASSERT_TRUE(text);
  EXPECT_EQ(text->type, RegistryType::kString);
  EXPECT_EQ(std::string(text->bytes.begin(), text->bytes.end()), "hex:01,02");
  // An empty binary value still exists and reads back with no bytes, rather than as absent.
  ASSERT_TRUE(WriteRegistryBinary(root, key, "Empty", {}));
  EXPECT_TRUE(ReadRegistryValue(root, key, "Empty")->bytes.empty());
}

}  // namespace
