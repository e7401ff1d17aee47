// The power-off runs the command of ZR_POWER_OFF_COMMAND with its own arguments and no shell, and
// reports a command that fails or cannot start as refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/system/power_off.h"

namespace fs = std::filesystem;

namespace {

// Sets the command for one test and puts the former value back.
class PowerOffCommand {
 public:
  explicit PowerOffCommand(const std::string& command) {
    if (const char* old = std::getenv(zr::system::kPowerOffCommandVariable)) old_ = old;
    setenv(zr::system::kPowerOffCommandVariable, command.c_str(), 1);
  }
  ~PowerOffCommand() {
    if (old_) {
      setenv(zr::system::kPowerOffCommandVariable, old_->c_str(), 1);
    } else {
      unsetenv(zr::system::kPowerOffCommandVariable);
    }
  }

 private:
  std::optional<std::string> old_;
};

class PowerOff : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("zr_power_off_" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    script_ = folder_ / "record args.sh";
    std::ofstream(script_) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$1\"\nexit 0\n";
    fs::permissions(script_, fs::perms::owner_all);
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string Read(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path folder_, script_;
};

TEST_F(PowerOff, RunsTheCommandWithItsArgumentsAndNoShell) {
  const fs::path out = folder_ / "out.txt";
  PowerOffCommand command("'" + script_.string() + "' " + out.string() + " 'two words' '$(touch " +
                          (folder_ / "injected").string() + ")' ';reboot'");
  EXPECT_TRUE(zr::system::PowerOff());
  EXPECT_EQ(Read(out), out.string() + "\ntwo words\n$(touch " + (folder_ / "injected").string() + ")\n;reboot\n");
  EXPECT_FALSE(fs::exists(folder_ / "injected"));
}

TEST_F(PowerOff, AFailingCommandIsARefusal) {
  const struct {
    const char* name;
    std::string command;
  } cases[] = {
      {"exits 1", "false"},
      {"not found", "/nonexistent/zr-power-off"},
      {"empty", ""},
      {"unbalanced quote", "'true"},
  };
  for (const auto& c : cases) {
    PowerOffCommand command(c.command);
    EXPECT_FALSE(zr::system::PowerOff()) << c.name;
  }
}

TEST(PowerOffEnvironment, EveryTestRunsWithTheCommandSet) {
  // Without it a test would ask logind to switch this machine off.
  EXPECT_NE(std::getenv(zr::system::kPowerOffCommandVariable), nullptr);
}

}  // namespace
