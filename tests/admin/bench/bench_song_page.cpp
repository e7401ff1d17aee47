// The Song page's list rebuild over 100,000 songs (sorted by "语种+字数+字母", with a name filter)
// and the import of a 10,000-record song-list file, beside the sqlcipher shell doing the same
// query and the same inserts on the same file.
//   bench_song_page [songs] [imported]   (the venue is made in the temporary folder and removed)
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
#include <functional>
#include <string>
#include <vector>

#include "admin/app/setup_base.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/song_page.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/song_list_file.h"
#include "shared/records/transaction.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The page with the find dialog answered: a title filter.
class BenchSongPage : public zr::admin::CSongPage {
 public:
  using CSongPage::CSongPage;
  // Init gives main a public way to call Activate once the page is shown.
  void Init() { Activate(); }

 protected:
  // Replaces the modal find dialog: it puts the title filter into the name field "edit1030", when
  // present, and accepts at once, so OnFindSongs runs with no user. Without the field, the dialog
  // is still accepted, with no filter.
  int ExecDialog(QDialog& dialog) override {
    if (auto* name = dialog.findChild<QLineEdit*>("edit1030")) name->setText(QStringLiteral("歌1"));
    dialog.accept();
    return dialog.result();
  }
  // Opens no help window while the bench runs.
  void ShowHelp() override {}
};

// Runs `run` three times, calling `before` first each time outside the timed span. It prints the
// three sorted times and returns the middle one.
double Median3(const std::function<void()>& run, const std::function<void()>& before = {}) {
  std::vector<double> ms;
  for (int i = 0; i < 3; ++i) {
    if (before) before();
    const auto start = Clock::now();
    run();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("      runs %.1f / %.1f / %.1f ms\n", ms[0], ms[1], ms[2]);
  return ms[1];
}

// Builds one values tuple. The same text feeds both the app's inserts and the shell script, so
// both sides store identical rows. For i = 12 and first_id 100000:
// ('100012','歌12','歌手12',5,1,4,'G12',12).
std::string SongValues(int i, int first_id) {
  return "('" + std::to_string(first_id + i) + "','歌" + std::to_string(i) + "','歌手" + std::to_string(i % 5000) + "'," +
         std::to_string(i % 7) + "," + std::to_string(1 + i % 6) + "," + std::to_string(1 + i % 9) + ",'G" +
         std::to_string(i % 1000) + "'," + std::to_string(i % 300) + ")";
}

// Inserts `count` songs numbered from first_id in one transaction, and returns false at the first
// failed insert before Commit.
bool Fill(zr::CAdoConnection& db, int count, int first_id) {
  zr::records::CTransaction transaction(db);
  zr::CAdoRecordset rs;
  rs.SetConnection(&db);
  for (int i = 0; i < count; ++i) {
    const std::string sql = "insert into Song (SongID,Name,Singer,Lang,Type,WordNum,PY,DBCount) values " + SongValues(i, first_id);
    if (rs.Open(zr::text::Utf8ToUtf16(sql)) != 1) return false;
  }
  return transaction.Commit();
}

// Runs one statement and reports whether Open returned 1.
bool Run(zr::CAdoConnection& db, const std::u16string& sql) {
  zr::CAdoRecordset rs;
  rs.SetConnection(&db);
  return rs.Open(sql) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Non-numeric or zero arguments become 1, so there is always at least one song and one imported
  // record.
  const int songs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
  const int imported = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10000;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

  const fs::path venue = fs::temp_directory_path() / ("zr_song_bench_" + std::to_string(::getpid()));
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
    if (!sheet.DatabaseOpened() || !Fill(sheet.Database(), songs, 100000)) {
      std::fputs("cannot fill the venue database\n", stderr);
      return 1;
    }
    BenchSongPage page(&sheet);
    // The page is sized and shown before Init, so the list is built and drawn at this size.
    page.resize(780, 560);
    page.show();
    page.Init();
    page.findChild<QComboBox*>("combo1132")->setCurrentIndex(11);  // "语种+字数+字母"
    // Runs the find through the ExecDialog override, leaving the list filtered and sorted before
    // the rebuild is timed.
    page.OnFindSongs();                                             // the title filter
    std::printf("songs %d, shown with the filter %d\n", songs, page.List()->RowCount());

    std::puts("Song list rebuild (RefreshSongList), sorted by Lang,WordNum,PY, title filter");
    // processEvents is inside the timed span, so drawing the rebuilt list is counted too.
    const double refresh = Median3([&] {
      page.RefreshSongList();
      QApplication::processEvents();
    });
    if (page.List()->RowCount() == 0) status = 1;

    // A song-list file of `imported` self-added songs, written by the export.
    if (!Fill(sheet.Database(), imported, 900000)) return 1;
    const fs::path list = venue / "songs.zrs";
    // The export must write exactly the `imported` rows just added, or the bench stops.
    if (zr::records::ExportSelfAddedSongs(sheet.Database(), list).written != imported) return 1;
    const auto clear = [&] { Run(sheet.Database(), u"delete from Song where substr(SongID,1,1)='9'"); };
    std::printf("Import of a %d-record song-list file (ImportSongList)\n", imported);
    int stored = 0;
    // Clearing before each run means every import starts without the exported rows, so all three
    // runs insert the same records.
    const double import = Median3([&] { stored = zr::records::ImportSongList(sheet.Database(), list).imported; }, clear);
    if (stored != imported) status = 1;
    // After the last run, the imported rows are removed again, so the shell works on the main
    // songs alone.
    clear();

    // The shell on the same file: the list query, and the same inserts in one transaction.
    const fs::path list_sql = venue / "list.sql";
    const fs::path insert_sql = venue / "insert.sql";
    std::ofstream(list_sql) << "PRAGMA key='" << password << "';\nselect * from Song order by Lang,WordNum,PY;\n";
    {
      std::ofstream out(insert_sql);
      out << "PRAGMA key='" << password << "';\nbegin;\n";
      for (int i = 0; i < imported; ++i) {
        out << "insert into Song (SongID,Name,Singer,Lang,Type,WordNum,PY,DBCount) values " << SongValues(i, 900000) << ";\n";
      }
      out << "commit;\n";
    }
    const auto shell = [&](const fs::path& script) {
      // The whole shell process is timed, start-up included, and its output is discarded.
      const std::string command = "sqlcipher '" + file.string() + "' < '" + script.string() + "' > /dev/null";
      if (std::system(command.c_str()) != 0) std::fputs("sqlcipher failed\n", stderr);
    };
    // The sheet's connection is closed, so only the shell has the file open during its runs.
    sheet.Database().Close();
    std::puts("sqlcipher: select * from Song order by Lang,WordNum,PY");
    const double shell_list = Median3([&] { shell(list_sql); });
    const fs::path clear_sql = venue / "clear.sql";
    std::ofstream(clear_sql) << "PRAGMA key='" << password << "';\ndelete from Song where substr(SongID,1,1)='9';\n";
    std::printf("sqlcipher: the %d inserts in one transaction\n", imported);
    // The clear script runs untimed before each insert run, so the 900000-based ids are free each
    // time.
    const double shell_insert = Median3([&] { shell(insert_sql); }, [&] { shell(clear_sql); });

    std::printf("list rebuild %8.1f ms   shell %8.1f ms   ratio %.2f\n", refresh, shell_list, refresh / shell_list);
    std::printf("import       %8.1f ms   shell %8.1f ms   ratio %.2f\n", import, shell_insert, import / shell_insert);
  }
  fs::remove_all(venue);
  return status;
}
