// The export dialog's field list: rows with check boxes that the user reorders by dragging; with
// numbering on, column 0 of every checked row shows its place among the checked rows.
#pragma once

#include <QLabel>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <memory>

namespace zr::admin {

class CDragListCtrl : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CDragListCtrl(QWidget* parent = nullptr);

  /// How long the cursor rests on a row before hover selection selects it.
  static constexpr int kDefaultHoverMs = 400;
  /// Where the cursor holds the drag image, from its top left corner.
  static constexpr QPoint kDragHotSpot{8, 8};

  /// Turns on check boxes, grid lines, header drag and drop and hover selection, and remembers
  /// the numbering flag and the three row parameters whose rows are always kept checked.
  void SetUp(bool numbering, const std::array<std::int32_t, 3>& kept_checked);
  void SetHoverTime(int milliseconds) { hover_timer_.setInterval(milliseconds); }
  bool GridLines() const { return grid_lines_; }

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
  /// The picture of the dragged row that follows the cursor; null when no row is dragged.
  const QLabel* DragImage() const { return drag_image_.get(); }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void KeepChecked();
  void BeginDragImage(int row, const QPoint& global);
  void EndDragImage();
  void HoverOver(const QPoint& point);
  void SelectHovered();

  bool numbering_ = false;
  std::array<std::int32_t, 3> kept_checked_{};
  bool pressed_ = false;
  bool dragging_ = false;
  int drag_row_ = -1;
  QPoint press_point_;
  bool grid_lines_ = false;
  std::unique_ptr<QLabel> drag_image_;
  QTimer hover_timer_;
  QPersistentModelIndex hovered_;
};

}  // namespace zr::admin
