/*
 * Drives the song-book dialog: its controls become a PrintOptions, and Preview or Print opens a
 * CPrnFrame whose callbacks come back into this dialog. PreparePrinting lays the book out from the
 * recordset for the current options and reports the page count; PrintPage then hands one page's
 * operations to a CSongBookPainter kept across pages. The painter is dropped at each preparation
 * and remade when the device or its vertical dpi changes, so a preview and a print each get one
 * built for their own device.
 */
#include "admin/printing/print_list_dlg.h"

#include <QButtonGroup>
#include <QEventLoop>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>

#include <exception>

#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/settings/venue_settings.h"
#include "ui_print_list_dlg.h"

namespace zr::admin {

CPrintListDlg::CPrintListDlg(CAdoRecordset& recordset, QWidget* parent)
    : QDialog(parent), recordset_(recordset), ui_(std::make_unique<Ui::PrintListDlg>()) {
  ui_->setupUi(this);
  const std::array<std::array<QRadioButton*, 8>, 3> radios{{
      {ui_->radio1226, ui_->radio1227, ui_->radio1228, ui_->radio1229, ui_->radio1230,
       ui_->radio1231, ui_->radio1232, ui_->radio1233},
      {ui_->radio1234, ui_->radio1235, ui_->radio1236, ui_->radio1237, ui_->radio1238,
       ui_->radio1239, ui_->radio1240, ui_->radio1241},
      {ui_->radio1242, ui_->radio1249, ui_->radio1250, ui_->radio1251, ui_->radio1252,
       ui_->radio1253, ui_->radio1254, ui_->radio1255},
  }};
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    rows_[row] = new QButtonGroup(this);
    for (std::size_t k = 0; k < radios[row].size(); ++k) {
      // Ids run upward from kSortSongId in column order, so a row's checked id is the sort key
      // itself.
      rows_[row]->addButton(radios[row][k], static_cast<int>(k) + kSortSongId);
    }
  }
  // The defaults are language in the first row and word count in the second; the third row starts
  // with nothing checked.
  rows_[0]->button(kSortLanguage)->setChecked(true);
  rows_[1]->button(kSortWordCount)->setChecked(true);
  ui_->edit1245->setText(QStringLiteral("Tarvo卡拉OK 点歌单"));
  for (QCheckBox* option : {ui_->check1244, ui_->check1243, ui_->check1248, ui_->check1247, ui_->check1246}) {
    option->setChecked(true);
  }
  // Run once before the connections are made, so the initial all-checked state already follows the
  // rules.
  ApplyOptionRules();
  connect(ui_->check1243, &QCheckBox::toggled, this, &CPrintListDlg::ApplyOptionRules);
  connect(ui_->check1248, &QCheckBox::toggled, this, &CPrintListDlg::ApplyOptionRules);
  connect(ui_->buttonPreview, &QPushButton::clicked, this, &CPrintListDlg::OnPreview);
  connect(ui_->buttonPrint, &QPushButton::clicked, this, &CPrintListDlg::OnPrint);
  // Read once here and handed to the layout for every page.
  webSite_ = text::Utf8ToUtf16(settings::WebSite());
}

CPrintListDlg::~CPrintListDlg() = default;

int CPrintListDlg::DoModal() {
  setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
  show();
  loop.exec(QEventLoop::DialogExec);
  return result();
}

// Without headings, the heading-on-every-page and group-per-page boxes are disabled but keep their
// checks. A heading on every page forces one group per page and locks that box; unchecking it
// unlocks the box but leaves it checked.
void CPrintListDlg::ApplyOptionRules() {
  const bool headings = ui_->check1243->isChecked();
  ui_->check1248->setEnabled(headings);
  ui_->check1247->setEnabled(headings);
  if (headings && ui_->check1248->isChecked()) {
    ui_->check1247->setChecked(true);
    ui_->check1247->setEnabled(false);
  }
}

PrintOptions CPrintListDlg::ReadOptions() const {
  PrintOptions options;
  const QString name = ui_->edit1245->text();
  options.venueName = name.toStdU16String();
  options.contents = ui_->check1244->isChecked();
  options.headings = ui_->check1243->isChecked();
  options.headingEveryPage = ui_->check1248->isChecked();
  options.groupPerPage = ui_->check1247->isChecked();
  options.pageNumbers = ui_->check1246->isChecked();
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const int id = rows_[row]->checkedId();
    // checkedId gives -1 for a row with nothing checked, which becomes kSortNone.
    options.keys[row] = id > 0 ? id : kSortNone;
  }
  return options;
}

void CPrintListDlg::OnPreview() { OpenFrame(false); }

void CPrintListDlg::OnPrint() { OpenFrame(true); }

void CPrintListDlg::OpenFrame(bool directPrint) {
  PrintCallbacks callbacks;
  callbacks.prepare = [this](CPrintInfo& info) { PreparePrinting(info); };
  callbacks.draw = [this](QPainter& painter, CPrintInfo& info) { PrintPage(painter, info); };
  callbacks.choosePrinter = [this](QPrinter& printer, QWidget* parent) {
    return ChoosePrinter(printer, parent);
  };
  // Any std::exception from building or running the frame ends in a message and leaves the dialog
  // open; the frame is destroyed when the block ends.
  try {
    CPrnFrame frame(std::move(callbacks), this, directPrint);
    frame.Run();
  } catch (const std::exception&) {
    system::ShowMessageBox(u"print error");
  }
}

void CPrintListDlg::PreparePrinting(CPrintInfo& info) {
  // Dropping the painter makes the next PrintPage build one for the device it actually draws on.
  painter_.reset();
  paintedDevice_ = nullptr;
  layout_.Prepare(recordset_, ReadOptions());
  info.maxPage = layout_.LastPage();
}

void CPrintListDlg::PrintPage(QPainter& painter, CPrintInfo& info) {
  // The dpi is compared as well as the device pointer, since the fonts are made for one
  // resolution.
  if (!painter_ || paintedDevice_ != painter.device() || paintedDpi_ != info.metrics.dpiY) {
    painter_.emplace(painter, info.metrics.dpiY);
    paintedDevice_ = painter.device();
    paintedDpi_ = info.metrics.dpiY;
  }
  const QImage& logo = painter_->Logo();
  // The layout gives this page's operations for its number and the device's metrics, with the web
  // site and the logo's size, and the kept painter draws them.
  painter_->Draw(layout_.PageOps(info.currentPage, info.metrics, webSite_, logo.width(), logo.height()));
}

bool CPrintListDlg::ChoosePrinter(QPrinter& printer, QWidget* parent) {
  QPrintDialog dialog(&printer, parent);
  // True only when the dialog is accepted; a cancel leaves FilePrint drawing nothing.
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace zr::admin
