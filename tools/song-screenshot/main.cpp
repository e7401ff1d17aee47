// song-screenshot OUT.png MEDIA_FILE [HOLD_MS] [--master] [--maximized]: opens the administration
// sheet on the venue of ZR_PROGRAM_FOLDER, adds MEDIA_FILE as a self-added song when no row names
// it, selects that song on the Song page with automatic play ticked, and once pictures are playing
// saves the sheet (QWidget::grab) as OUT.png. It then keeps playing for HOLD_MS (default 3000) so
// that a screen capture from outside (xwd -id, import -window root) sees the page too. For looking
// at the page under Xvfb in a locale.
//   --master     the master table page instead (the sheet with its content pages), playing the
//                song whose number is MEDIA_FILE's name, else the first row
//   --maximized  the sheet maximised; with no window manager to do it, sized to the screen
// It prints the sheet's window id and how many native windows its widgets have.
#include <QApplication>
#include <QCheckBox>
#include <QScreen>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "admin/app/setup_base.h"
#include "admin/content/all_song_page.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/song_page.h"
#include "platform/system/text_codec.h"
#include "platform/widgets/video_widget.h"
#include "platform/widgets/window_program.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/song_table.h"

using namespace zr::admin;

namespace {

void Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
}

// The number of the song whose FileName is `file`, added as a self-added song when there is none.
std::u16string SongFor(zr::CAdoConnection& db, const std::u16string& file) {
  zr::CAdoRecordset rs;
  rs.SetConnection(&db);
  std::u16string id;
  if (rs.Open(u"select SongID from Song where FileName=" + zr::SqlQuote(file)) == 1 && !rs.IsEOF() &&
      rs.GetText(u"SongID", id) == 1)
    return id;
  const std::optional<int> next = zr::records::NextSelfAddedSongId(db);
  if (!next || rs.Open(u"select * from Song where 0") != 1) return {};
  zr::records::SongRow song;
  song.SongID = zr::text::Utf8ToUtf16(std::to_string(*next));
  song.Name = u"预览歌曲";
  song.Singer = u"王菲";
  song.Type = 1;
  song.WordNum = 4;
  song.PY = u"YLGQ";
  song.FileName = file;
  return zr::records::AddSongRow(rs, song) ? song.SongID : std::u16string();
}

}  // namespace

// Closes the windows the sheet opened over itself (the Song page's help dialog).
void CloseOthers(const QWidget& sheet) {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != &sheet && top->isVisible()) top->close();
  }
}

// Maximised, or sized to the screen where no window manager maximises it.
void Maximize(QWidget& sheet) {
  sheet.showMaximized();
  Wait(300);
  if (!sheet.isMaximized() || sheet.size() != sheet.screen()->availableGeometry().size()) {
    sheet.setGeometry(sheet.screen()->availableGeometry());
  }
}

int NativeWindows(QWidget& top) {
  int count = 0;
  for (QWidget* widget : top.findChildren<QWidget*>()) count += widget->internalWinId() != 0 ? 1 : 0;
  return count;
}

