// One page of the administration sheet: initialised when first shown, asked before it is left
// and when the sheet is confirmed.
#pragma once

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

  /// The page is being shown; the first time it initialises itself.
  void Activate() {
    if (!initialised_) {
      initialised_ = true;
      OnInitPage();
    }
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
  bool initialised_ = false;
};

}  // namespace zr::admin
