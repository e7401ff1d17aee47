#include "player/app/zr_player_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/system/registry.h"

namespace fs = std::filesystem;
using zr::system::ReadRegistryString;
using zr::system::RegistryRoot;

TEST(ZRPlayerApp, RegistrationSwitchesWriteAndRemoveTheAppIdAndEndTheProgram) {
  const fs::path config = fs::temp_directory_path() / ("zr_player_app_" + std::to_string(::getpid()));
  fs::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string idKey = "AppID\\{89AE0D9F-8CA7-4E76-B99C-F11CE1133976}";
  ASSERT_TRUE(zr::system::WriteRegistryString(RegistryRoot::kClassesRoot, "AppID", "other", "kept"));

  CZRPlayerApp app;
  EXPECT_EQ(app.StartAtlModule({"-regserver"}), 0);
  EXPECT_FALSE(app.Started());
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, idKey, ""), "ZRPlayer");
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, "AppID\\ZRPlayer.EXE", "AppID"),
            "{89AE0D9F-8CA7-4E76-B99C-F11CE1133976}");

  EXPECT_EQ(app.StartAtlModule({"/UnregServer"}), 0);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, idKey, ""), std::nullopt);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, "AppID\\ZRPlayer.EXE", "AppID"), std::nullopt);
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, "AppID", "other"), "kept");

  // No switch, or a switch followed by more text: the program goes on to its window.
  for (const std::vector<std::string>& line :
       {std::vector<std::string>{}, {"song.zrv"}, {"-RegServer", "now"}, {"RegServer"}}) {
    EXPECT_EQ(app.StartAtlModule(line), 1);
    EXPECT_TRUE(app.Started());
  }
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, idKey, ""), std::nullopt);
  fs::remove_all(config);
}
