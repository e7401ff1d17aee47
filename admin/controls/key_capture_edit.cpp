/*
 * Shows one captured key in a read-only edit: event() sends every key but Tab and Backtab to
 * keyPressEvent, which maps it to a virtual-key code and stores it with SetKey, and a right-button
 * release stores 0.
 */
#include "admin/controls/key_capture_edit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/widgets/virtual_keys.h"

namespace zr::admin {

QString KeyName(std::uint16_t code) {
  if (code == 0) return {};
  // Digits and letters have codes equal to their ASCII characters; codes 112..123 map to F1..F12,
  // since 112 minus 111 gives 1.
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return QString(QChar(code));
  if (code >= 112 && code <= 123) return QStringLiteral("F%1").arg(code - 111);
  switch (code) {
    case 8: return QStringLiteral("Backspace");
    case 9: return QStringLiteral("Tab");
    case 13: return QStringLiteral("Enter");
    case 16: return QStringLiteral("Shift");
    case 17: return QStringLiteral("Ctrl");
    case 18: return QStringLiteral("Alt");
    case 27: return QStringLiteral("Esc");
    case 32: return QStringLiteral("Space");
    case 33: return QStringLiteral("PageUp");
    case 34: return QStringLiteral("PageDown");
    default: return QString::number(code);
  }
}

CKeyCaptureEdit::CKeyCaptureEdit(QWidget* parent) : QLineEdit(parent) {
  setReadOnly(true);
  setContextMenuPolicy(Qt::PreventContextMenu);
}

void CKeyCaptureEdit::SetKey(std::uint16_t code) {
  code_ = code;
  setText(KeyName(code));
}

bool CKeyCaptureEdit::event(QEvent* event) {
  // Tab still moves the focus; every other key, Enter and Esc among them, is captured here.
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    const bool focus_key = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
    if (!focus_key) {
      // Accepting the shortcut override keeps window shortcuts from taking the key, so it arrives
      // as a key press.
      if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
      }
      keyPressEvent(key);
      return true;
    }
  }
  return QLineEdit::event(event);
}

void CKeyCaptureEdit::keyPressEvent(QKeyEvent* event) {
  const int code = widgets::VirtualKeyFromQt(event->key(), event->modifiers());
  // A key that yields no code leaves the current key shown.
  if (code > 0) SetKey(static_cast<std::uint16_t>(code));
  event->accept();
}

void CKeyCaptureEdit::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    SetKey(0);
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

// The event is swallowed, so a right click opens no menu; the release clears the key instead.
void CKeyCaptureEdit::contextMenuEvent(QContextMenuEvent* event) { event->accept(); }

}  // namespace zr::admin
