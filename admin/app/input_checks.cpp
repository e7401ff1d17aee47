/*
 * Checks line-edit input for the pages. On a bad value each check shows a warning, focuses the
 * edit, selects its text and returns nothing, so a caller stops at the first field that fails.
 */
#include "admin/app/input_checks.h"

#include <QLineEdit>

#include <climits>

#include "platform/system/message_box.h"

namespace zr::admin {
namespace {

void Refuse(QLineEdit* edit, const QString& text) {
  system::ShowMessageBox(text.toStdU16String(), u"输入错误", system::kMbOk | system::kMbIconWarning);
  edit->setFocus();
  edit->selectAll();
}

}  // namespace

std::optional<int> TakeInteger(QLineEdit* edit, int min, int max) {
  bool ok = false;
  // The text is read as a 64-bit number, so values beyond int's range fail the range test instead
  // of wrapping. Surrounding blanks are dropped first.
  const long long value = edit->text().trimmed().toLongLong(&ok);
  if (!ok || value < min || value > max) {
    // When the full int range is allowed, the message names no bounds.
    if (min == INT_MIN && max == INT_MAX) {
      Refuse(edit, QStringLiteral("请输入一个整数。"));
    } else {
      Refuse(edit, QStringLiteral("请输入一个介于 %1 和 %2 之间的整数。").arg(min).arg(max));
    }
    return std::nullopt;
  }
  return static_cast<int>(value);
}

std::optional<QString> TakeText(QLineEdit* edit, int max_length) {
  const QString text = edit->text();
  if (text.size() > max_length) {
    Refuse(edit, QStringLiteral("请输入不超过 %1 个字符。").arg(max_length));
    return std::nullopt;
  }
  return text;
}

void InputError(const QString& text, QWidget* focus) {
  system::ShowMessageBox(text.toStdU16String(), u"输入错误", system::kMbOk | system::kMbIconWarning);
  if (focus) focus->setFocus();
}

}  // namespace zr::admin
