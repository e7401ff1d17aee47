// One page of the administration sheet: initialised when first shown, asked before it is left
// and when the sheet is confirmed.
#pragma once

#include <QSize>
#include <QWidget>

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

class CSetupBase;

class CSetupPage : public QWidget {
  Q_OBJECT
 public:
  CSetupPage(CSetupBase* sheet, QWidget* parent = nullptr) : QWidget(parent), sheet_(sheet) {}

  /// Remembers the page's present size as the one its form lays the controls out for. The sheet
  /// calls it before it gives the page a size of its own.
  void KeepDesignSize() { design_size_ = size(); }
  /// The page is being shown; the first time it initialises itself. It does so at its design
  /// size, so that anchors registered then measure from the size the controls were placed for,
  /// whatever size the sheet has given the page by now; the page then takes that size back.
  void Activate() {
    if (initialised_) return;
    initialised_ = true;
    const QSize shown = size();
    if (design_size_.isValid()) resize(design_size_);
    OnInitPage();
    if (design_size_.isValid()) resize(shown);
  }
  bool Initialised() const { return initialised_; }
  /// The page is about to be left; false keeps it.
  virtual bool OnKillActive() { return true; }
  /// The sheet is being confirmed; false keeps the sheet open.
  virtual bool OnOK() { return true; }

 protected:
  virtual void OnInitPage() = 0;
  CSetupBase* Sheet() const { return sheet_; }
  CAdoConnection& Database() const;

 private:
  CSetupBase* sheet_;
  QSize design_size_;  // invalid for a page outside a sheet: it initialises at the size it has
  bool initialised_ = false;
};

}  // namespace zr::admin
