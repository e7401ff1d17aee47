// The standard messages of the pages' input checks, and the checks themselves.
#pragma once

#include <QString>

#include <optional>

class QLineEdit;
class QWidget;

namespace zr::admin {

/// The integer in `edit` when it lies in min..max; otherwise the range message is shown, the
/// edit takes the focus and nothing is returned.
std::optional<int> TakeInteger(QLineEdit* edit, int min, int max);
/// The text of `edit` when it has at most `max_length` characters; otherwise the length message.
std::optional<QString> TakeText(QLineEdit* edit, int max_length);
/// Shows a warning titled "输入错误" and gives the focus to `focus` (none: nobody).
void InputError(const QString& text, QWidget* focus = nullptr);

}  // namespace zr::admin
