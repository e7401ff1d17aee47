// The player's start-up on a venue: the database part and the time to the first play timer,
// beside the same database statements in the sqlcipher shell.
//
//   bench_player_startup VENUE [ROUNDS]
//
// VENUE is a venue folder (make-demo-venue DIR --songs 100000 makes a big one). Each round starts
// the player's main window on a copy of VENUE's database, offscreen, with the row cache on, and
// takes the times of the start-up steps:
//   database part   from the start to the selection screen's lists prepared: the database opened,
//                   the settings read, the skin and the row cache loaded
//   timer 1         from the start to the first tick of the play timer (the background music
//                   started, the timer's first 500 ms)
// The main database's statements of the round are recorded, and the shell runs the same ones
// (`sqlcipher`, ZR_SQLCIPHER overrides it) on the same copy, output to /dev/null, timed by its own
// ".timer on" from the key's first use. The skin database (its own key, a few small statements)
// is read in ours only. Each figure is the
// median of ROUNDS (5). The goals: the database part within 1.5 times the shell, and a peak
// resident memory of 400 MB at a million songs (printed beside the shell's).
#include <sqlite3.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/audio/memory_mixer.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "player/app/player_window_widget.h"
#include "player/app/song_select_screen_adapter.h"
#include "player/app/timer_host.h"
#include "player/app/zr_player_dlg.h"
#include "player/playback/playback_engine.h"
#include "shared/records/settings_records.h"
#include "shared/records/setup_table.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;
using zr::bench::Clock;

namespace {

using zr::bench::Median;
using zr::bench::Ms;

// The timers of the program, telling when timer 1 first fires.
class ObservedTimers : public ITimerHost {
 public:
  explicit ObservedTimers(std::function<void()> firstPlayTick) : firstPlayTick_(std::move(firstPlayTick)) {}
  void StartTimer(int id, int periodMs) override { timers_.StartTimer(id, periodMs); }
  void StopTimer(int id) override { timers_.StopTimer(id); }
  bool IsRunning(int id) const override { return timers_.IsRunning(id); }
  void SetHandler(std::function<void(int id)> handler) override {
    timers_.SetHandler([this, handler = std::move(handler)](int id) {
      if (id == CZRPlayerDlg::kTimerPlay && firstPlayTick_) std::exchange(firstPlayTick_, {})();
      if (handler) handler(id);
    });
  }

 private:
  CQtTimerHost timers_;
  std::function<void()> firstPlayTick_;
};

int TraceStatement(unsigned, void* context, void* statement, void*) {
  auto* statements = static_cast<std::vector<std::string>*>(context);
  if (char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement))) {
    statements->emplace_back(sql);
    sqlite3_free(sql);
  }
  return 0;
}

sqlite3* DatabaseHandle(CZRPlayerDlg& dialog) {
  const auto* object = dialog.Connection().Object();
  return object ? object->Handle() : nullptr;
}

// The resident memory now, in MB.
double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Round {
  double database = 0;  // ms
  double residentMb = 0;  // with the selection screen's lists prepared
  double timer1 = 0;
  std::vector<std::string> statements;
  bool ok = false;
};

// One start of the main window on `folder`, ended after the first tick of timer 1.
Round StartOnce(QApplication& app, const fs::path& folder) {
  Round round;
  CPlayerWindowWidget window;
  CMediaPlayerEngine engine;
  auto mixerState = zr::audio::MemoryMixerState::Standard();
  zr::audio::CMemoryMixerSystem mixers(mixerState);
  Clock::time_point start, lists;
  ObservedTimers timers([&] {
    round.timer1 = Ms(Clock::now() - start);
    round.ok = lists != Clock::time_point{};
    QMetaObject::invokeMethod(&app, [&app] { app.quit(); }, Qt::QueuedConnection);
  });
  PlayerParts parts;
  parts.window = &window;
  parts.timers = &timers;
  parts.engine = &engine;
  parts.mixers = &mixers;
  parts.makeSelectScreen = [](CZRPlayerDlg& owner) { return std::make_unique<CSongSelectScreen>(owner); };
  parts.programFolder = folder.string() + "/";
  parts.machineIdentifier = "bench";
  parts.closeWaitMs = 0;
  CZRPlayerDlg* dialogSeen = nullptr;
  parts.onStartupStep = [&](std::string_view step) {
    if (step == "database") {
      // Every statement of the main database from here on is recorded for the shell.
      if (sqlite3* handle = DatabaseHandle(*dialogSeen))
        sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, TraceStatement, &round.statements);
    } else if (step == "lists") {
      lists = Clock::now();
      round.database = Ms(lists - start);
      round.residentMb = ResidentMb();
    }
  };
  CZRPlayerDlg dialog(std::move(parts));
  dialogSeen = &dialog;
  window.SetDialog(&dialog);
  window.setGeometry(0, 0, 1024, 768);
  window.show();
  start = Clock::now();
  dialog.OnInitDialog();
  if (dialog.StartFailure() == CZRPlayerDlg::Failure::None) app.exec();
  else std::fprintf(stderr, "the start-up failed: %s\n", zr::text::Utf16ToUtf8(dialog.FailureText()).c_str());
  if (sqlite3* handle = DatabaseHandle(dialog)) sqlite3_trace_v2(handle, 0, nullptr, nullptr);
  dialog.OnDestroy();
  window.SetDialog(nullptr);
  return round;
}

