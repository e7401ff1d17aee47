/*
 * Sets up the about box from its form and uses the program icon twice: as the window icon and,
 * scaled to 32 pixels, as its picture. The OK button accepts the dialog.
 */
#include "player/popups/player_about_dlg.h"

#include <QPixmap>

#include "player/popups/popup_drawing.h"
#include "ui_player_about_dlg.h"

CPlayerAboutDlg::CPlayerAboutDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::PlayerAboutDlg>()) {
  ui_->setupUi(this);
  const QPixmap icon = QPixmap::fromImage(zr::popups::LoadPlayerIcon());
  setWindowIcon(icon);
  ui_->icon->setPixmap(icon.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
  connect(ui_->buttonOk, &QPushButton::clicked, this, &QDialog::accept);
}

CPlayerAboutDlg::~CPlayerAboutDlg() = default;
