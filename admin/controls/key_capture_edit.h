// A read-only edit that captures one key: it shows the key's name and holds its Windows
// virtual-key code (0 = none); a right click empties it.
#pragma once

#include <QLineEdit>

#include <cstdint>

namespace zr::admin {

/// The name shown for a virtual-key code: empty for 0, the character for digits and letters,
/// "F1".."F12", the named keys, else the code in decimal.
QString KeyName(std::uint16_t code);

class CKeyCaptureEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit CKeyCaptureEdit(QWidget* parent = nullptr);

  void SetKey(std::uint16_t code);
  std::uint16_t Key() const { return code_; }

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  std::uint16_t code_ = 0;
};

}  // namespace zr::admin
