// The Singer page's list fill and a recount of every singer, on a venue of 100,000 songs and
// 10,000 singers, beside the sqlcipher shell doing the same reads and updates on the same file.
//   bench_singer_page [songs] [singers]   (the venue is made in the temporary folder and removed)
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "admin/app/setup_base.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/singer_page.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/singer_table.h"
#include "shared/records/transaction.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;

namespace {

// Init gives main a public way to run Activate once before FillList is timed.
class BenchSingerPage : public zr::admin::CSingerPage {
 public:
  using CSingerPage::CSingerPage;
  void Init() { Activate(); }
};

std::string Name(int i) { return "歌手" + std::to_string(i); }

// Adds the singers first, then the songs, all in one transaction, and stops with false at the
// first failed insert. Song i is sung by singer i % singers. Every tenth song adds a second name,
// (i / 10) % singers. With 10,000 singers, song 20 is "歌手20/歌手2", and song 0 names singer 0 twice.
bool Fill(zr::CAdoConnection& db, int songs, int singers) {
  zr::records::CTransaction transaction(db);
  zr::CAdoRecordset rs;
  rs.SetConnection(&db);
  for (int i = 0; i < singers; ++i) {
    // Every singer starts with SongCount 0, so any count seen later comes from the recount.
    const std::string sql = "insert into Singer (Name,PY,Type,SongCount) values ('" + Name(i) + "','GS',0,0)";
    if (rs.Open(zr::text::Utf8ToUtf16(sql)) != 1) return false;
  }
  for (int i = 0; i < songs; ++i) {
    // Every tenth song is a duet: "A/B".
    std::string singer = Name(i % singers);
    if (i % 10 == 0) singer += "/" + Name((i / 10) % singers);
    const std::string sql = "insert into Song (SongID,Name,Singer) values ('" + std::to_string(100000 + i) + "','歌" +
                            std::to_string(i) + "','" + singer + "')";
    if (rs.Open(zr::text::Utf8ToUtf16(sql)) != 1) return false;
  }
  return transaction.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  zr::bench::PinToCurrentCpu();  // ours and the shell on one CPU
  const int songs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  // Both counts are clamped to at least 1 because Fill takes i % singers, and a zero would divide
  // by zero.
  const int singers = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const fs::path venue = fs::temp_directory_path() / ("zr_singer_bench_" + std::to_string(::getpid()));
  fs::remove_all(venue);
  fs::create_directories(venue);
  ::setenv("ZR_PROGRAM_FOLDER", (venue.string() + "/").c_str(), 1);
  const fs::path file = venue / "Tarvo.dat";
  const std::string password = zr::settings::DatabasePassword();
  if (!zr::records::CreateVenueDatabase(file, password, {})) {
    std::fputs("cannot make the venue database\n", stderr);
    return 1;
  }
  int status = 0;
  {
    zr::admin::CSetupBase sheet;
    if (!sheet.DatabaseOpened() || !Fill(sheet.Database(), songs, singers)) {
      std::fputs("cannot fill the venue database\n", stderr);
      return 1;
    }
    // The page is built on the sheet, whose open database Fill has just filled. Init activates it
    // before the timed fills.
    BenchSingerPage page(&sheet);
    page.Init();
    std::printf("songs %d, singers %d\n", songs, singers);

    std::puts("Singer list fill (CSingerPage::FillList)");
    // The list is left as the third fill built it, and the recount rows below are read from it.
    const double fill = zr::bench::TimedMedian(3, [&] { page.FillList(); });
    std::vector<zr::records::SingerRow> rows;
    // Each row pairs the list's row data with the text of column 1, in that order, to make the
    // SingerRow the recount takes.
    for (int row = 0; row < page.List()->RowCount(); ++row) {
      rows.push_back({page.List()->GetRowData(row), page.List()->CellText(row, 1)});
    }
    std::puts("Recount of every listed singer (RecountSingerSongs)");
    std::size_t counted = 0;
    const double recount = zr::bench::TimedMedian(3, [&] {
      const auto counts = zr::records::RecountSingerSongs(sheet.Database(), rows);
      // A null result counts as zero singers, so a failed recount shows up as a mismatch against
      // the listed rows.
      counted = counts ? counts->size() : 0;
    });
    if (counted != rows.size()) status = 1;

    // The shell on the same file: the reads and the updates the page does.
    const std::string list_sql = "select * from Singer;\n";
    // The shell script reads every song's Singer column, then writes one update per listed singer
    // inside one transaction. The fixed value 1 means the shell only reads and writes and computes
    // no count.
    std::string recount_sql = "select Singer from Song;\nbegin;\n";
    for (const auto& row : rows) {
      recount_sql += "update Singer set SongCount=1 where SingerID=" + std::to_string(row.SingerID) + ";\n";
    }
    recount_sql += "commit;\n";
    // The whole shell process is timed, its start-up and key derivation included.
    const auto shell = [&](const std::string& script) {
      if (!zr::bench::RunInShell(file, password, script).ok) std::fputs("sqlcipher failed\n", stderr);
    };
    std::puts("sqlcipher: select * from Singer");
    const double shell_list = zr::bench::TimedMedian(3, [&] { shell(list_sql); });
    std::puts("sqlcipher: select Singer from Song, then the updates in one transaction");
    const double shell_recount = zr::bench::TimedMedian(3, [&] { shell(recount_sql); });

    // A ratio above 1 means the page is slower than the shell. For example, a 300 ms fill against
    // 100 ms for the shell prints 3.00.
    std::printf("list fill   %8.1f ms   shell %8.1f ms   ratio %.2f\n", fill, shell_list, fill / shell_list);
    std::printf("recount     %8.1f ms   shell %8.1f ms   ratio %.2f\n", recount, shell_recount, recount / shell_recount);
  }
  fs::remove_all(venue);
  return status;
}
