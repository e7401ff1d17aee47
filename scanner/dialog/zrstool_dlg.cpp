/*
 * Wires the dialog's buttons, the About action and the root edit to handlers that read the fields,
 * convert between Qt text and local file-name bytes, and pass the values to the owned
 * CScanSession. After every browse or rescan, and whenever the root text changes, the maintain
 * button is checked again against the session's last scan.
 */
#include "scanner/dialog/zrstool_dlg.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "ui_zrstool_dlg.h"

namespace zr::scanner {

CZRSToolDlg::CZRSToolDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::CZRSToolDlg>()) {
  ui_->setupUi(this);
  addAction(ui_->actionAbout);
  connect(ui_->buttonBrowse, &QPushButton::clicked, this, &CZRSToolDlg::OnBrowseRoot);
  connect(ui_->buttonRescan, &QPushButton::clicked, this, &CZRSToolDlg::OnRescan);
  connect(ui_->buttonExport, &QPushButton::clicked, this, &CZRSToolDlg::OnExportSongList);
  connect(ui_->buttonMaintain, &QPushButton::clicked, this, [this] { session_.MaintainSongTable(); });
  connect(ui_->actionAbout, &QAction::triggered, this, &CZRSToolDlg::OnAbout);
  // Any edit of the root re-checks the button, so a path that no longer matches the scanned one
  // turns maintenance off.
  connect(ui_->editRoot, &QLineEdit::textChanged, this, &CZRSToolDlg::UpdateMaintainButton);
  UpdateMaintainButton();
}

// QFile::encodeName gives the text in the local file-name encoding, the same bytes the scan walks
// and compares.
std::string CZRSToolDlg::RootText() const { return QFile::encodeName(ui_->editRoot->text()).toStdString(); }

void CZRSToolDlg::UpdateMaintainButton() {
  // Offered only for the folder that was read, while the edit still shows it.
  const CKTVDir* scan = session_.LastScan();
  // The && reads scan only when the session can maintain, and that requires the session's scan to
  // exist.
  ui_->buttonMaintain->setEnabled(session_.CanMaintainSongTable() && NormalisedRoot(RootText()) == scan->RootText());
}

CZRSToolDlg::~CZRSToolDlg() = default;

QString CZRSToolDlg::PickFolder() {
  return QFileDialog::getExistingDirectory(this, QStringLiteral("请选择KTV文件的总目录"), QDir::rootPath());
}

QString CZRSToolDlg::PickSaveFile() {
  // The file dialog asks before an existing file is overwritten.
  return QFileDialog::getSaveFileName(this, {}, {}, QStringLiteral("ZRS 文件(*.zrs)"));
}

void CZRSToolDlg::OnBrowseRoot() {
  // FolderChoice turns a cancelled pick, or any one-character path, into an empty text, and
  // otherwise ends the path in '/'.
  const std::string folder = CScanSession::FolderChoice(QFile::encodeName(PickFolder()).toStdString());
  if (folder.empty()) return;
  ui_->editRoot->setText(QFile::decodeName(QByteArray::fromStdString(folder)));
  ui_->editRoot->repaint();  // the path shows before the scan's message
  session_.BrowseRoot(folder);
  UpdateMaintainButton();
}

std::optional<int> CZRSToolDlg::ReadStartNumber() {
  const auto number = CScanSession::ParseInteger(ui_->editStartNumber->text().toStdString());
  if (!number) {
    CScanSession::ReportNotAnInteger();
    ui_->editStartNumber->setFocus();
    ui_->editStartNumber->selectAll();
  }
  return number;
}

void CZRSToolDlg::OnRescan() {
  // The fields are read first; a bad start number is reported, and the typed root still scans.
  ReadStartNumber();
  session_.Rescan(RootText());
  UpdateMaintainButton();
}

void CZRSToolDlg::OnExportSongList() {
  const auto startNumber = ReadStartNumber();
  if (!startNumber) return;
  // The save picker runs only when the session has songs to write; its QString is handed on as
  // UTF-8 bytes.
  session_.ExportSongList(*startNumber, [this] { return PickSaveFile().toStdString(); });
}

void CZRSToolDlg::OnAbout() {
  QMessageBox::about(this, QStringLiteral("关于 ZRS Tool"), QStringLiteral("ZRS Tool v0.22"));
}

}  // namespace zr::scanner
