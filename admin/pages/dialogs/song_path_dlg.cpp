/*
 * Asks for one song folder. It shows the given folder and lets the user type a path or browse to
 * one. On OK it keeps the trimmed text, which the caller reads through Folder(). An empty text is
 * refused and keeps the dialog open.
 */
#include "admin/pages/dialogs/song_path_dlg.h"

#include <QFileDialog>

#include "admin/app/input_checks.h"
#include "ui_song_path_dlg.h"

namespace zr::admin {

CSongPathDlg::CSongPathDlg(const QString& folder, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SongPathDlg>()) {
  ui_->setupUi(this);
  ui_->edit1053->setText(folder);
  connect(ui_->button1055, &QPushButton::clicked, this, &CSongPathDlg::Browse);
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CSongPathDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CSongPathDlg::reject);
}

CSongPathDlg::~CSongPathDlg() = default;

// The text box is not passed as the start folder.
QString CSongPathDlg::PickFolder() {
  return QFileDialog::getExistingDirectory(this, QStringLiteral("请选择歌库所在路径："));
}

void CSongPathDlg::Browse() {
  const QString chosen = PickFolder();
  // Cancelling the browser keeps the typed path.
  if (!chosen.isEmpty()) ui_->edit1053->setText(chosen);
}

void CSongPathDlg::accept() {
  // Text made only of spaces trims to empty and is refused.
  const QString folder = ui_->edit1053->text().trimmed();
  if (folder.isEmpty()) {
    InputError(QStringLiteral("输入的歌库路径有误，请重输!"), ui_->edit1053);
    return;
  }
  folder_ = folder;
  QDialog::accept();
}

}  // namespace zr::admin
