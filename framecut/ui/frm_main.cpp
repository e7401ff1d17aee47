#include "framecut/ui/frm_main.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QCoreApplication>
#include <QDate>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLayout>
#include <QLocale>
#include <QScreen>
#include <QUrl>
#include <algorithm>

#include "framecut/app/splitter.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "ui_frm_main.h"

namespace zr::framecut {
namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

frmMain::frmMain(Desktop desktop, QString site, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::frmMain>()), desktop_(std::move(desktop)) {
  ui_->setupUi(this);
  if (!desktop_.file_op) desktop_.file_op = std::make_unique<cFileOP>();
  if (!desktop_.choose_color) {
    desktop_.choose_color = [](QWidget* owner) -> std::optional<QColor> {
      QColorDialog dialog(owner);
      for (int i = 0; i < QColorDialog::customCount(); ++i) QColorDialog::setCustomColor(i, Qt::white);
      if (dialog.exec() != QDialog::Accepted) return std::nullopt;
      return dialog.selectedColor();
    };
  }
  if (!desktop_.open_address) {
    desktop_.open_address = [](const QString& address) { QDesktopServices::openUrl(QUrl(address)); };
  }
  if (!site.isEmpty()) {
    update_page_ = site + "/framecut.htm";
    more_page_ = site + "/framecutlfm.htm";
  }

  // Fixed single border without a maximise button.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  SizeFromFontMetrics();
  if (const QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());

  SetPickedColor(Qt::black);
  ui_->chkSingleBkColor->setChecked(true);
  // The links open pages of the web address; without one there is nothing for them to open.
  ui_->lblCheckNew->setVisible(!update_page_.isEmpty());
  ui_->lblLookForMore->setVisible(!more_page_.isEmpty() && !IsChineseSystem());
  for (QLabel* link : {ui_->lblCheckNew, ui_->lblLookForMore}) {
    link->setToolTip(link->text());
    link->setCursor(Qt::PointingHandCursor);
    link->installEventFilter(this);
  }
  QString caption = "Framecut";
  const QDate today = QDate::currentDate();
  const std::string greeting = GetGreeting(today.month(), today.day());
  if (!greeting.empty()) caption += "- [" + Q(greeting) + "]";
  setWindowTitle(caption);

  connect(ui_->cmdGifAni, &QPushButton::clicked, this, &frmMain::OnChooseGif);
  connect(ui_->cmdImageList, &QPushButton::clicked, this, &frmMain::OnChooseFolder);
  connect(ui_->chkAutoDir, &QCheckBox::clicked, this, &frmMain::UpdateAutoOutputFolder);
  connect(ui_->chkSingleBkColor, &QCheckBox::clicked, this, &frmMain::OnSingleBkColorClicked);
  connect(ui_->picSBkColor, &QPushButton::clicked, this, &frmMain::OnPickColor);
  connect(ui_->cmdSplit, &QPushButton::clicked, this, &frmMain::OnSplit);
  connect(ui_->cmdAbout, &QPushButton::clicked, this, &frmMain::OnAbout);
  connect(ui_->cmdExit, &QPushButton::clicked, this, &QWidget::close);
}

frmMain::~frmMain() = default;

void frmMain::SizeFromFontMetrics() {
  // The layouts give every text the room its font needs; what they cannot know is how wide the
  // changing texts get, so those get room for their widest values from the same font.
  const QFontMetrics metrics(font());
  ui_->lblGifInfo->setMinimumWidth(metrics.horizontalAdvance("16384 x 16384 (像素)   , 99999帧     "));
  ui_->lblState->setMinimumWidth(metrics.horizontalAdvance("帧     99999"));
  const int path_width = metrics.horizontalAdvance(QString(48, QChar('M')));
  ui_->txtGifAniFile->setMinimumWidth(path_width);
  ui_->txtImgLstDir->setMinimumWidth(path_width);
  for (QPushButton* browse : {ui_->cmdGifAni, ui_->cmdImageList}) {
    const int height = ui_->txtGifAniFile->sizeHint().height();
    browse->setFixedSize(std::max(height, metrics.horizontalAdvance("...") + 10), height);
  }
  ui_->picSBkColor->setFixedSize(metrics.horizontalAdvance("MMMMM"), ui_->chkSingleBkColor->sizeHint().height());
  const int button_width = metrics.horizontalAdvance("开始分离 ") + 4 * metrics.averageCharWidth();
  for (QPushButton* button : {ui_->cmdSplit, ui_->cmdAbout, ui_->cmdExit}) {
    button->setMinimumSize(std::max(button_width, button->sizeHint().width()), metrics.height() + 12);
  }
  // The hidden link keeps its room, so the window is the same size with and without it.
  for (QLabel* link : {ui_->lblCheckNew, ui_->lblLookForMore}) {
    QSizePolicy keep = link->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    link->setSizePolicy(keep);
  }
  layout()->setSizeConstraint(QLayout::SetFixedSize);
  adjustSize();
}

bool frmMain::IsChineseSystem() { return QLocale::system().language() == QLocale::Chinese; }

RgbColor frmMain::BackgroundColor() const {
  return MakeRgb(static_cast<std::uint8_t>(picked_color_.red()),
                 static_cast<std::uint8_t>(picked_color_.green()),
                 static_cast<std::uint8_t>(picked_color_.blue()));
}

void frmMain::SetPickedColor(const QColor& color) {
  picked_color_ = color;
  ui_->picSBkColor->setStyleSheet(
      QString("background-color: %1; border: 1px solid gray;").arg(color.name()));
}

void frmMain::OnChooseGif() {
  // Each step runs on its own; a failing one is skipped, as the window shows no decoding error.
  const std::string chosen = desktop_.file_op->FileDialog(
      this, false, "打开GIF动画文件", "Gif 动画文件(*.gif)|*.gif", "", "", "");
  if (chosen.empty()) return;
  gif_path_ = chosen;
  ui_->txtGifAniFile->setText(Q(chosen));
  ui_->txtGifAniFile->setToolTip(Q(chosen));
  ui_->chkAutoDir->setEnabled(true);
  std::string description;
  QString refusal;
  try {
    description = DescribeGif(reader_, chosen);
  } catch (const SplitterError& error) {
    // The window shows no error box; why the file gives "无" is the label's tooltip.
    description.clear();
    refusal = Q(error.Description());
  }
  ui_->lblGifInfo->setText(description.empty() ? QString("无") : Q(description));
  ui_->lblGifInfo->setToolTip(refusal);
  UpdateAutoOutputFolder();
}

void frmMain::OnChooseFolder() {
  const std::string chosen = desktop_.file_op->BrowseForFolder(this, "请选择输出文件夹");
  if (TrimSpaces(chosen).empty()) return;
  output_folder_ = FolderFromBrowse(chosen);
  ui_->txtImgLstDir->setText(Q(output_folder_));
  ui_->txtImgLstDir->setToolTip(Q(output_folder_));
  ui_->chkAutoDir->setChecked(false);
}

void frmMain::UpdateAutoOutputFolder() {
  if (!ui_->chkAutoDir->isChecked()) return;
  const std::string folder = AutoOutputFolder(ui_->txtGifAniFile->text().toStdString());
  if (folder.empty()) return;
  output_folder_ = folder;
  ui_->txtImgLstDir->setText(Q(output_folder_));
  ui_->txtImgLstDir->setToolTip(Q(output_folder_));
  MakeDir(output_folder_);
}

void frmMain::OnSingleBkColorClicked() {
  ui_->picSBkColor->setEnabled(ui_->chkSingleBkColor->isChecked());
}

void frmMain::OnPickColor() {
  if (auto color = desktop_.choose_color(this); color && color->isValid()) SetPickedColor(*color);
}

void frmMain::SetInputsEnabled(bool enabled) {
  // Every control that starts something: a browse mid-split would re-open the reader the split
  // is reading. Each gets back the state it had before the split.
  QWidget* const inputs[] = {ui_->cmdGifAni,        ui_->cmdImageList, ui_->chkAutoDir,
                             ui_->chkSingleBkColor, ui_->picSBkColor,  ui_->cmdSplit,
                             ui_->cmdAbout,         ui_->cmdExit};
  if (!enabled) {
    enabled_before_split_.clear();
    for (QWidget* input : inputs) {
      if (input->isEnabled()) enabled_before_split_.push_back(input);
      input->setEnabled(false);
    }
    return;
  }
  for (QWidget* input : enabled_before_split_) input->setEnabled(true);
  enabled_before_split_.clear();
}

void frmMain::OnSplit() {
  if (gif_path_.empty() || output_folder_.empty()) {
    system::ShowMessageBox(u"请先完成好输入、输出设置！", u"注意         ", system::kMbIconInformation);
    return;
  }
  if (splitting_) return;
  splitting_ = true;
  SetInputsEnabled(false);
  SplitSettings settings;
  settings.use_single_color = ui_->chkSingleBkColor->isChecked();
  settings.transparent_color = BackgroundColor();
  settings.output_folder = output_folder_;
  const SplitOutcome outcome = SplitFrames(reader_, settings, [this](int frame) {
    QCoreApplication::processEvents();
    ui_->lblState->setText("帧     " + QString::number(frame));
  });
  ui_->lblState->setText("就绪  ");
  SetInputsEnabled(true);
  // Decoding errors stay unshown, as the window always had it; a refused split and a file that
  // could not be written (a full disk) are told, or the user would take the folder for complete.
  if (outcome.error &&
      (outcome.error->Number() == kErrSplitTooLarge || outcome.error->Number() == kErrFileIo)) {
    system::ShowMessageBox(text::Utf8ToUtf16(outcome.error->Description()), u"注意         ",
                           system::kMbIconWarning);
  }
  splitting_ = false;
  if (close_after_split_) close();
}

void frmMain::OnAbout() {
  system::ShowMessageBox(u"Framecut 2.0", u"关于", system::kMbIconInformation);
}

void frmMain::closeEvent(QCloseEvent* event) {
  // Closing while a split runs would pull the reader from under it: the window closes after.
  if (splitting_) {
    close_after_split_ = true;
    event->ignore();
    return;
  }
  event->accept();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    const QString& page = watched == ui_->lblCheckNew     ? update_page_
                          : watched == ui_->lblLookForMore ? more_page_
                                                           : QString();
    if (!page.isEmpty()) {
      desktop_.open_address(page);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace zr::framecut
