// Times the library jobs on a venue of 100,000 AllSong rows: the master table page's list rebuilt,
// sorted by name and filtered by source number, into the list's model; a 100,000-record song
// library imported from a dBase file (every record replacing a row), and a ranking of its codes;
// a 100,000-record singer file imported; and the Song page's folder scan of 40,000 files. Beside each, the
// sqlcipher shell on the same file doing the same writes in one transaction (for the scan, find
// listing the folder plus the shell's inserts), and, while each job runs, the longest wait of a
// second program counting a song every 20 ms.
//
// Usage: bench_allsong [rows] [records] [files]   (default 100000, 100000 and 40000; the venue is
//        made in the temporary folder and removed). Figures are the medians of three runs, in
//        milliseconds.
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>
#include <vector>

#include "admin/app/setup_base.h"
#include "admin/content/all_song_import.h"
#include "admin/content/all_song_page.h"
#include "admin/controls/column_sort_list.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/dbf/dbf_file.h"
#include "admin/pages/song_folder_scan.h"
#include "shared/records/singer_table.h"
#include "shared/records/song_table.h"
#include "shared/records/transaction.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/bench_support/bench_timing.h"
#include "tests/shared/fixtures/concurrent_writes.h"

namespace fs = std::filesystem;

namespace {

// The page with the find dialog answered: a source-number filter.
class BenchPage : public zr::admin::CAllSongPage {
 public:
  using CAllSongPage::CAllSongPage;
  // Lets main call Activate on the page.
  void Init() { Activate(); }

 protected:
  // Answers the find dialog without showing it: it writes "S01" into the "edit1037" line edit when
  // that edit exists, then accepts and returns the dialog's result. This is why OnFindSongs in
  // main runs its source-number filter with no user input.
  int ExecDialog(QDialog& dialog) override {
    if (auto* code = dialog.findChild<QLineEdit*>("edit1037")) code->setText(QStringLiteral("S01"));
    dialog.accept();
    return dialog.result();
  }
};

// "S" followed by the number padded to six digits. For example, 42 becomes "S000042", and numbers
// past 999999 just grow longer within the 16-byte buffer.
std::string Code(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "S%06d", i);
  return code;
}

// Inserts count AllSong rows inside one transaction and stops at the first insert that fails,
// returning false before Commit. Row i gets Lang = i % 7 and SongID = (Lang+1)*100000 + i/7; for
// example, i = 9 gives Lang 2 and SongID 300001. SongIDs stay distinct while count is below
// 700,000, and singers repeat every 5,000 rows.
bool Fill(zr::CAdoConnection& db, int count) {
  zr::records::CTransaction transaction(db);
  zr::CAdoRecordset rs;
  rs.SetConnection(&db);
  for (int i = 0; i < count; ++i) {
    const int lang = i % 7;
    const std::string sql = "insert into AllSong (SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount) values ('" +
                            std::to_string((lang + 1) * 100000 + i / 7) + "','" + Code(i) + "','歌" +
                            std::to_string(i) + "','歌手" + std::to_string(i % 5000) + "'," + std::to_string(lang) +
                            ",1,0,2,'G',0)";
    if (rs.Open(zr::text::Utf8ToUtf16(sql)) != 1) return false;
  }
  return transaction.Commit();
}

// The library's LANGUAGE values, taken by i % 7 in the same cycle Fill uses for Lang.
const char* const kLanguages[] = {"国语", "粤语", "台语", "英语", "日语", "韩语", "其它"};

