// production-screenshot OUT_DIR SOURCE_DIR: opens the content window on the venue of
// ZR_PROGRAM_FOLDER, fills the lists of the scrambling and the track merging page from SOURCE_DIR
// (.mp2/.vob and .avi files) with a status in the first rows, and saves the window showing each page
// as OUT_DIR/scramble.png and OUT_DIR/merge.png (the compression page, its list from the .mp?
// files, as OUT_DIR/compress.png). For looking at the pages under Xvfb in a locale.
#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "admin/app/setup_base.h"
#include "admin/content/production/comp_song_page.h"
#include "admin/content/production/merge_page.h"
#include "admin/content/production/scramble_page.h"
#include "platform/widgets/window_program.h"

namespace fs = std::filesystem;
using namespace zr::admin;

namespace {

template <class Page>
Page* Show(CSetupBase& sheet) {
  for (int i = 0; i < sheet.Tabs()->count(); ++i) {
    if (auto* page = qobject_cast<Page*>(sheet.Tabs()->widget(i))) {
      sheet.Tabs()->setCurrentIndex(i);
      QApplication::processEvents();
      return page;
    }
  }
  return nullptr;
}

void Mark(CProductionPage& page, const std::vector<const char16_t*>& statuses) {
  for (int row = 0; row < page.List().Count() && row < int(statuses.size()); ++row)
    page.List().SetStatus(row, statuses[std::size_t(row)]);
  page.List().SetDone(0);
  page.Model().Reset();
  page.ShowProgress();
}

bool Save(QWidget& window, const fs::path& file) {
  QApplication::processEvents();
  const bool ok = window.grab().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", file.c_str(), ok ? "saved" : "not saved");
  return ok;
}

QString Text(const fs::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: production-screenshot OUT_DIR SOURCE_DIR\n");
    return 2;
  }
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRSetup"));
  const fs::path out = argv[1], source = argv[2];
  std::unique_ptr<CSetupBase> sheet = StartSetup(true);
  if (!sheet) return 1;
  sheet->show();
  bool ok = true;
  if (auto* page = Show<DLG_Func_ADVD>(*sheet)) {
    page->findChild<QLineEdit*>("edit1195")->setText(Text(source));
    page->findChild<QLineEdit*>("edit1193")->setText(Text(source / "out"));
    page->FillFileList(source, "mp2");
    page->FillFileList(source, "vob");
    Mark(*page, {u"加密成功", u"错误:目标文件已存在!", u"加密..."});
    ok = Save(*sheet, out / "scramble.png") && ok;
  } else {
    ok = false;
  }
  if (auto* page = Show<DLG_Func_UniteSong>(*sheet)) {
    page->findChild<QLineEdit*>("edit1125")->setText(Text(source));
    page->findChild<QLineEdit*>("edit1127")->setText(Text(source / "out"));
    page->FillFileList(source);
    Mark(*page, {u"合歌成功", u"处理Stream2..."});
    ok = Save(*sheet, out / "merge.png") && ok;
  } else {
    ok = false;
  }
  if (auto* page = Show<DLG_Func_CompSong>(*sheet)) {
    page->findChild<QLineEdit*>("edit1000")->setText(Text(source));
    page->findChild<QLineEdit*>("edit1001")->setText(Text(source / "out"));
    page->findChild<QLineEdit*>("edit1002")->setText(QStringLiteral("/usr/lib/zr-karaoke/zr-encoder"));
    page->FillFileList(source);
    Mark(*page, {u"压歌成功", u"处理视频... 45%", u"压缩音轨2失败! ffmpeg not found: ffmpeg"});
    ok = Save(*sheet, out / "compress.png") && ok;
  } else {
    ok = false;
  }
  return ok ? 0 : 1;
}
