// Times the master song table page on a venue of 100,000 AllSong rows: the list rebuilt, sorted
// by name and filtered by source number, into the list's model; and a 20,000-record song library
// imported from a dBase file (half its codes already in the table). Beside each, the sqlcipher
// shell on the same file: the same select, and the same look-ups and inserts in one transaction.
//
// Usage: bench_allsong [rows] [records]   (default 100000 and 20000; the venue is made in the
//        temporary folder and removed). Figures are the medians of three runs, in milliseconds.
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
#include "shared/records/transaction.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;

namespace {

// The page with the find dialog answered: a source-number filter.
class BenchPage : public zr::admin::CAllSongPage {
 public:
  using CAllSongPage::CAllSongPage;
  void Init() { Activate(); }

 protected:
  int ExecDialog(QDialog& dialog) override {
    if (auto* code = dialog.findChild<QLineEdit*>("edit1037")) code->setText(QStringLiteral("S01"));
    dialog.accept();
    return dialog.result();
  }
};

std::string Code(int i) {
  char code[16];
  std::snprintf(code, sizeof code, "S%06d", i);
  return code;
}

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

const char* const kLanguages[] = {"国语", "粤语", "台语", "英语", "日语", "韩语", "其它"};

// The library: codes from rows / 2 on, so the first half replaces rows and the rest are new.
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

}  // namespace

int main(int argc, char** argv) {
  zr::bench::PinToCurrentCpu();  // ours and the shell on one CPU
  const int rows = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100000;
  const int records = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20000;
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);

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
  const int first_code = rows / 2;
  if (!WriteLibrary(library, records, first_code)) {
    std::fputs("cannot write the library file\n", stderr);
    return 1;
  }
  int status = 0;
  double refresh = 0;
  double import = 0;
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
    refresh = zr::bench::TimedMedian(3, [&] {
      page.RefreshAllSongList();
      QApplication::processEvents();
    });
    if (page.List()->RowCount() == 0) status = 1;

    std::printf("Library import of %d records (ImportSongLibrary), %d rows in the table\n", records, rows);
    import = zr::bench::TimedMedian(3, [&] {
      const zr::admin::AllSongImportResult result = zr::admin::ImportSongLibrary(page.Rows(), library);
      if (result.imported != records) status = 1;
    });
    sheet.Database().Close();
  }

  // The shell on the same file.
  const std::string list_sql = "select * from AllSong order by Name;\n";
  std::string import_sql;
  {
    std::ostringstream out;
    for (int lang = 1; lang <= 7; ++lang) {
      out << "select max(SongID) from AllSong where substr(SongID,1,1)='" << lang << "';\n";
    }
    out << "begin;\n";
    for (int i = 0; i < records; ++i) {
      const std::string code = Code(first_code + i);
      out << "select * from AllSong where SrcCode='" << code << "';\n"
          << "delete from AllSong where SrcCode='" << code << "';\n"
          << "insert into AllSong (SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY) values ('"
          << (i % 7 + 1) * 100000 + 50000 + i / 7 << "','" << code << "','新歌" << i << "','歌手" << i % 3000 << "',"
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

  std::printf("list rebuild %8.1f ms   shell %8.1f ms   ratio %.2f (goal 4)\n", refresh, shell_list, refresh / shell_list);
  std::printf("import       %8.1f ms   shell %8.1f ms   ratio %.2f (goal 8)\n", import, shell_import,
              import / shell_import);
  fs::remove_all(venue);
  return status;
}