// The library: codes from `first_code` on.
bool WriteLibrary(const fs::path& file, int records, int first_code) {
  const std::vector<zr::DbfFieldDescriptor> fields = {
      {"CODE", 'C', 10, 0},    {"LANGUAGE", 'C', 8, 0}, {"NAME", 'C', 40, 0}, {"NUM", 'N', 3, 0},
      {"SINGER1", 'C', 20, 0}, {"SINGER2", 'C', 20, 0}, {"TYPE", 'C', 10, 0}, {"HC", 'C', 6, 0}};
  zr::CDbfFile dbf;
  if (dbf.Create(file, fields) != 1) return false;
  for (int i = 0; i < records; ++i) {
    dbf.BlankRecord();
    dbf.PutField(Code(first_code + i), "CODE");
    dbf.PutField(zr::text::Utf8ToGbk(kLanguages[i % 7]), "LANGUAGE");
    dbf.PutField(zr::text::Utf8ToGbk("新歌" + std::to_string(i)), "NAME");
    dbf.PutFieldInt(0, "NUM");
    dbf.PutField(zr::text::Utf8ToGbk("歌手" + std::to_string(i % 3000)), "SINGER1");
    dbf.PutField(zr::text::Utf8ToGbk("流行"), "TYPE");
    if (dbf.AppendRecord() != 1) return false;
  }
  return true;
}

// The ranking: a count for each library code.
bool WriteRanking(const fs::path& file, int records, int first_code) {
  const std::vector<zr::DbfFieldDescriptor> fields = {{"CODE", 'C', 10, 0}, {"KCX", 'N', 8, 0}};
  zr::CDbfFile dbf;
  if (dbf.Create(file, fields) != 1) return false;
  for (int i = 0; i < records; ++i) {
    dbf.BlankRecord();
    dbf.PutField(Code(first_code + i), "CODE");
    dbf.PutFieldInt(i, "KCX");
    if (dbf.AppendRecord() != 1) return false;
  }
  return true;
}

// PINYIN is left blank; SEX is "女" for even i and "男" for odd i, and the names do not repeat.
bool WriteSingers(const fs::path& file, int records) {
  const std::vector<zr::DbfFieldDescriptor> fields = {{"NAME", 'C', 30, 0}, {"SEX", 'C', 10, 0}, {"PINYIN", 'C', 20, 0}};
  zr::CDbfFile dbf;
  if (dbf.Create(file, fields) != 1) return false;
  for (int i = 0; i < records; ++i) {
    dbf.BlankRecord();
    dbf.PutField(zr::text::Utf8ToGbk("歌星" + std::to_string(i)), "NAME");
    dbf.PutField(zr::text::Utf8ToGbk(i % 2 ? "男" : "女"), "SEX");
    if (dbf.AppendRecord() != 1) return false;
  }
  return true;
}

// The SongID of AllSong row `i` as Fill numbers it.
std::string FilledSongId(int i) { return std::to_string((i % 7 + 1) * 100000 + i / 7); }

// A job timed over three rounds, each while a second program counts a song every 20 ms with the
// players' busy timeout: each round's time and that program's longest wait are printed, and the
// median time and the longest wait of all rounds returned.
struct JobFigures {
  // The median of the three rounds' job times.
  double ms = 0;
  // The highest of the three rounds' longest waits, not a median.
  int longest_wait_ms = 0;
  // Summed over the three rounds.
  int failed_writes = 0;
};

