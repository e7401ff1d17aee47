/*
 * Shows a fixed help text in a dialog built from its form: the static HelpText supplies the text,
 * the constructor puts it into the form's label, and the OK button accepts the dialog.
 */
#include "admin/app/help_dlg.h"

#include "ui_help_dlg.h"

namespace zr::admin {

QString CHelpDlg::HelpText() {
  return QStringLiteral(
      "1、如何添加zrv歌曲:\n   转到\"其它选项\"，在歌库路径中添加保存zrv文件的文件夹；\n"
      "   转到\"歌曲设置\"，点击\"扫描歌曲改动\"；\n\n"
      "2、如何添加其它歌曲:\n   转到\"歌曲设置\"，点击\"添加\"，按提示操作即可；\n\n"
      "3、如何添加歌星:\n   转到\"歌星设置\"，点击\"添加\"，按提示操作即可；\n"
      "   歌星图片请拷到KTV安装目录的Singer文件夹下；\n");
}

CHelpDlg::CHelpDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::HelpDlg>()) {
  ui_->setupUi(this);
  ui_->static1148->setText(HelpText());
  connect(ui_->buttonOk, &QPushButton::clicked, this, &QDialog::accept);
}

CHelpDlg::~CHelpDlg() = default;

}  // namespace zr::admin
