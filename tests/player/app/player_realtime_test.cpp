// The player program as a venue runs it, on a real-time audio output (a private PulseAudio
// daemon's null sink): the background music, a .zrv whose video has its own audio, plays to its
// end and starts again, and the system's stop request ends the program in order. Each wait is
// bounded, so a frozen player fails the test instead of hanging it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "app/player_fakes.h"
#include "platform/media/test_probes.h"
#include "shared/records/setup_table.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/sound_server.h"

extern char** environ;

using namespace std::chrono_literals;
using zr::player::testing::TestVenue;

namespace {

// The streams playing on the sound server, by their index (each song's graph opens its own).
std::set<int> PlayingStreams() {
  std::set<int> streams;
  FILE* listing = ::popen("pactl list short sink-inputs 2>/dev/null", "r");
  if (!listing) return streams;
  char line[512];
  while (std::fgets(line, sizeof line, listing)) {
    int index = -1;
    if (std::sscanf(line, "%d", &index) == 1) streams.insert(index);
  }
  ::pclose(listing);
  return streams;
}

// A child process, killed at the end of the test when it is still there.
class Child {
 public:
  Child(const std::string& program, const std::filesystem::path& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  void Signal(int signal) const { ::kill(pid_, signal); }
  /// The wait status once the child ended within limit; -1 when it did not.
  int WaitForEnd(std::chrono::milliseconds limit) {
    int status = -1;
    const bool ended = media::WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) return -1;
    pid_ = -1;
    return status;
  }
  bool Running() { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }

 private:
  pid_t pid_ = -1;
};

std::string ReadLog(const std::filesystem::path& log) {
  std::ifstream in(log);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(PlayerOnARealTimeOutput, TheBackgroundMusicPlaysToItsEndAgainAndAgainAndTheStopRequestEndsThePlayer) {
  ASSERT_TRUE(zr::fixtures::HaveFfmpeg());
  const auto& media = zr::fixtures::MediaFixtures();
  ASSERT_TRUE(media.ok);
  const auto& server = zr::fixtures::SharedSoundServer();
  ASSERT_TRUE(server.Running()) << server.Failure();

  // The venue as the installer makes it, with the demo venue's background music: its tracks
  // (3 s) end before the video and the video's own audio (6 s).
  TestVenue venue("realtime", false);
  ::setenv("XDG_CONFIG_HOME", (venue.Path() / "config").c_str(), 1);
  ASSERT_TRUE(zr::fixtures::RunProgram(
      {std::string(ZR_TEST_BINARY_DIR) + "/tools/make-venue/make-venue", venue.Path().string()}));
  std::filesystem::copy_file(media.zrv, venue.Path() / "ZRBack.zrv");
  // The sound server's mixer has one element; each line of the player's mixers is found on it.
  std::ofstream(venue.Path() / "ZR.ini") << "[Mixer]\r\nMaster=Master\r\nMicrophone=Master\r\nWave=Master\r\n";
  zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(venue.Database());
  settings.Other.ShowHelpAtStart = 0;  // no modal tip over the run
  ASSERT_TRUE(zr::records::SaveOtherSettings(venue.Database(), settings.Other));
  venue.CloseDatabase();

  const std::filesystem::path log = venue.Path() / "player.log";
  Child player(std::string(ZR_TEST_BINARY_DIR) + "/player/ZRPlayer", log);
  ASSERT_TRUE(player.Started());

  // Played to its end, the music starts again: a second stream follows the first.
  std::set<int> seen;
  const bool again = media::WaitUntil(
      [&] {
        const std::set<int> now = PlayingStreams();
        seen.insert(now.begin(), now.end());
        return seen.size() >= 2 || !player.Running();
      },
      60s);
  EXPECT_TRUE(again && seen.size() >= 2) << "streams seen: " << seen.size() << "\n" << ReadLog(log);
  ASSERT_TRUE(player.Running()) << ReadLog(log);

  player.Signal(SIGTERM);
  const int status = player.WaitForEnd(20s);
  ASSERT_NE(status, -1) << "the player did not end after the stop request\n" << ReadLog(log);
  ASSERT_TRUE(WIFEXITED(status)) << ReadLog(log);
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the player did not end in order\n" << ReadLog(log);
  ::unsetenv("XDG_CONFIG_HOME");
}
