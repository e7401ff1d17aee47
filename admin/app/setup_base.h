// The administration program's sheet: the pages in a tab control, the confirm and cancel buttons,
// the link button, a size grip and the database connection every page uses.
#pragma once

#include <QDialog>

#include <memory>
#include <vector>

#include "admin/controls/anchor_layout.h"
#include "shared/db/ado_connection.h"

class QPushButton;
class QSizeGrip;
class QTabWidget;

namespace zr::admin {

class CImageButton;
class CSetupPage;

class CSetupBase : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kLinkButtonId = 0x6526;

  /// Opens ProgramFolder() + "Tarvo.dat" with the venue's database password and builds the pages.
  explicit CSetupBase(QWidget* parent = nullptr);
  ~CSetupBase() override;

  bool DatabaseOpened() const { return opened_; }
  /// Whether the database opened read-only (a file without write permission, a read-only
  /// file system): the pages show it, nothing they change can be stored.
  bool DatabaseReadOnly() const;
  CAdoConnection& Database() { return connection_; }
  QTabWidget* Tabs() const { return tabs_; }
  CSetupPage* Page(int index) const;
  QPushButton* ConfirmButton() const { return confirm_; }
  QPushButton* CancelButton() const { return cancel_; }
  CImageButton* LinkButton() const { return link_; }

  /// Adds `page` after the pages there are, with the tab text `title`; the sheet owns it.
  void AddOwnedPage(std::unique_ptr<CSetupPage> page, const QString& title);

  /// The sheet's caption.
  static QString Caption();
  /// The maker's web address shown on the link button.
  static QString WebSite();

 public slots:
  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void AddPage(CSetupPage* page, const QString& title);
  void PageChanging(int index);
  /// Shows the page at `index` without asking the page that is left (it was asked already).
  void ShowPageUnasked(int index);
  /// The link button's font and text: twice the sheet's font where the address fits on one
  /// line, a smaller one down to the sheet's own size, the address shortened in the middle
  /// beyond that.
  void FitLinkText(const QString& text);

  CAdoConnection connection_;
  bool opened_ = false;
  QTabWidget* tabs_ = nullptr;
  QPushButton* confirm_ = nullptr;
  QPushButton* cancel_ = nullptr;
  CImageButton* link_ = nullptr;
  QSizeGrip* grip_ = nullptr;
  CAnchorLayout anchors_;
  std::vector<CSetupPage*> pages_;
  int current_ = -1;
  bool reverting_ = false;
};

/// Builds the sheet, with the content pages after its own when `content` is set; when the
/// database does not open, shows the one warning and returns null.
std::unique_ptr<CSetupBase> StartSetup(bool content = false);

}  // namespace zr::admin