// The master table page playing the song numbered as `file` is named, else its first row.
int ShowMaster(CSetupBase& sheet, const QString& out, const std::string& file, int hold) {
  CAllSongPage* page = nullptr;
  for (int i = 0; i < sheet.Tabs()->count() && !page; ++i) page = qobject_cast<CAllSongPage*>(sheet.Tabs()->widget(i));
  if (!page) return 1;
  Wait(500);  // the Song page starts first, and its help dialog opens
  CloseOthers(sheet);
  sheet.Tabs()->setCurrentWidget(page);
  Wait(500);
  page->findChild<QCheckBox*>(QStringLiteral("check1214"))->setChecked(true);
  CColumnSortList* list = page->List();
  const std::u16string id = zr::text::Utf8ToUtf16(std::filesystem::path(file).stem().string());
  int row = 0;
  for (int r = 0; r < list->RowCount(); ++r) {
    if (list->CellText(r, 1) == id) {
      row = r;
      break;
    }
  }
  list->UnselectAllRows();
  list->SelectRow(row);
  list->scrollTo(list->model()->index(row, 0));
  QElapsedTimer clock;
  clock.start();
  while (page->Preview().Video()->FramesShown() < 10 && clock.elapsed() < 10000) Wait(50);
  Wait(1000);
  std::printf("rows %d, row %d selected, frames %d, sheet window %#lx, native windows %d\n", list->RowCount(), row,
              page->Preview().Video()->FramesShown(), static_cast<unsigned long>(sheet.winId()), NativeWindows(sheet));
  const bool saved = sheet.grab().save(out);
  std::printf("%s %s\n", qPrintable(out), saved ? "saved" : "not saved");
  std::fflush(stdout);
  Wait(hold);
  page->Preview().Stop();
  return saved ? 0 : 1;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: song-screenshot OUT.png MEDIA_FILE [HOLD_MS]\n");
    return 2;
  }
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRSetup"));
  const QString out = QString::fromLocal8Bit(argv[1]);
  const std::u16string media = zr::text::FileNameToUtf16(argv[2]);
  int hold = 3000;
  bool master = false;
  bool maximized = false;
  for (int i = 3; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--master") {
      master = true;
    } else if (arg == "--maximized") {
      maximized = true;
    } else {
      hold = std::atoi(argv[i]);
    }
  }
  std::unique_ptr<CSetupBase> sheet = StartSetup(master);
  if (!sheet) return 1;
  if (master) {
    maximized ? Maximize(*sheet) : (sheet->resize(1000, 700), sheet->show());
    return ShowMaster(*sheet, out, argv[2], hold);
  }
  const std::u16string id = SongFor(sheet->Database(), media);
  if (id.empty()) {
    std::fprintf(stderr, "cannot add the song\n");
    return 1;
  }
  if (maximized) {
    Maximize(*sheet);
  } else {
    sheet->resize(1000, 700);
    sheet->show();
  }
  CSongPage* page = nullptr;
  for (int i = 0; i < sheet->Tabs()->count() && !page; ++i) page = qobject_cast<CSongPage*>(sheet->Tabs()->widget(i));
  if (!page) return 1;
  sheet->Tabs()->setCurrentWidget(page);
  Wait(500);  // the page starts, and its help dialog opens
  CloseOthers(*sheet);
  page->RefreshSongList();
  page->findChild<QCheckBox*>(QStringLiteral("check1213"))->setChecked(true);
  CColumnSortList* list = page->List();
  int row = -1;
  for (int r = 0; r < list->RowCount() && row < 0; ++r) {
    if (list->CellText(r, 1) == id) row = r;
  }
  if (row < 0) return 1;
  list->UnselectAllRows();
  list->SelectRow(row);
  list->scrollTo(list->model()->index(row, 0));
  QElapsedTimer clock;
  clock.start();
  while (page->Video()->FramesShown() < 10 && clock.elapsed() < 10000) Wait(50);
  Wait(1000);
  zr::widgets::CVideoWidget* video = page->Video();
  std::printf("rows %d, frames %d, video window %#lx (widget %#lx), at %d,%d %dx%d, %s, sheet window %#lx, native "
              "windows %d\n",
              list->RowCount(), video->FramesShown(), static_cast<unsigned long>(video->NativeWindow()),
              static_cast<unsigned long>(video->winId()), video->x(), video->y(), video->width(), video->height(),
              video->isVisible() ? "shown" : "hidden", static_cast<unsigned long>(sheet->winId()),
              NativeWindows(*sheet));
  const bool saved = sheet->grab().save(out);
  std::printf("%s %s\n", qPrintable(out), saved ? "saved" : "not saved");
  std::fflush(stdout);
  Wait(hold);
  page->StopPreview();
  return saved ? 0 : 1;
}
