// What the tests of the two song-table pages share: controls found by name, dialogs confirmed,
// and the list's and the message boxes' texts as UTF-8 for comparison.
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QObject>

#include <string>
#include <vector>

#include "admin/controls/column_sort_list.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

namespace zr::admin::testing {

/// The child `name` of `parent`; a failure when there is none.
template <typename T>
T* Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

/// Confirms a dialog the way its OK button does.
inline int Confirm(QDialog& dialog) {
  dialog.accept();
  return dialog.result();
}

/// The texts of `column`, row by row.
inline std::vector<std::string> ColumnTexts(const CColumnSortList& list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.RowCount(); ++row) texts.push_back(text::Utf16ToUtf8(list.CellText(row, column)));
  return texts;
}

/// The message boxes shown, from the `from`th on, as "caption:text".
inline std::vector<std::string> MessageTexts(const system::RecordingMessageBoxes& boxes, std::size_t from = 0) {
  std::vector<std::string> texts;
  const auto& requests = boxes.Requests();
  for (std::size_t i = from; i < requests.size(); ++i) {
    texts.push_back(text::Utf16ToUtf8(requests[i].caption + u":" + requests[i].text));
  }
  return texts;
}

}  // namespace zr::admin::testing
