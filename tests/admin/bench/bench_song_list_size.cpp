// The song-table pages at a venue's size, beside the sqlcipher shell on the same file:
//   - the sheet opened on its Song page (the list of every song shown and drawn) and the master
//     table page opened, against the shell's "select * from Song" / "from AllSong" (key included);
//   - the memory of the process with the sheet open (resident now, and its peak);
//   - a header click on the title column, and a change of the sort list to "歌曲名称".
//   bench_song_list_size BIG_VENUE [SMALL_VENUE]
// Venues come from make-demo-venue --songs N (1,000,000 and 100,000); the clicks and the sort
// change run on SMALL_VENUE (BIG_VENUE when not given). A master table left empty is filled
// once from table Song. Every figure is three runs, sorted, and their median.
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "admin/app/setup_base.h"
#include "admin/content/all_song_page.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/song_page.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

class MasterPage : public admin::CAllSongPage {
 public:
  using CAllSongPage::CAllSongPage;
  void Init() { Activate(); }
};

// A /proc/self/status figure in MB ("VmRSS", "VmHWM").
double StatusMb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key) + 1) / 1024.0;
  }
  return -1;
}

long Count(CAdoConnection& db, const char16_t* sql) {
  CAdoRecordset rs;
  rs.SetConnection(&db);
  std::int32_t n = -1;
  if (rs.Open(sql) == 1 && !rs.IsEOF()) rs.GetLong(u"n", n);
  return n;
}

bool FillMaster(const bench::BenchVenue& venue, CAdoConnection& db) {
  if (Count(db, u"select count(*) as n from AllSong") > 0) return true;
  std::printf("filling AllSong of %s from Song\n", venue.folder.c_str());
  CAdoRecordset rs;
  rs.SetConnection(&db);
  return rs.Open(u"insert into AllSong (SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount) "
                 u"select SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount from Song") == 1;
}

// The sheet as ZRSetup opens it, maximised, with its Song page listed and drawn.
std::unique_ptr<admin::CSetupBase> OpenSheet() {
  std::unique_ptr<admin::CSetupBase> sheet = admin::StartSetup();
  if (!sheet) return nullptr;
  sheet->showMaximized();
  QApplication::processEvents();
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: bench_song_list_size BIG_VENUE [SMALL_VENUE]\n", stderr);
    return 2;
  }
  bench::PinToCurrentCpu();
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const fs::path big = argv[1];
  const fs::path small = argc > 2 ? fs::path(argv[2]) : big;
  int status = 0;

  bench::BenchVenue big_venue;
  long songs = 0;
  {
    CAdoConnection db;
    big_venue = bench::OpenBenchVenue("bench_song_list_size", big, db);
    if (!FillMaster(big_venue, db)) return 1;
    songs = Count(db, u"select count(*) as n from Song");
  }
  std::printf("%ld songs in %s; resident before the sheet %.1f MB\n", songs, big.c_str(), StatusMb("VmRSS"));

  std::puts("sheet open, Song page listed and drawn");
  double resident = 0;
  const double open = bench::TimedMedian(3, [&] {
    std::unique_ptr<admin::CSetupBase> sheet = OpenSheet();
    auto* page = sheet ? qobject_cast<admin::CSongPage*>(sheet->Tabs()->widget(0)) : nullptr;
    if (!page || page->List()->RowCount() != songs) status = 1;
    resident = StatusMb("VmRSS");
  });
  std::printf("      resident with the sheet open %.1f MB, peak %.1f MB\n", resident, StatusMb("VmHWM"));
  std::puts("sqlcipher: select * from Song");
  const double shell_open = bench::TimedMedian(3, [&] {
    if (!bench::RunInShell(big_venue.database, big_venue.password, "select * from Song", bench::KeyDerivation::Timed).ok)
      status = 1;
  });

  std::puts("master table page open, listed and drawn");
  double master_resident = 0;
  const double master = bench::TimedMedian(3, [&] {
    std::unique_ptr<admin::CSetupBase> sheet = admin::StartSetup();
    if (!sheet) {
      status = 1;
      return;
    }
    MasterPage page(sheet.get());
    page.resize(1280, 960);
    page.show();
    page.Init();
    QApplication::processEvents();
    if (page.List()->RowCount() != songs) status = 1;
    master_resident = StatusMb("VmRSS");
  });
  std::printf("      resident with the page open %.1f MB, peak %.1f MB\n", master_resident, StatusMb("VmHWM"));
  std::puts("sqlcipher: select * from AllSong");
  const double shell_master = bench::TimedMedian(3, [&] {
    if (!bench::RunInShell(big_venue.database, big_venue.password, "select * from AllSong", bench::KeyDerivation::Timed).ok)
      status = 1;
  });

  // The clicks on the smaller venue.
  double click = 0;
  double sort_change = 0;
  double shell_sort = 0;
  long small_songs = 0;
  {
    CAdoConnection db;
    const bench::BenchVenue small_venue = bench::OpenBenchVenue("bench_song_list_size", small, db);
    small_songs = Count(db, u"select count(*) as n from Song");
    db.Close();
    std::unique_ptr<admin::CSetupBase> sheet = OpenSheet();
    auto* page = sheet ? qobject_cast<admin::CSongPage*>(sheet->Tabs()->widget(0)) : nullptr;
    if (!page) return 1;
    admin::CColumnSortList* list = page->List();
    std::printf("header click on the title column, %ld songs\n", small_songs);
    click = bench::TimedMedian(3, [&] {
      emit list->SortHeader()->sectionClicked(2);
      QApplication::processEvents();
    });
    std::printf("sort list to \"歌曲名称\", %ld songs\n", small_songs);
    auto* sort = page->findChild<QComboBox*>(QStringLiteral("combo1132"));
    sort_change = bench::TimedMedian(
        3,
        [&] {
          sort->setCurrentIndex(2);
          QApplication::processEvents();
        },
        [&] {
          sort->blockSignals(true);
          sort->setCurrentIndex(0);
          sort->blockSignals(false);
        });
    if (list->RowCount() != small_songs) status = 1;
    std::puts("sqlcipher: select * from Song order by Name (its own collation: the shell has no pinyin order)");
    shell_sort = bench::TimedMedian(3, [&] {
      if (!bench::RunInShell(small_venue.database, small_venue.password, "select * from Song order by Name",
                             bench::KeyDerivation::Timed)
               .ok)
        status = 1;
    });
  }

  std::printf("\n%ld songs:\n", songs);
  std::printf("  sheet open        %9.1f ms   shell select %9.1f ms   ratio %.2f (goal 3)\n", open, shell_open,
              open / shell_open);
  std::printf("  master page open  %9.1f ms   shell select %9.1f ms   ratio %.2f (goal 3)\n", master, shell_master,
              master / shell_master);
  std::printf("  memory            %9.1f MB resident with the sheet open, peak %.1f MB (goal 250)\n", resident,
              StatusMb("VmHWM"));
  std::printf("%ld songs:\n", small_songs);
  std::printf("  header click      %9.1f ms (goal 1000)\n", click);
  std::printf("  sort list change  %9.1f ms   shell order by %9.1f ms   ratio %.2f\n", sort_change, shell_sort,
              sort_change / shell_sort);
  return status;
}
