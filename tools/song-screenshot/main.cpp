// song-screenshot OUT.png MEDIA_FILE [HOLD_MS]: opens the administration sheet on the venue of
// ZR_PROGRAM_FOLDER, adds MEDIA_FILE as a self-added song when no row names it, selects that song
// on the Song page with automatic play ticked, and once pictures are playing saves the sheet
// (QWidget::grab) as OUT.png. It then keeps playing for HOLD_MS (default 3000) so that a screen
// capture from outside (import -window root) sees the page too. For looking at the page under
// Xvfb in a locale.
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "admin/app/setup_base.h"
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

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: song-screenshot OUT.png MEDIA_FILE [HOLD_MS]\n");
    return 2;
  }
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRSetup"));
  const QString out = QString::fromLocal8Bit(argv[1]);
  const std::u16string media = zr::text::FileNameToUtf16(argv[2]);
  const int hold = argc > 3 ? std::atoi(argv[3]) : 3000;
  std::unique_ptr<CSetupBase> sheet = StartSetup();
  if (!sheet) return 1;
  const std::u16string id = SongFor(sheet->Database(), media);
  if (id.empty()) {
    std::fprintf(stderr, "cannot add the song\n");
    return 1;
  }
  sheet->resize(1000, 700);
  sheet->show();
  CSongPage* page = nullptr;
  for (int i = 0; i < sheet->Tabs()->count() && !page; ++i) page = qobject_cast<CSongPage*>(sheet->Tabs()->widget(i));
  if (!page) return 1;
  sheet->Tabs()->setCurrentWidget(page);
  Wait(500);  // the page starts, and its help dialog opens
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top != sheet.get() && top->isVisible()) top->close();  // the help dialog
  }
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
  QElapsedTimer clock;
  clock.start();
  while (page->Video()->FramesShown() < 10 && clock.elapsed() < 10000) Wait(50);
  Wait(1000);
  zr::widgets::CVideoWidget* video = page->Video();
  std::printf("frames %d, video window %#lx (widget %#lx), at %d,%d %dx%d, %s\n", video->FramesShown(),
              static_cast<unsigned long>(video->NativeWindow()), static_cast<unsigned long>(video->winId()),
              video->x(), video->y(), video->width(), video->height(), video->isVisible() ? "shown" : "hidden");
  const bool saved = sheet->grab().save(out);
  std::printf("%s %s\n", qPrintable(out), saved ? "saved" : "not saved");
  std::fflush(stdout);
  Wait(hold);
  page->StopPreview();
  return saved ? 0 : 1;
}
