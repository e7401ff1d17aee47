/*
 * Runs a print job through its callbacks, either straight to the printer or in a preview window.
 * CWrapperView::PrintTo calls prepare, clamps the printer's chosen page range to the page count
 * and calls draw once for each page; FilePrint puts the print dialog first. CMyPreviewView wraps
 * Qt's preview widget, which calls PrintTo again whenever it asks for the pages, and adds a tool
 * bar whose buttons print, step, switch views, zoom or close. CPrnFrame owns the printer and the
 * CWrapperView; in Run it either prints at once or builds the preview and runs it as a maximised
 * modal window while its owner is hidden.
 */
#include "admin/printing/print_frame.h"

#include <QApplication>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/system/message_box.h"

namespace zr::admin {

int CWrapperView::PrintTo(QPrinter& printer, bool preview) {
  CPrintInfo info;
  info.preview = preview;
  info.metrics = {printer.logicalDpiX(), printer.logicalDpiY(), printer.height()};
  if (callbacks_.prepare) callbacks_.prepare(info);
  // Stored before the early returns, so LastMaxPage tells Run whether the preparation found
  // anything, even when nothing gets drawn.
  lastMaxPage_ = info.maxPage;
  if (info.maxPage <= 0 || !callbacks_.draw) return 0;
  // A printer range of 0 means none was chosen. With maxPage 5, a range of 0..0 gives pages 1 to
  // 5, 3..9 gives 3 to 5, and 7..9 starts past the end and draws nothing.
  info.fromPage = printer.fromPage() > 0 ? printer.fromPage() : 1;
  info.toPage = printer.toPage() > 0 ? std::min(printer.toPage(), info.maxPage) : info.maxPage;
  if (info.fromPage > info.toPage) return 0;
  QPainter painter;
  // A painter that cannot start on the printer draws nothing and reports no pages.
  if (!painter.begin(&printer)) return 0;
  for (int page = info.fromPage; page <= info.toPage; ++page) {
    // newPage is called only between pages, so no blank page comes before the first one.
    if (page > info.fromPage) printer.newPage();
    info.currentPage = page;
    callbacks_.draw(painter, info);
  }
  painter.end();
  // The count is the size of the range drawn; draw reports nothing back.
  return info.toPage - info.fromPage + 1;
}

bool CWrapperView::FilePrint(QPrinter& printer, QWidget* parent) {
  if (!callbacks_.choosePrinter || !callbacks_.choosePrinter(printer, parent)) return false;
  // The page count is not used; true only says the dialog was accepted.
  PrintTo(printer, false);
  return true;
}

CMyPreviewView::CMyPreviewView(CWrapperView& view, QPrinter& printer, QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  bar_ = new QToolBar(this);
  bar_->setMovable(false);
  const auto button = [this](int id, const QString& text) {
    auto* b = new QPushButton(text, bar_);
    // The command id is kept on the button itself, so Button(id) finds it by searching the
    // buttons.
    b->setProperty("commandId", id);
    b->setAutoDefault(false);
    bar_->addWidget(b);
    return b;
  };
  print_ = button(kPrintId, QStringLiteral("打印(&P)..."));
  next_ = button(kNextId, QStringLiteral("下一页(&N)"));
  prev_ = button(kPrevId, QStringLiteral("前一页(&V)"));
  pages_ = button(kPagesId, QStringLiteral("多 页(&P)"));
  zoomIn_ = button(kZoomInId, QStringLiteral("放大(&I)"));
  zoomOut_ = button(kZoomOutId, QStringLiteral("缩小(&O)"));
  close_ = button(kCloseId, QStringLiteral("关闭(&C)"));
  layout->addWidget(bar_);

  preview_ = new QPrintPreviewWidget(&printer, this);
  layout->addWidget(preview_, 1);
  // Qt asks for the pages again after every change of the printer's setup.
  connect(preview_, &QPrintPreviewWidget::paintRequested, this,
          [&view](QPrinter* target) { view.PrintTo(*target, true); });
  connect(preview_, &QPrintPreviewWidget::previewChanged, this, &CMyPreviewView::UpdateButtons);

  connect(print_, &QPushButton::clicked, this, &CMyPreviewView::printRequested);
  connect(close_, &QPushButton::clicked, this, &CMyPreviewView::closeRequested);
  // UpdateButtons runs after each step so the previous and next buttons match the new page.
  connect(next_, &QPushButton::clicked, this, [this] {
    preview_->setCurrentPage(preview_->currentPage() + 1);
    UpdateButtons();
  });
  connect(prev_, &QPushButton::clicked, this, [this] {
    preview_->setCurrentPage(preview_->currentPage() - 1);
    UpdateButtons();
  });
  // Each click flips between the single-page and facing-pages views.
  connect(pages_, &QPushButton::clicked, this, [this] {
    twoPages_ = !twoPages_;
    preview_->setViewMode(twoPages_ ? QPrintPreviewWidget::FacingPagesView
                                    : QPrintPreviewWidget::SinglePageView);
    UpdateButtons();
  });
  connect(zoomIn_, &QPushButton::clicked, this, [this] { preview_->zoomIn(); });
  connect(zoomOut_, &QPushButton::clicked, this, [this] { preview_->zoomOut(); });
}

QPushButton* CMyPreviewView::Button(int id) const {
  // Null for an id that no button carries.
  for (QPushButton* b : {print_, next_, prev_, pages_, zoomIn_, zoomOut_, close_}) {
    if (b->property("commandId").toInt() == id) return b;
  }
  return nullptr;
}

void CMyPreviewView::UpdateButtons() {
  const int page = preview_->currentPage();
  // Pages are numbered from 1, so the first page has no previous page and the last has no next.
  prev_->setEnabled(page > 1);
  next_->setEnabled(page < preview_->pageCount());
}

void CMyPreviewView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateButtons();
  // The Print button takes the focus on showing, unless a tool bar button already has it.
  if (!bar_->isAncestorOf(QApplication::focusWidget())) print_->setFocus();
}

