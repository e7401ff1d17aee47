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
#include "shared/db/sql_text.h"
#include "shared/records/setup_table.h"
#include "shared/settings/venue_settings.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

class NoOwner : public zr::player::ISongSelectOwner {
 public:
  void SaveQueueFile() override {}
};

struct Figures {
  double openList = 0;
  double pageTurn = 0;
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
  return f;
}

// The statement's run time as the sqlcipher shell reports it (".timer on"), output discarded,
// after a first statement that pays the key derivation.
double ShellMs(const std::filesystem::path& database, const std::string& password, const std::string& statement,
               int rounds) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const std::string script = "/tmp/bench_select_page_" + std::to_string(::getpid()) + ".sql";
    {
      FILE* f = std::fopen(script.c_str(), "w");
      if (!f) return -1;
      std::fprintf(f, "PRAGMA key = %s;\nselect count(*) from sqlite_master;\n.output /dev/null\n.timer on\n%s;\n",
                   zr::SqlQuote(password).c_str(), statement.c_str());
      std::fclose(f);
    }
    const std::string command = "sqlcipher '" + database.string() + "' < " + script + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
      double real = 0;
      if (std::sscanf(line, "Run Time: real %lf", &real) == 1) times.push_back(real * 1000);
    }
    ::pclose(pipe);
    std::filesystem::remove(script);
  }
  return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: bench_select_page VENUE [rounds]\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  zr::widgets::InstallFontSubstitutions();
  const std::filesystem::path venue = std::filesystem::absolute(argv[1]);
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
  ::setenv("ZR_PROGRAM_FOLDER", (venue.string() + "/").c_str(), 1);

  const std::filesystem::path database = venue / "Tarvo.dat";
  const std::string password = zr::settings::CVenueSettings(venue / "ZR.ini").DatabasePassword();
  zr::CAdoConnection db;
  if (db.OpenAccess(database.u16string(), password) != 1) {
    std::cerr << "bench_select_page: cannot open " << database << "\n";
    return 1;
  }
  const zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(db);
  const zr::records::OtherSettings& other = settings.Other;
  std::printf("venue %s, song order %d, %d rounds (medians, ms)\n", venue.string().c_str(), other.SongOrder, rounds);

  const Figures cached = Measure(db, settings, 1, rounds);
  const Figures queried = Measure(db, settings, 0, rounds);
  const std::string statement = zr::text::Utf16ToUtf8(
      zr::player::FillStatement(zr::player::SongStatements(other.SongOrder).WithCondition, {u"Lang=1 ", u""}));
  const double shell = ShellMs(database, password, statement, rounds);

  std::printf("%-34s %10s %10s\n", "", "open list", "page turn");
  std::printf("%-34s %10.2f %10.2f\n", "row cache on  (goal < 50)", cached.openList, cached.pageTurn);
  std::printf("%-34s %10.2f %10.2f\n", "row cache off (goal < 2x shell)", queried.openList, queried.pageTurn);
  std::printf("%-34s %10.2f\n", "sqlcipher shell, same statement", shell);
  std::printf("rows on the last page drawn: %zu cached, %zu queried\nstatement: %s\n", cached.rows, queried.rows,
              statement.c_str());
  return 0;
}
