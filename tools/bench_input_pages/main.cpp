// Times the input pages from a key press to the redrawn list on a venue, with the row cache and
// without, beside the same filter run as SQL in the sqlcipher shell on the same database:
//   - an initial key: on the list of language 1, '9' opens the initial page, then the letter Y;
//   - the eighth letter of a spelling: "YSGQ" and four wildcards (the search starts by itself);
//   - a word-count key: on the list of language 1, '0' opens the word-count page, then '5'.
// The moments the pages show a letter (300 and 500 ms) are not counted: the screen's clock here
// returns at once.
//
// Usage: bench_input_pages VENUE [rounds]
//        (VENUE as made by make-demo-venue with --songs 100000; default 7 rounds)
// Figures are medians over the rounds, in milliseconds.

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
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

class NoWait : public zr::player::ISelectScreenClock {
 public:
  void Wait(int) override {}
};

struct Figures {
  double initial = 0;
  double spelling = 0;
  double wordCount = 0;
  std::size_t rows[3] = {};
};

[[noreturn]] void Fail(const char* what) {
  std::cerr << "bench_input_pages: " << what << "\n";
  std::exit(1);
}

Figures Measure(zr::CAdoConnection& db, zr::records::PlayerSettings settings, int cache, int rounds) {
  using zr::player::CSongSelectDlg;
  settings.Other.UseMenuBuffer = cache;
  settings.Keys = zr::records::KeyMapSettings();  // the remote-control preset: Enter confirms, Esc goes back
  NoOwner owner;
  NoWait clock;
  CSongSelectDlg screen;
  screen.SetOwner(&owner);
  screen.SetClock(&clock);
  screen.SetWindowRect(0, 0, 520, 390);
  screen.SetSettings(settings.Window, settings.Keys, settings.Other, 0);
  if (screen.PrepareLists(db) != 1) Fail("the skin did not load");
  screen.ShowScreen(true);
  screen.Redraw();

  // The language-1 list: root '1' languages, '2' its second row.
  auto openLanguageList = [&] {
    screen.OnKey('M');  // main menu: level 0, texts and filter emptied
    screen.SetCurrentLevel(0);
    screen.SetExtraFilter(u"", 0, 0);
    screen.Redraw();
    screen.OnKey('1');
    screen.OnKey('2');
    if (screen.CurrentLevel() != 2 || screen.Level(2).EndType != zr::records::EndSongList) Fail("no language list");
  };
  auto time = [&](const std::function<void()>& prepare, int key, std::vector<double>& out, std::size_t& rows) {
    prepare();
    const auto t0 = Clock::now();
    screen.OnKey(key);
    out.push_back(Ms(Clock::now() - t0));
    rows = screen.PageSongs().size();
  };
  std::vector<double> initial, spelling, wordCount;
  Figures f;
  for (int r = 0; r < rounds; ++r) {
    time([&] {
      openLanguageList();
      screen.OnKey('9');
      if (screen.Level(screen.CurrentLevel()).EndType != CSongSelectDlg::kInitialPageKind) Fail("no initial page");
    }, 193 + ('Y' - 'A'), initial, f.rows[0]);
    if (screen.CurrentLevel() != 2) Fail("the initial key did not return to the list");

    time([&] {
      screen.SetCurrentLevel(0);
      screen.TypedTexts() = {};
      screen.SetExtraFilter(u"", 0, 0);
      screen.Redraw();
      screen.OnKey('2');  // the spelling page
      if (screen.Level(screen.CurrentLevel()).EndType != zr::records::EndSpelling) Fail("no spelling page");
      for (int letter : {'Y', 'S', 'G', 'Q'}) screen.OnKey(193 + (letter - 'A'));
      for (int n = 0; n < 3; ++n) screen.OnKey(191);
    }, 191, spelling, f.rows[1]);
    if (screen.Level(screen.CurrentLevel()).EndType != zr::records::EndSongList) Fail("the eighth letter did not search");

    time([&] {
      openLanguageList();
      screen.OnKey('0');
      if (screen.Level(screen.CurrentLevel()).EndType != CSongSelectDlg::kWordCountPageKind) Fail("no word-count page");
    }, '5', wordCount, f.rows[2]);
    if (screen.CurrentLevel() != 2) Fail("the word-count key did not return to the list");
  }
  f.initial = Median(initial);
  f.spelling = Median(spelling);
  f.wordCount = Median(wordCount);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  zr::bench::PinToCurrentCpu();  // ours and the shell on one CPU
  if (argc < 2) {
    std::cerr << "usage: bench_input_pages VENUE [rounds]\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zr::widgets::InstallFontSubstitutions();
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  zr::CAdoConnection db;
  const zr::bench::BenchVenue venue = zr::bench::OpenBenchVenue("bench_input_pages", argv[1], db);
  const zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(db);
  const int order = settings.Other.SongOrder;
  std::printf("venue %s, song order %d, %d rounds (medians, ms)\n", venue.folder.c_str(), order, rounds);

  const Figures cached = Measure(db, settings, 1, rounds);
  const Figures queried = Measure(db, settings, 0, rounds);
  auto statement = [&](std::u16string_view where) {
    return zr::text::Utf16ToUtf8(
        zr::player::FillStatement(zr::player::SongStatements(order).WithCondition, {where, u""}));
  };
  const std::string shellInitial = statement(u"Lang=1 AND substr(PY,1,1)='Y' COLLATE NOCASE");
  const std::string shellSpelling = statement(u"PY like 'YSGQ%'");
  const std::string shellWords = statement(u"Lang=1 AND WordNum=5");
  const double shell[3] = {zr::bench::ShellMedianMs(venue.database, venue.password, shellInitial, rounds),
                           zr::bench::ShellMedianMs(venue.database, venue.password, shellSpelling, rounds),
                           zr::bench::ShellMedianMs(venue.database, venue.password, shellWords, rounds)};

  std::printf("%-26s %14s %14s %14s\n", "", "initial key", "eighth letter", "word count");
  std::printf("%-26s %14.2f %14.2f %14.2f\n", "row cache on", cached.initial, cached.spelling, cached.wordCount);
  std::printf("%-26s %14.2f %14.2f %14.2f\n", "row cache off", queried.initial, queried.spelling, queried.wordCount);
  std::printf("%-26s %14.2f %14.2f %14.2f\n", "sqlcipher shell (goal)", shell[0], shell[1], shell[2]);
  std::printf("rows on the page drawn (cached/queried): %zu/%zu %zu/%zu %zu/%zu\n", cached.rows[0], queried.rows[0],
              cached.rows[1], queried.rows[1], cached.rows[2], queried.rows[2]);
  std::printf("statements:\n  %s\n  %s\n  %s\n", shellInitial.c_str(), shellSpelling.c_str(), shellWords.c_str());
  return 0;
}