CPrnFrame::CPrnFrame(PrintCallbacks callbacks, QWidget* owner, bool directPrint, const QString& title)
    : QDialog(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      view_(std::move(callbacks)),
      owner_(owner),
      directPrint_(directPrint),
      printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
  printer_->setFullPage(false);  // the origin is the printable area's corner
  QString caption = title;
  // The caption falls back from the title, to the owner's caption plus " (预览)", to "打印预览" when
  // there is no owner or its caption is empty.
  if (caption.isEmpty()) {
    const QString ownerCaption = owner ? owner->windowTitle() : QString();
    caption = ownerCaption.isEmpty() ? QStringLiteral("打印预览") : ownerCaption + QStringLiteral(" (预览)");
  }
  setWindowTitle(caption);
  if (owner) setWindowIcon(owner->windowIcon());
  // A small starting rectangle; a preview replaces it with the screen's work area in Run.
  setGeometry(200, 200, 300, 300);
}

CPrnFrame::~CPrnFrame() = default;

void CPrnFrame::Run() {
  // Direct printing shows no window of its own, only the print dialog and then the pages.
  if (directPrint_) {
    view_.FilePrint(*printer_, owner_);
    return;
  }
  if (!printer_->isValid()) {
    system::ShowMessageBox(u"命令失败。");
    return;
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  previewView_ = new CMyPreviewView(view_, *printer_, this);
  layout->addWidget(previewView_);
  connect(previewView_, &CMyPreviewView::closeRequested, this, &QDialog::reject);
  connect(previewView_, &CMyPreviewView::printRequested, this, &CPrnFrame::PrintFromPreview);
  // updatePreview runs PrintTo now, so LastMaxPage holds this job's page count before the window
  // is shown.
  previewView_->Preview()->updatePreview();
  // Nothing to show: the preparation has told the user why.
  if (view_.LastMaxPage() <= 0) return;

  // The owner stays hidden for the whole modal run and is shown again once exec returns.
  if (owner_) owner_->hide();
  // The screen's work area first: without a window manager a maximised state changes nothing.
  if (QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen()) {
    setGeometry(screen->availableGeometry());
  }
  setWindowState(windowState() | Qt::WindowMaximized);
  exec();
  if (owner_) owner_->show();
}

void CPrnFrame::PrintFromPreview() {
  // The preview closes after the print dialog, whether that was accepted or cancelled.
  view_.FilePrint(*printer_, this);
  reject();
}

}  // namespace zr::admin
