// The print and preview frame of one job: a top-level window that either prints at once or shows
// the preview with its tool bar. The job's steps are callbacks of the window that asked for it:
// one prepares (and says how many pages there are), one draws a page, one asks for the printer.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "admin/printing/song_book_layout.h"

class QPainter;
class QPrinter;
class QPrintPreviewWidget;
class QPushButton;
class QToolBar;

namespace zr::admin {

/// What a job knows while it runs: its page range and the page being drawn.
struct CPrintInfo {
  int maxPage = 0;      // set by the prepare step; 0 means nothing to print
  int fromPage = 1;     // the range the print dialog chose
  int toPage = 0;
  int currentPage = 0;  // 1-based, while a page is drawn
  bool preview = false;
  DeviceMetrics metrics;
};

/// The job's callbacks.
struct PrintCallbacks {
  /// Lays out the job before its pages are drawn; sets info.maxPage.
  std::function<void(CPrintInfo& info)> prepare;
  /// Draws page info.currentPage.
  std::function<void(QPainter& painter, CPrintInfo& info)> draw;
  /// The print dialog on `printer`; false when cancelled.
  std::function<bool(QPrinter& printer, QWidget* parent)> choosePrinter;
};

/// Runs a job's steps on a printer: prepare, then each page of the chosen range.
class CWrapperView {
 public:
  explicit CWrapperView(PrintCallbacks callbacks) : callbacks_(std::move(callbacks)) {}

  /// Prepares and draws the job on `printer` (nothing is drawn when there is nothing to print).
  /// Returns the pages drawn.
  int PrintTo(QPrinter& printer, bool preview);
  /// The print dialog, then the pages; false when the dialog was cancelled.
  bool FilePrint(QPrinter& printer, QWidget* parent);
  /// The page count the last preparation gave.
  int LastMaxPage() const { return lastMaxPage_; }

 private:
  PrintCallbacks callbacks_;
  int lastMaxPage_ = 0;
};

/// The preview: the tool bar over Qt's preview of the job's pages.
class CMyPreviewView : public QWidget {
  Q_OBJECT
 public:
  CMyPreviewView(CWrapperView& view, QPrinter& printer, QWidget* parent);

  QPrintPreviewWidget* Preview() const { return preview_; }
  QToolBar* Bar() const { return bar_; }
  QPushButton* PrintButton() const { return print_; }
  QPushButton* Button(int id) const;

  /// Ids of the tool bar's buttons.
  static constexpr int kPrintId = 58116, kNextId = 58114, kPrevId = 58115, kPagesId = 58113,
                       kZoomInId = 58117, kZoomOutId = 58118, kCloseId = 58112;

 signals:
  void printRequested();
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateButtons();

  QToolBar* bar_ = nullptr;
  QPrintPreviewWidget* preview_ = nullptr;
  QPushButton* print_ = nullptr;
  QPushButton* next_ = nullptr;
  QPushButton* prev_ = nullptr;
  QPushButton* pages_ = nullptr;
  QPushButton* zoomIn_ = nullptr;
  QPushButton* zoomOut_ = nullptr;
  QPushButton* close_ = nullptr;
  bool twoPages_ = false;
};

class CPrnFrame : public QDialog {
  Q_OBJECT
 public:
  /// A frame for one job of `owner`: direct printing, or a preview. Without a title the window
  /// is called after the owner's caption + " (预览)", or "打印预览".
  CPrnFrame(PrintCallbacks callbacks, QWidget* owner, bool directPrint, const QString& title = {});
  ~CPrnFrame() override;

  /// Runs the job: a direct print returns after the print dialog and the pages; a preview
  /// returns when it closes. The owner is hidden while the preview is open.
  void Run();

  CMyPreviewView* PreviewView() const { return previewView_; }
  QPrinter& Printer() { return *printer_; }

 private:
  void PrintFromPreview();

  CWrapperView view_;
  QPointer<QWidget> owner_;
  bool directPrint_;
  std::unique_ptr<QPrinter> printer_;
  CMyPreviewView* previewView_ = nullptr;
};

}  // namespace zr::admin
