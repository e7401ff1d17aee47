// The export dialog's field list: rows with check boxes that the user reorders by dragging; with
// numbering on, column 0 of every checked row shows its place among the checked rows.
#pragma once

#include <QTreeWidget>

#include <array>
#include <cstdint>

namespace zr::admin {

class CDragListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CDragListCtrl(QWidget* parent = nullptr);

  /// Turns on check boxes and grid lines and remembers the numbering flag and the three row
  /// parameters whose rows are always kept checked.
  void SetUp(bool numbering, const std::array<std::int32_t, 3>& kept_checked);

  /// Appends a row: its texts and its row parameter.
  int AddRow(const QStringList& texts, std::int32_t parameter, bool checked);
  std::int32_t RowParameter(int row) const;
  bool IsChecked(int row) const;
  void SetChecked(int row, bool checked);

  /// Checks every row, then renumbers.
  void CheckAll();
  /// Column 0 of each row from the top: the next number from 1 when checked, two blanks when not.
  void Renumber();
  /// Moves `row` to before `target` (the end for -1 or a target past the last row), keeping its
  /// texts, check state and parameter; renumbers with numbering on.
  void MoveRow(int row, int target);

  bool Dragging() const { return dragging_; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void KeepChecked();

  bool numbering_ = false;
  std::array<std::int32_t, 3> kept_checked_{};
  bool pressed_ = false;
  bool dragging_ = false;
  int drag_row_ = -1;
  QPoint press_point_;
};

}  // namespace zr::admin