// The shell's run of `statements` on `database`: its own time in ms, the key derivation included
// as our open includes it, and its peak memory.
zr::bench::ShellRun TimeShell(const fs::path& database, const std::string& password,
                              const std::vector<std::string>& statements) {
  std::string script;
  for (const std::string& sql : statements) script += sql + ";\n";
  return zr::bench::RunInShell(database, password, script, zr::bench::KeyDerivation::Timed);
}

// A copy of the venue's files the start-up reads or writes, so that the venue itself is untouched.
bool CopyVenue(const fs::path& venue, const fs::path& copy) {
  std::error_code ec;
  fs::remove_all(copy, ec);
  fs::copy(venue, copy, fs::copy_options::recursive, ec);
  return !ec;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_player_startup VENUE [ROUNDS]\n");
    return 2;
  }
  const fs::path venue = fs::absolute(argv[1]);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const fs::path copy = fs::temp_directory_path() / ("zr_bench_startup_" + std::to_string(::getpid()));
  if (!CopyVenue(venue, copy)) {
    std::fprintf(stderr, "cannot copy %s\n", venue.c_str());
    return 1;
  }
  setenv("ZR_PROGRAM_FOLDER", (copy.string() + "/").c_str(), 1);
  QApplication app(argc, argv);

  // The row cache on, as a venue with a big song table runs.
  const fs::path database = zr::system::FindIgnoringCase(copy / "Tarvo.dat");
  const fs::path ini = zr::system::FindIgnoringCase(copy / "ZR.ini");
  const std::string password = zr::settings::CVenueSettings(ini.empty() ? copy / "ZR.ini" : ini).DatabasePassword();
  {
    zr::CAdoConnection connection;
    if (database.empty() || connection.OpenAccess(database.u16string(), password) != 1) {
      std::fprintf(stderr, "cannot open the venue's database\n");
      return 1;
    }
    zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(connection);
    settings.Other.UseMenuBuffer = 1;
    zr::records::SaveOtherSettings(connection, settings.Other);
  }

  StartOnce(app, copy);  // warms the page cache, GStreamer's plugins and the skin's pictures
  std::vector<double> ours, timer1, shell, resident;
  long shellPeakKb = 0;
  std::vector<std::string> statements;
  for (int i = 0; i < rounds; ++i) {
    const Round round = StartOnce(app, copy);
    if (!round.ok) {
      std::fprintf(stderr, "the start-up failed\n");
      return 1;
    }
    ours.push_back(round.database);
    timer1.push_back(round.timer1);
    resident.push_back(round.residentMb);
    statements = round.statements;
    const zr::bench::ShellRun theirs = TimeShell(database, password, round.statements);
    if (!theirs.ok) {
      std::fprintf(stderr, "the sqlcipher shell did not run\n");
      return 1;
    }
    shell.push_back(theirs.realMs);
    shellPeakKb = std::max(shellPeakKb, theirs.peakRssKb);
  }
  const double reference = Median(shell);
  std::printf("start-up on %s, median of %d rounds; the main database's statements:\n", venue.c_str(), rounds);
  for (const std::string& sql : statements) std::printf("  %.90s\n", sql.c_str());
  std::printf("  %-24s", "round: ours / shell");
  for (int i = 0; i < rounds; ++i) std::printf("  %.1f / %.1f", ours[i], shell[i]);
  std::printf(" ms\n");
  std::printf("  shell, same statements   %8.1f ms\n", reference);
  std::printf("  database part            %8.1f ms  %.2f x shell   (goal 1.5)\n", Median(ours),
              reference > 0 ? Median(ours) / reference : 0.0);
  std::printf("  to the first timer 1     %8.1f ms\n", Median(timer1));
  std::printf("  resident at the lists     %8.1f MB\n", Median(resident));
  // Ours: the whole player (Qt, the media framework, the skin's pictures), over every round.
  std::printf("  peak resident memory     %8.1f MB ours (goal 400), %.1f MB the shell\n", zr::bench::PeakRssKb() / 1024.0,
              shellPeakKb / 1024.0);
  fs::remove_all(copy);
  return 0;
}
