// production-screenshot OUT_DIR SOURCE_DIR: shows the scrambling and the track merging page on the
// venue of ZR_PROGRAM_FOLDER with their lists filled from SOURCE_DIR (.mp2/.vob and .avi files),
// a status in the first rows, and saves each page as OUT_DIR/scramble.png and OUT_DIR/merge.png.
// For looking at the pages under Xvfb in a given locale.
#include <QApplication>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <filesystem>

#include "admin/app/setup_base.h"
#include "admin/content/production/merge_page.h"
#include "admin/content/production/scramble_page.h"
#include "platform/widgets/window_program.h"

namespace fs = std::filesystem;
using namespace zr::admin;

namespace {

void Mark(CProductionPage& page) {
  const char16_t* statuses[] = {u"加密成功", u"错误:目标文件已存在!", u"合歌成功"};
  for (int row = 0; row < page.List().Count() && row < 3; ++row) page.List().SetStatus(row, statuses[row]);
  page.List().SetDone(0);
  page.Model().Reset();
  page.ShowProgress();
}

bool Save(QWidget& page, const fs::path& file) {
  page.resize(640, 400);
  page.show();
  QApplication::processEvents();
  const bool ok = page.grab().save(QString::fromStdString(file.string()));
  std::printf("%s %s\n", file.c_str(), ok ? "saved" : "not saved");
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: production-screenshot OUT_DIR SOURCE_DIR\n");
    return 2;
  }
  QApplication app(argc, argv);
  zr::widgets::SetUpWindowProgram(app, QStringLiteral("ZRSetup"));
  const fs::path out = argv[1], source = argv[2];
  std::unique_ptr<CSetupBase> sheet = StartSetup();
  if (!sheet) return 1;
  bool ok = true;
  {
    DLG_Func_ADVD page(sheet.get());
    page.Activate();
    page.findChild<QLineEdit*>("edit1195")->setText(QString::fromStdString(source.string()));
    page.findChild<QLineEdit*>("edit1193")->setText(QString::fromStdString((source / "out").string()));
    page.FillFileList(source, "mp2");
    page.FillFileList(source, "vob");
    Mark(page);
    ok = Save(page, out / "scramble.png") && ok;
  }
  {
    DLG_Func_UniteSong page(sheet.get());
    page.Activate();
    page.findChild<QLineEdit*>("edit1125")->setText(QString::fromStdString(source.string()));
    page.FillFileList(source);
    Mark(page);
    ok = Save(page, out / "merge.png") && ok;
  }
  return ok ? 0 : 1;
}
