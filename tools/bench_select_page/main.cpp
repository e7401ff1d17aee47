// Times the selection screen from a key press to the redrawn canvas on a venue: opening a song
// list by language and turning its page, with the row cache and without, beside the same
// statement run in the sqlcipher shell on the same database.
//
// Usage: bench_select_page VENUE [rounds]
//        (VENUE as made by make-demo-venue, e.g. with --songs 100000; default 7 rounds)
// Figures are medians over the rounds, in milliseconds.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"
#include "platform/widgets/window_program.h"
#include "player/selection/list_statements.h"
#include "player/selection/song_select_dlg.h"
#include "shared/db/ado_connection.h"
#include "shared/records/setup_table.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace {

using zr::bench::Clock;
using zr::bench::Median;
using zr::bench::Ms;

class NoOwner : public zr::player::ISongSelectOwner {
 public:
  void SaveQueueFile() override {}
};

struct Figures {
  double openList = 0;
  double pageTurn = 0;
  std::vector<double> opens, turns;  // each round's, in round order
  std::size_t rows = 0;
};

// Root key '1' opens the language menu, key '2' its second list (Lang=1).
Figures Measure(zr::CAdoConnection& db, zr::records::PlayerSettings settings, int cache, int rounds) {
  settings.Other.UseMenuBuffer = cache;
  NoOwner owner;
  zr::player::CSongSelectDlg screen;
  screen.SetOwner(&owner);
  screen.SetWindowRect(0, 0, 520, 390);
  screen.SetSettings(settings.Window, settings.Keys, settings.Other, 0);
  if (screen.PrepareLists(db) != 1) {
    std::cerr << "bench_select_page: the skin did not load\n";
    std::exit(1);
  }
  screen.ShowScreen(true);
  screen.Redraw();
  // The first open filters the whole cache; later opens of the same list find its rows kept.
  std::vector<double> open, turn;
  Figures f;
  for (int r = 0; r < rounds; ++r) {
    screen.SetCurrentLevel(0);
    screen.Redraw();
    screen.OnKey('1');
    auto t0 = Clock::now();
    screen.OnKey('2');
    open.push_back(Ms(Clock::now() - t0));
    if (screen.CurrentLevel() != 2 || screen.Level(2).EndType != zr::records::EndSongList) {
      std::cerr << "bench_select_page: the keys did not open the song list\n";
      std::exit(1);
    }
    // A page turn as the page-down key makes it: the next page number and a redraw.
    t0 = Clock::now();
    screen.SetPageNumber(screen.PageNumber() + 1 + r);
    screen.Redraw();
    turn.push_back(Ms(Clock::now() - t0));
    f.rows = screen.PageSongs().size();
  }
  f.openList = Median(open);
  f.pageTurn = Median(turn);
  f.opens = open;
  f.turns = turn;
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  zr::bench::PinToCurrentCpu();  // ours and the shell on one CPU
  if (argc < 2) {
    std::cerr << "usage: bench_select_page VENUE [rounds]\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zr::widgets::InstallFontSubstitutions();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  zr::CAdoConnection db;
  const zr::bench::BenchVenue venue = zr::bench::OpenBenchVenue("bench_select_page", argv[1], db);
  const zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(db);
  const zr::records::OtherSettings& other = settings.Other;
  std::printf("venue %s, song order %d, %d rounds (medians, ms)\n", venue.folder.c_str(), other.SongOrder, rounds);

  const Figures cached = Measure(db, settings, 1, rounds);
  const Figures queried = Measure(db, settings, 0, rounds);
  const std::string statement = zr::text::Utf16ToUtf8(
      zr::player::FillStatement(zr::player::SongStatements(other.SongOrder).WithCondition, {u"Lang=1 ", u""}));
  const double shell = zr::bench::ShellMedianMs(venue.database, venue.password, statement, rounds);

  std::printf("%-34s %10s %10s\n", "", "open list", "page turn");
  std::printf("%-34s %10.2f %10.2f   (page turn goal < 20)\n", "row cache on  (goal < 50)", cached.openList,
              cached.pageTurn);
  std::printf("%-34s %10.2f %10.2f\n", "row cache off (goal < 2x shell)", queried.openList, queried.pageTurn);
  std::printf("%-34s %10.2f\n", "sqlcipher shell, same statement", shell);
  std::printf("row cache on, round by round: opens");
  for (double t : cached.opens) std::printf(" %.2f", t);
  std::printf(" ms, page turns");
  for (double t : cached.turns) std::printf(" %.2f", t);
  std::printf(" ms\n");
  std::printf("rows on the last page drawn: %zu cached, %zu queried\nstatement: %s\n", cached.rows, queried.rows,
              statement.c_str());
  std::printf("peak resident memory: %.1f MB\n", zr::bench::PeakRssKb() / 1024.0);
  return 0;
}
