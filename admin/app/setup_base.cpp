#include "admin/app/setup_base.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QTabBar>
#include <QTabWidget>

#include <filesystem>
#include <iostream>

#include "admin/app/setup_page.h"
#include "admin/content/content_pages.h"
#include "admin/controls/image_button.h"
#include "admin/pages/other_page.h"
#include "admin/pages/singer_page.h"
#include "admin/pages/song_page.h"
#include "admin/printing/print_list_dlg.h"
#include "platform/system/message_box.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/settings/venue_settings.h"

// The pictures live in the library; a static library's resources are registered by hand.
static void InitAdminResources() { Q_INIT_RESOURCE(admin); }

namespace zr::admin {
namespace {

// The sheet's design: the page area, and the buttons under it.
constexpr int kPageWidth = 780;
constexpr int kPageHeight = 560;
constexpr int kMargin = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23 + 10;  // the buttons are made 10 pixels taller
constexpr int kLinkLeft = 5;
constexpr int kLinkRight = 270;

std::filesystem::path DatabaseFile() { return system::ProgramFolder() + "Tarvo.dat"; }

}  // namespace


QString CSetupBase::Caption() { return QStringLiteral("TarvoKTV专业版后台管理系统 V3.8"); }

QString CSetupBase::WebSite() { return QString::fromStdString(settings::WebSite()); }

CSetupBase::CSetupBase(QWidget* parent) : QDialog(parent) {
  InitAdminResources();
  setWindowTitle(Caption());
  setWindowIcon(QIcon(QStringLiteral(":/admin/zrsetup.png")));
  setFont(QFont(QStringLiteral("宋体"), 9));

  // A missing file is not created: opening it would make an empty database.
  const std::filesystem::path file = DatabaseFile();
  std::error_code ec;
  opened_ = std::filesystem::is_regular_file(file, ec) &&
            connection_.OpenAccess(text::Utf8ToUtf16(file.string()), settings::DatabasePassword()) == 1;

  tabs_ = new QTabWidget(this);
  tabs_->setObjectName(QStringLiteral("tabControl"));
  // Room for the tab row above the pages (the bar has no tabs yet to measure).
  const int tabs_height = kPageHeight + QFontMetrics(font()).height() + 20;
  tabs_->setGeometry(kMargin, kMargin, kPageWidth + 4, tabs_height);
  const int client_width = kPageWidth + 4 + 2 * kMargin;
  const int buttons_top = kMargin + tabs_height + 8;
  const int client_height = buttons_top + kButtonHeight + 8 + 10;

  cancel_ = new QPushButton(QStringLiteral("取消"), this);
  cancel_->setObjectName(QStringLiteral("buttonCancel"));
  cancel_->setGeometry(client_width - kMargin - kButtonWidth, buttons_top, kButtonWidth, kButtonHeight);
  confirm_ = new QPushButton(QStringLiteral("确定"), this);
  confirm_->setObjectName(QStringLiteral("buttonConfirm"));
  confirm_->setGeometry(cancel_->x() - 6 - kButtonWidth, buttons_top, kButtonWidth, kButtonHeight);
  for (QPushButton* button : {cancel_, confirm_}) button->setAutoDefault(false);
  connect(confirm_, &QPushButton::clicked, this, &CSetupBase::accept);
  connect(cancel_, &QPushButton::clicked, this, &CSetupBase::reject);

  const QString site = WebSite();
  link_ = new CImageButton(this);
  link_->setObjectName(QStringLiteral("buttonLink"));
  link_->setGeometry(kLinkLeft, buttons_top - 5, kLinkRight - kLinkLeft, kButtonHeight + 10);
  link_->LoadStateBitmaps(QStringLiteral(":/admin/link.png"), Rgb(0, 0, 0));
  FitLinkText(QStringLiteral(" ") + site);
  link_->ShadeStateColor(CImageButton::kHoverBackground, 30);
  link_->SetLinkTarget(site);
  link_->SetTipText(QStringLiteral("立即访问") + site, true);
  link_->SetHandCursor(Qt::PointingHandCursor);
  link_->SetStateColor(CImageButton::kHoverText, Rgb(0, 178, 0));
  link_->SetStateColor(CImageButton::kNormalText, Rgb(0, 128, 0));
  // A link without an address would be an empty icon that opens nothing.
  link_->setVisible(!site.isEmpty());

  grip_ = new QSizeGrip(this);
  const QSize grip = grip_->sizeHint();
  grip_->setGeometry(client_width - grip.width(), client_height - grip.height(), grip.width(), grip.height());
  resize(client_width, client_height);

  if (!opened_) return;
  auto* songs = new CSongPage(this);
  // Menu item 1235 of the Song page opens the song-book dialog on the page's second recordset.
  songs->SetPrintListHandler([songs](CAdoRecordset& second) {
    CPrintListDlg dialog(second, songs);
    dialog.DoModal();
  });
  AddPage(songs, QStringLiteral("歌曲设置"));
  AddPage(new CSingerPage(this), QStringLiteral("歌星设置"));
  AddPage(new COtherPage(this), QStringLiteral("其它选项"));
  connect(tabs_, &QTabWidget::currentChanged, this, &CSetupBase::PageChanging);

  anchors_.Add(confirm_, kAnchorRight | kAnchorBottom);
  anchors_.Add(cancel_, kAnchorRight | kAnchorBottom);
  anchors_.Add(grip_, kAnchorRight | kAnchorBottom);
  anchors_.Add(tabs_, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  anchors_.Add(link_, kAnchorLeft | kAnchorBottom);
  setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  setSizeGripEnabled(false);  // our own grip, anchored with the buttons
}

void CSetupBase::FitLinkText(const QString& text) {
  // The button wraps its text, and two lines of the doubled font do not fit its height: the
  // address stays on one line at the largest size that holds it.
  link_->setText(text);
  const int room = link_->TextArea().width();
  const qreal own = font().pointSizeF();
  QFont fitted = font();
  for (qreal size = 2 * own; size >= own; size -= 0.5) {
    fitted.setPointSizeF(size);
    if (QFontMetrics(fitted).horizontalAdvance(text) <= room) break;
  }
  link_->setFont(fitted);
  const QFontMetrics metrics(fitted);
  if (metrics.horizontalAdvance(text) > room) link_->setText(metrics.elidedText(text, Qt::ElideMiddle, room));
}

bool CSetupBase::DatabaseReadOnly() const {
  const db::Connection* connection = connection_.Object();
  const std::shared_ptr<db::Database> database = connection ? connection->Shared().lock() : nullptr;
  return database && database->ReadOnly();
}

CSetupBase::~CSetupBase() {
  // The pages close their recordsets before the connection goes.
  disconnect(tabs_, nullptr, this, nullptr);
  const std::vector<CSetupPage*> pages = std::move(pages_);
  pages_.clear();
  for (CSetupPage* page : pages) delete page;
  connection_.Close();
}

CSetupPage* CSetupBase::Page(int index) const {
  return index >= 0 && index < static_cast<int>(pages_.size()) ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

void CSetupBase::AddPage(CSetupPage* page, const QString& title) {
  page->KeepDesignSize();
  pages_.push_back(page);
  tabs_->addTab(page, title);
}

void CSetupBase::AddOwnedPage(std::unique_ptr<CSetupPage> page, const QString& title) {
  if (page) AddPage(page.release(), title);  // the destructor deletes the pages
}

void CSetupBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (current_ < 0 && !pages_.empty()) {
    current_ = tabs_->currentIndex();
    if (CSetupPage* page = Page(current_)) page->Activate();
  }
}

void CSetupBase::PageChanging(int index) {
  if (reverting_) return;
  CSetupPage* leaving = Page(current_);
  if (leaving && leaving->Initialised() && !leaving->OnKillActive()) {
    // The page refused to be left: its tab comes back.
    reverting_ = true;
    tabs_->setCurrentIndex(current_);
    reverting_ = false;
    return;
  }
  current_ = index;
  if (CSetupPage* page = Page(index)) page->Activate();
}

void CSetupBase::ShowPageUnasked(int index) {
  reverting_ = true;
  tabs_->setCurrentIndex(index);
  reverting_ = false;
  current_ = index;
  if (CSetupPage* page = Page(index)) page->Activate();
}

void CSetupBase::accept() {
  // Every page that was shown confirms, the one on show among them: its confirm holds the
  // checks of leaving it. A page that refuses is shown, with the focus where it put it, and
  // the sheet stays open, so nothing the administrator changed goes without being stored.
  for (std::size_t index = 0; index < pages_.size(); ++index) {
    CSetupPage* page = pages_[index];
    if (!page->Initialised() || page->OnOK()) continue;
    if (static_cast<int>(index) != tabs_->currentIndex()) {
      QWidget* focus = page->focusWidget();
      ShowPageUnasked(static_cast<int>(index));
      if (focus) focus->setFocus();
    }
    return;
  }
  QDialog::accept();
}

void CSetupBase::keyPressEvent(QKeyEvent* event) {
  // Enter and Esc stay with the focused control; F1 asks for no help.
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_F1:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CSetupBase::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  anchors_.Relayout(this);
}

std::unique_ptr<CSetupBase> StartSetup(bool content) {
  auto sheet = std::make_unique<CSetupBase>();
  if (sheet->DatabaseOpened()) {
    if (content) AddContentPages(*sheet);
    if (sheet->DatabaseReadOnly()) {
      // The pages still show the venue; every change they try would be refused one by one.
      const std::u16string text = u"数据库文件(" + text::Utf8ToUtf16(DatabaseFile().string()) +
                                  u")是只读的：可以查看，但所做的修改都无法保存。";
      std::cerr << "ZRSetup: " << text::Utf16ToUtf8(text) << "\n";
      system::ShowMessageBox(text, u"警告", system::kMbOk | system::kMbIconWarning);
    }
    return sheet;
  }
  const std::u16string site = CSetupBase::WebSite().toStdU16String();
  // Without a web address the words that would name it are left out.
  const std::u16string text = u"连接数据库失败！\r\n可能的原因：\r\n1、本地数据库已损坏，请重新安装本系统；\r\n"
                              u"2、没有安装数据库驱动程序，请" + (site.empty() ? u"" : u"到" + site) + u"下载并安装。";
  std::cerr << "ZRSetup: " << text::Utf16ToUtf8(text) << "\n"
            << "ZRSetup: cannot open " << DatabaseFile().string() << "\n";
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
  return nullptr;
}

}  // namespace zr::admin
