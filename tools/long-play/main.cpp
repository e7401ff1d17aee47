// long-play VENUE [--minutes M] [--every S] [--songs N]: the player as a venue runs it, songs
// back to back on a private PulseAudio daemon's null sink, printing its resident memory over time.
//
// VENUE is a venue folder (make-demo-venue DIR --songs 100000 makes one of venue size); the run
// works on a copy of it. The player's own start-up, main window (offscreen), engine and selection
// screen run in this process; whenever the request queue is empty, one of N (500) songs read from
// the table at start is requested, in turn, so each song plays to its end and the next one starts
// as a guest's requests do. Every S seconds (60) a line gives the time, the resident size (VmRSS),
// its peak, the songs started and the play state; after M minutes (60) the quit request ends the
// player and a summary gives the first, the lowest after the first song and the last size.
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/audio/memory_mixer.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "player/app/player_program.h"
#include "player/app/zr_player_dlg.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/settings_records.h"
#include "shared/records/setup_table.h"
#include "shared/records/song_record.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/fixtures/sound_server.h"
#include "tools/tool_args/tool_args.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr const char* kUsage = "long-play VENUE [--minutes M] [--every SECONDS] [--songs N]";

struct Memory {
  long residentKb = -1;
  long peakKb = -1;
};

Memory ReadMemory() {
  Memory memory;
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) memory.residentKb = std::atol(line.c_str() + 6);
    else if (line.rfind("VmHWM:", 0) == 0) memory.peakKb = std::atol(line.c_str() + 6);
  }
  return memory;
}

bool ParseNumber(const std::string& text, long& out) {
  char* end = nullptr;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && out > 0;
}

// The songs to request: `count` rows spread over the whole table, read once before the player
// starts so that the tool's own allocations do not show in the figures.
std::vector<zr::records::SongRecord> ReadSongs(zr::CAdoConnection& connection, long count) {
  std::vector<zr::records::SongRecord> songs;
  zr::CAdoRecordset rs;
  rs.SetConnection(&connection);
  if (rs.Open(u"select count(*) as n from Song") != 1 || rs.IsEOF()) return songs;
  std::int32_t rows = 0;
  rs.GetInt(u"n", rows);
  rs.Close();
  if (rows <= 0) return songs;
  const long stride = std::max(1L, rows / count);
  for (long row = 0; row < static_cast<long>(rows) && static_cast<long>(songs.size()) < count; row += stride) {
    const std::u16string sql = u"select * from Song limit 1 offset " + zr::text::Utf8ToUtf16(std::to_string(row));
    if (rs.Open(sql) == 1 && !rs.IsEOF()) songs.push_back(zr::records::ReadSongRecord(rs));
    rs.Close();
  }
  return songs;
}

const char* StateName(PlayState state) {
  switch (state) {
    case StateIdle: return "idle";
    case StateBackground: return "background";
    case StatePlaying: return "playing";
    case StatePaused: return "paused";
  }
  return "?";
}

}  // namespace

int main(int argc, char** argv) {
  const zr::tools::ToolArguments arguments =
      zr::tools::ParseToolArguments(argc, argv, {"--minutes", "--every", "--songs"});
  if (arguments.help || !arguments.error.empty() || arguments.positional.size() != 1)
    return zr::tools::ReportUsage("long-play", kUsage, arguments);
  long minutes = 60, every = 60, songCount = 500;
  for (auto [option, target] : {std::pair{"--minutes", &minutes}, {"--every", &every}, {"--songs", &songCount}}) {
    const auto found = arguments.values.find(option);
    if (found != arguments.values.end() && !ParseNumber(found->second, *target))
      return zr::tools::ReportUsage("long-play", kUsage, std::string(option) + " takes a whole number above 0");
  }

  const fs::path venue = fs::absolute(arguments.positional[0]);
  const fs::path copy = fs::temp_directory_path() / ("zr_long_play_" + std::to_string(::getpid()));
  std::error_code error;
  fs::copy(venue, copy, fs::copy_options::recursive, error);
  if (error) {
    std::fprintf(stderr, "long-play: cannot copy %s: %s\n", venue.c_str(), error.message().c_str());
    return 1;
  }
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);
    }
  } cleanup{copy};
  ::setenv("ZR_PROGRAM_FOLDER", (copy.string() + "/").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (copy / "config").c_str(), 1);
  if (!std::getenv("QT_QPA_PLATFORM")) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

  // The sound goes to a null sink of a daemon of our own, never to the machine's speakers.
  const zr::fixtures::PrivateSoundServer server(copy / "sound");
  if (!server.Running()) {
    std::fprintf(stderr, "long-play: the sound server did not start: %s\n", server.Failure().c_str());
    return 1;
  }
  server.UseForThisProcess();

  std::vector<zr::records::SongRecord> songs;
  {
    const fs::path database = zr::system::FindIgnoringCase(copy / "Tarvo.dat");
    const fs::path ini = zr::system::FindIgnoringCase(copy / "ZR.ini");
    const std::string password = zr::settings::CVenueSettings(ini.empty() ? copy / "ZR.ini" : ini).DatabasePassword();
    zr::CAdoConnection connection;
    if (database.empty() || connection.OpenAccess(database.u16string(), password) != 1) {
      std::fprintf(stderr, "long-play: cannot open the venue's database\n");
      return 1;
    }
    zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(connection);
    settings.Other.ShowHelpAtStart = 0;  // no modal tip over the run
    zr::records::SaveOtherSettings(connection, settings.Other);
    songs = ReadSongs(connection, songCount);
  }
  if (songs.empty()) {
    std::fprintf(stderr, "long-play: the venue has no songs\n");
    return 1;
  }

  QApplication app(argc, argv);
  PlayerProgramOptions options;
  // The run measures playback and the selection screen, not the sound card's mixer.
  options.mixers = std::make_unique<zr::audio::CMemoryMixerSystem>(zr::audio::MemoryMixerState::Standard());
  const Clock::time_point start = Clock::now();
  std::vector<long> samples;
  int exitCode = 0;
  std::size_t next = 0;
  options.afterStart = [&](CZRPlayerDlg& dialog) {
    if (dialog.StartFailure() != CZRPlayerDlg::Failure::None) return;
    auto* requests = new QTimer(&app);  // owned by the application object
    QObject::connect(requests, &QTimer::timeout, [&] {
      ISongSelectScreen* select = dialog.SelectScreen();
      if (!select || !select->QueueRecords().empty()) return;
      select->QueuePush(songs[next++ % songs.size()], 1);
    });
    requests->start(250);
    auto sample = [&] {
      const Memory memory = ReadMemory();
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      samples.push_back(memory.residentKb);
      std::printf("%8.0f s  rss %8.1f MB  peak %8.1f MB  songs %5d  %s\n", seconds, memory.residentKb / 1024.0,
                  memory.peakKb / 1024.0, dialog.SongCounter(), StateName(dialog.State()));
      std::fflush(stdout);
    };
    sample();
    auto* sampler = new QTimer(&app);
    QObject::connect(sampler, &QTimer::timeout, sample);
    sampler->start(static_cast<int>(every * 1000));
    QTimer::singleShot(std::chrono::minutes(minutes), &app, [sample, &dialog] {
      sample();
      dialog.PostQuitRequest();
    });
  };
  exitCode = RunPlayer(app, std::move(options));
  if (samples.size() >= 2) {
    const long first = samples.front(), last = samples.back();
    std::printf("resident: first %.1f MB, last %.1f MB, growth %.1f MB over %ld min\n", first / 1024.0, last / 1024.0,
                (last - first) / 1024.0, minutes);
  }
  return exitCode;
}