JobFigures TimeBesidePlayer(const fs::path& venue, const std::function<void()>& job, const std::function<void()>& before) {
  JobFigures figures;
  std::vector<double> times;
  for (int round = 1; round <= 3; ++round) {
    // `before` runs ahead of the writer's start and of the clock, so it is never part of the
    // measured time.
    if (before) before();
    // The writer updates Song row '000001', which main inserts before the first call to this
    // function. The writer is created before the clock starts and stopped only after the job, so
    // it is writing for the whole measured span.
    zr::fixtures::CConcurrentWriter player(venue, u"update Song set DBCount=DBCount+1 where SongID='000001'",
                                           zr::db::Connection::kBusyTimeoutMs);
    const auto began = std::chrono::steady_clock::now();
    job();
    times.push_back(zr::bench::Ms(std::chrono::steady_clock::now() - began));
    player.Stop();
    std::printf("  run %d: %8.1f ms, the player's longest wait %d ms (%d writes, %d failed)\n", round, times.back(),
                player.LongestMs(), player.Ran(), player.Failed());
    figures.longest_wait_ms = std::max(figures.longest_wait_ms, player.LongestMs());
    figures.failed_writes += player.Failed();
  }
  figures.ms = zr::bench::Median(times);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  zr::bench::PinToCurrentCpu();  // ours and the shell on one CPU
  // atoi gives 0 for text that is not a number, so "abc" falls back to the minimums: 2 rows, 1
  // record, 1 file.
  const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
  const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 100000;
  const int files = argc > 3 ? std::max(1, std::atoi(argv[3])) : 40000;
  // Without a platform named in the environment, Qt uses offscreen, so the page can be shown with
  // no display.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  // The process ID in the folder name keeps runs started at the same time apart.
  const fs::path venue = fs::temp_directory_path() / ("zr_allsong_bench_" + std::to_string(::getpid()));
  fs::remove_all(venue);
  fs::create_directories(venue);
  ::setenv("ZR_PROGRAM_FOLDER", (venue.string() + "/").c_str(), 1);
  const fs::path file = venue / "Tarvo.dat";
  const std::string password = zr::settings::DatabasePassword();
  if (!zr::records::CreateVenueDatabase(file, password, {})) {
    std::fputs("cannot make the venue database\n", stderr);
    return 1;
  }
  const fs::path library = venue / "library.dbf";
  // Every record replaces a row of the table (the Fill codes from 0), in every run.
  const int first_code = 0;
  if (!WriteLibrary(library, records, first_code)) {
    std::fputs("cannot write the library file\n", stderr);
    return 1;
  }
  const fs::path ranking = venue / "ranking.dbf";
  if (!WriteRanking(ranking, records, first_code)) {
    std::fputs("cannot write the ranking file\n", stderr);
    return 1;
  }
  const fs::path singers = venue / "singers.dbf";
  if (!WriteSingers(singers, records)) {
    std::fputs("cannot write the singer file\n", stderr);
    return 1;
  }
  // The song folder: a file for each of the first `files` rows of AllSong, and the counted song.
  const fs::path songs = venue / "Song";
  fs::create_directories(songs);
  // Makes empty .mpg files for at most `rows` rows, named as Fill numbers them, plus a .zrv file
  // for the counted song '000001'.
  for (int i = 0; i < std::min(files, rows); ++i) std::fclose(std::fopen((songs / (FilledSongId(i) + ".mpg")).c_str(), "w"));
  std::fclose(std::fopen((songs / "000001.zrv").c_str(), "w"));
  int status = 0;
  double refresh = 0;
  double import = 0;
  JobFigures library_job;
  JobFigures ranking_job;
  JobFigures singer_job;
  JobFigures scan_job;
  {
    zr::admin::CSetupBase sheet;
    if (!sheet.DatabaseOpened() || !Fill(sheet.Database(), rows)) {
      std::fputs("cannot fill the venue database\n", stderr);
      return 1;
    }
    BenchPage page(&sheet);
    page.resize(780, 560);
    page.show();
    page.Init();
    page.findChild<QComboBox*>("combo1133")->setCurrentIndex(2);  // "歌曲名称"
    page.OnFindSongs();                                             // the source-number filter
    std::printf("rows %d, shown with the filter %d\n", rows, page.List()->RowCount());
    std::puts("List rebuild (RefreshAllSongList), sorted by Name, SrcCode filter");
    // processEvents runs inside the timed function, so queued updates of the list are part of each
    // measured round.
    refresh = zr::bench::TimedMedian(3, [&] {
      page.RefreshAllSongList();
      QApplication::processEvents();
    });
    // A filter that shows no rows after the rebuild makes the exit status 1.
    if (page.List()->RowCount() == 0) status = 1;

    zr::CAdoConnection& db = sheet.Database();
    {
      zr::CAdoRecordset rs;
      rs.SetConnection(&db);
      // The counted song must exist before TimeBesidePlayer starts its writer; this insert's
      // result is not checked.
      rs.Open(u"insert into Song (SongID,Name,DBCount) values ('000001','点',0)");
    }
    std::printf("Library import of %d records (ImportSongLibrary), %d rows in the table\n", records, rows);
    library_job = TimeBesidePlayer(venue, [&] {
      const zr::admin::AllSongImportResult result = zr::admin::ImportSongLibrary(page.Rows(), library);
      // The count is checked in every round, so a short import in any round makes the exit status
      // 1.
      if (result.imported != records) status = 1;
    }, {});
    import = library_job.ms;

    std::printf("Ranking import of %d records (ImportRanking), every code with a row\n", records);
    ranking_job = TimeBesidePlayer(venue, [&] {
      const zr::admin::AllSongImportResult result = zr::admin::ImportRanking(page.Rows(), ranking);
      if (result.imported != records) status = 1;
    }, {});

    std::printf("Singer import of %d records (ImportSingers) into an empty table\n", records);
    // Runs before each round, so every round imports into an empty Singer table.
    const auto empty_singers = [&] {
      zr::CAdoRecordset rs;
      rs.SetConnection(&db);
      rs.Open(u"delete from Singer");
    };
    singer_job = TimeBesidePlayer(venue, [&] {
      const auto result = zr::records::ImportSingers(db, singers);
      if (!result || result->imported != records) status = 1;
    }, empty_singers);

    std::printf("Folder scan of %d files (ScanSongFolders) into a table of one song\n", files);
    // Keeps only the counted song, so every round's scan has to add all the files again.
    const auto one_song = [&] {
      zr::CAdoRecordset rs;
      rs.SetConnection(&db);
      rs.Open(u"delete from Song where SongID<>'000001'");
    };
    scan_job = TimeBesidePlayer(venue, [&] {
      const zr::admin::SongFolderScanResult result = zr::admin::ScanSongFolders(db, zr::records::VenueSongFolders(db));
      // Fails unless the result was stored and exactly `files` songs were added.
      if (!result.stored || result.added != files) status = 1;
    }, one_song);
    sheet.Database().Close();
  }

  // The shell on the same file.
  const std::string list_sql = "select * from AllSong order by Name;\n";
  std::string import_sql;
  {
    std::ostringstream out;
    // The script opens with one max(SongID) look-up for each of the seven leading digits. Then,
    // inside one transaction, each record gets a look-up, a delete and an insert by SrcCode. The
    // new SongID is (i%7+1)*100000 + 60000 + i/7; for example, i = 0 gives 160000.
    for (int lang = 1; lang <= 7; ++lang) {
      out << "select max(SongID) from AllSong where substr(SongID,1,1)='" << lang << "';\n";
    }
    out << "begin;\n";
    for (int i = 0; i < records; ++i) {
      const std::string code = Code(first_code + i);
      out << "select * from AllSong where SrcCode='" << code << "';\n"
          << "delete from AllSong where SrcCode='" << code << "';\n"
          << "insert into AllSong (SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY) values ('"
          << (i % 7 + 1) * 100000 + 60000 + i / 7 << "','" << code << "','新歌" << i << "','歌手" << i % 3000 << "',"
          << i % 7 << ",1,0,4,'XG');\n";
    }
    out << "commit;\n";
    import_sql = out.str();
  }
  // The whole shell process is timed, its start-up and key derivation included.
  const auto shell = [&](const std::string& script) {
    if (!zr::bench::RunInShell(file, password, script).ok) std::fputs("sqlcipher failed\n", stderr);
  };
  std::puts("sqlcipher: select * from AllSong order by Name");
  const double shell_list = zr::bench::TimedMedian(3, [&] { shell(list_sql); });
  std::printf("sqlcipher: the look-ups, deletes and inserts of %d records in one transaction\n", records);
  const double shell_import = zr::bench::TimedMedian(3, [&] { shell(import_sql); });

  std::string ranking_sql = "begin;\n";
  for (int i = 0; i < records; ++i) {
    // Updates only the first row by rowid that carries the code, even if several rows share it.
    ranking_sql += "update AllSong set DBCount=" + std::to_string(i) +
                   " where rowid=(select rowid from AllSong where SrcCode='" + Code(first_code + i) +
                   "' order by rowid limit 1);\n";
  }
  ranking_sql += "commit;\n";
  std::printf("sqlcipher: the %d ranking updates in one transaction\n", records);
  const double shell_ranking = zr::bench::TimedMedian(3, [&] { shell(ranking_sql); });

  std::string singer_sql = "select Name from Singer;\nbegin;\n";
  for (int i = 0; i < records; ++i) {
    // Type alternates with i's parity: 1 for even i, 0 for odd i.
    singer_sql += "insert into Singer (Name,PY,Type,SongCount) values ('歌星" + std::to_string(i) + "','GX'," +
                  std::to_string(i % 2 ? 0 : 1) + ",0);\n";
  }
  singer_sql += "commit;\n";
  std::printf("sqlcipher: the %d singer inserts in one transaction into an empty table\n", records);
  // The delete is passed to TimedMedian as a function separate from the timed script, matching
  // empty_singers in the program's rounds.
  const double shell_singers =
      zr::bench::TimedMedian(3, [&] { shell(singer_sql); }, [&] { shell("delete from Singer;\n"); });

  std::string scan_sql = "select SongID,FileName from Song;\nbegin;\n";
  for (int i = 0; i < std::min(files, rows); ++i) {
    const std::string id = FilledSongId(i);
    // Copies each AllSong row into Song with the file name the folder scan would give it, e.g.
    // "100000.mpg" for row 0.
    scan_sql += "insert into Song (SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount,FileName) select "
                "SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount,'" + id + ".mpg' from AllSong where SongID='" +
                id + "';\n";
  }
  scan_sql += "commit;\n";
  // find's listing is thrown away; only its exit status is checked, and the call's time is counted
  // with the shell's.
  const std::string find = "find '" + songs.string() + "' -type f > /dev/null";
  std::printf("find over the song folder, then sqlcipher: the look-ups and inserts of %d files in one transaction\n",
              files);
  const double shell_scan = zr::bench::TimedMedian(
      3,
      [&] {
        if (std::system(find.c_str()) != 0) std::fputs("find failed\n", stderr);
        shell(scan_sql);
      },
      [&] { shell("delete from Song where SongID<>'000001';\n"); });

  // Each ratio is the program's time divided by the shell's, so a value at or below the printed
  // goal meets it.
  std::printf("list rebuild %8.1f ms   shell %8.1f ms   ratio %.2f (goal 4)\n", refresh, shell_list, refresh / shell_list);
  std::printf("library      %8.1f ms   shell %8.1f ms   ratio %.2f (goal 3)   player's longest wait %d ms, %d failed\n",
              import, shell_import, import / shell_import, library_job.longest_wait_ms, library_job.failed_writes);
  std::printf("ranking      %8.1f ms   shell %8.1f ms   ratio %.2f          player's longest wait %d ms, %d failed\n",
              ranking_job.ms, shell_ranking, ranking_job.ms / shell_ranking, ranking_job.longest_wait_ms,
              ranking_job.failed_writes);
  std::printf("singers      %8.1f ms   shell %8.1f ms   ratio %.2f (goal 3)   player's longest wait %d ms, %d failed\n",
              singer_job.ms, shell_singers, singer_job.ms / shell_singers, singer_job.longest_wait_ms,
              singer_job.failed_writes);
  std::printf("folder scan  %8.1f ms   find+shell %8.1f ms   ratio %.2f (goal 2)   player's longest wait %d ms, %d failed\n",
              scan_job.ms, shell_scan, scan_job.ms / shell_scan, scan_job.longest_wait_ms, scan_job.failed_writes);
  fs::remove_all(venue);
  // Nonzero only from the count and row checks above; messages from the shell or find leave it at
  // 0.
  return status;
}
