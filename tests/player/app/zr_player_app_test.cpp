/*
 * Checks how the player application handles the registration switches. A lone register or
 * unregister switch, with a '-' or '/' prefix and in the letter cases shown, writes or removes the
 * application's AppID entries in the per-user registry file and returns 0 without starting. Any
 * other command line returns 1 and starts. The second test runs the built player binary in its own
 * process, as an installer would, and checks its exit status and the registry file afterwards,
 * including the case where the file cannot be replaced.
 */
#include "player/app/zr_player_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/system/registry.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace fs = std::filesystem;
using zr::system::ReadRegistryString;
using zr::system::RegistryRoot;

TEST(ZRPlayerApp, RegistrationSwitchesWriteAndRemoveTheAppIdAndEndTheProgram) {
  // The folder is named after the process id, so parallel runs do not share a registry file.
  // XDG_CONFIG_HOME is pointed at it before any registry call, so the file is read and written
  // under it.
  const fs::path config = fs::temp_directory_path() / ("zr_player_app_" + std::to_string(::getpid()));
  fs::remove_all(config);
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const std::string idKey = "AppID\\{89AE0D9F-8CA7-4E76-B99C-F11CE1133976}";
  // An unrelated value under AppID is checked after unregistering, to show that removal touches
  // only the application's own keys.
  ASSERT_TRUE(zr::system::WriteRegistryString(RegistryRoot::kClassesRoot, "AppID", "other", "kept"));

  CZRPlayerApp app;
  // Registering returns 0 and leaves the program unstarted. Both the id key's default value and
  // the executable's AppID entry must be written.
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
    // The switch has to be the whole command line. Extra text, or a missing prefix, means return 1
    // and start.
    EXPECT_EQ(app.StartAtlModule(line), 1);
    EXPECT_TRUE(app.Started());
  }
  // Starting writes nothing, so the registry stays as unregistering left it.
  EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, idKey, ""), std::nullopt);
  fs::remove_all(config);
}

TEST(ZRPlayerApp, RegistrationSwitchesExitWithOneWhenTheRegistryFileCannotBeWritten) {
  const fs::path config = fs::temp_directory_path() / ("zr_player_switch_" + std::to_string(::getpid()));
  const std::string idKey = "AppID\\{89AE0D9F-8CA7-4E76-B99C-F11CE1133976}";
  const struct {
    const char* name;
    const char* argument;
    bool registered_before;
    bool blocked;  // a folder stands where the file's replacement is written
    int status;
    bool registered_after;
  } cases[] = {
      {"register", "-RegServer", false, false, 0, true},
      {"register again", "/regserver", true, false, 0, true},
      {"unregister", "-UnregServer", true, false, 0, false},
      {"unregister what is not there", "/UnregServer", false, false, 0, false},
      {"register, file blocked", "-RegServer", false, true, 1, false},
      {"unregister, file blocked", "-UnregServer", true, true, 1, true},
  };
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(config);
    fs::create_directories(config);
    if (c.registered_before) {
      // Registering in-process first gives the installer run something to re-register or remove.
      ASSERT_TRUE(CZRPlayerApp::RegisterAppId());
    }
    if (c.blocked) {
      const fs::path file = zr::system::RegistryFile();
      fs::create_directories(file.parent_path());
      if (!fs::exists(file)) std::ofstream(file) << "; venue registry\r\n";
      // A directory at the file's path plus '.part' makes writing the replacement fail. The run
      // must then exit with 1, and registered_after equals registered_before, so the registry is
      // unchanged.
      fs::create_directories(fs::path(file.string() + ".part"));
    }
    // The player program run as an installer runs it: its exit status, and what the registry
    // file holds afterwards.
    const zr::fixtures::ProgramRun run =
        zr::fixtures::RunCapturing({std::string(ZR_TEST_BINARY_DIR) + "/player/ZRPlayer", c.argument});
    EXPECT_TRUE(run.exited);
    EXPECT_EQ(run.code, c.status) << run.err;
    if (c.status != 0) {
      // A failing run names the registry file in its error output.
      EXPECT_NE(run.err.find(zr::system::RegistryFile().string()), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadRegistryString(RegistryRoot::kClassesRoot, idKey, "").has_value(), c.registered_after);
  }
  fs::remove_all(config);
}
