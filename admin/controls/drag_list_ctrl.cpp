/*
 * A checkable row list whose rows the user reorders by dragging. A left press on a row arms a
 * drag. Moving past the start distance shows a translucent picture of the row that follows the
 * cursor and scrolls the list at its edges, and the release moves the row to where it was dropped.
 * Without a button held, resting on a row selects it when the hover timer fires. Column 0 holds
 * each row's check box and int32 parameter. After each click, rows with a kept parameter are
 * checked again, and with numbering the checked rows are counted in column 0. Hover, numbering and
 * grid lines work only after SetUp.
 */
#include "admin/controls/drag_list_ctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

#include "admin/controls/grid_lines.h"

namespace zr::admin {

// Rows are flat, selected whole and never edited; the single-shot hover timer ends in
// SelectHovered.
CDragListCtrl::CDragListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragEnabled(false);  // the list drags its rows itself
  hover_timer_.setSingleShot(true);
  hover_timer_.setInterval(kDefaultHoverMs);
  connect(&hover_timer_, &QTimer::timeout, this, &CDragListCtrl::SelectHovered);
}

// Mouse tracking is what lets buttonless moves reach HoverOver.
void CDragListCtrl::SetUp(bool numbering, const std::array<std::int32_t, 3>& kept_checked) {
  numbering_ = numbering;
  kept_checked_ = kept_checked;
  header()->setSectionsMovable(true);
  setMouseTracking(true);  // hover selection follows the cursor without a button held
  grid_lines_ = true;
  viewport()->update();
}

// Grid lines are painted over the row after the default drawing, in the palette's Mid colour.
void CDragListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeWidget::drawRow(painter, option, index);
  if (grid_lines_) DrawRowGridLines(*painter, option.rect, *header(), palette().color(QPalette::Mid));
}

// Only a change of row restarts the timer, so a row is selected once the cursor has rested on it
// for the whole interval; leaving every row stops the timer.
void CDragListCtrl::HoverOver(const QPoint& point) {
  const QModelIndex under = indexAt(point);
  const QModelIndex row = under.isValid() ? under.sibling(under.row(), 0) : QModelIndex();
  if (row == QModelIndex(hovered_)) return;  // still resting on the same row
  hovered_ = row;
  if (row.isValid()) {
    hover_timer_.start();
  } else {
    hover_timer_.stop();
  }
}

// Skipped while a button is down or a drag runs, so a late timeout cannot change the selection
// under a press.
void CDragListCtrl::SelectHovered() {
  if (!hovered_.isValid() || pressed_ || dragging_) return;
  selectionModel()->setCurrentIndex(hovered_, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Forgetting the hovered row makes re-entering that same row restart the timer.
void CDragListCtrl::leaveEvent(QEvent* event) {
  hover_timer_.stop();
  hovered_ = QPersistentModelIndex();
  QTreeWidget::leaveEvent(event);
}

// The grab covers only the row's visible part, and the label ignores input, so the list keeps
// receiving the mouse; an invalid row leaves no image.
void CDragListCtrl::BeginDragImage(int row, const QPoint& global) {
  QTreeWidgetItem* item = topLevelItem(row);
  if (!item) return;
  const QRect rect = visualItemRect(item).intersected(viewport()->rect());
  drag_image_ = std::make_unique<QLabel>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput);
  drag_image_->setAttribute(Qt::WA_ShowWithoutActivating);
  drag_image_->setAttribute(Qt::WA_TransparentForMouseEvents);
  drag_image_->setPixmap(viewport()->grab(rect));
  drag_image_->resize(rect.size());
  drag_image_->setWindowOpacity(0.75);  // the rows under it stay visible
  drag_image_->move(global - kDragHotSpot);
  drag_image_->show();
}

void CDragListCtrl::EndDragImage() { drag_image_.reset(); }

// The row is appended, so the index returned is the new row count minus 1.
int CDragListCtrl::AddRow(const QStringList& texts, std::int32_t parameter, bool checked) {
  auto* item = new QTreeWidgetItem(this, texts);  // owned by the list
  item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
  item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
  item->setData(0, Qt::UserRole, parameter);
  return indexOfTopLevelItem(item);
}

// Rows outside the list give 0.
std::int32_t CDragListCtrl::RowParameter(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item ? item->data(0, Qt::UserRole).toInt() : 0;
}

bool CDragListCtrl::IsChecked(int row) const {
  const QTreeWidgetItem* item = topLevelItem(row);
  return item && item->checkState(0) == Qt::Checked;
}

void CDragListCtrl::SetChecked(int row, bool checked) {
  if (QTreeWidgetItem* item = topLevelItem(row)) item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

// Renumbers even when numbering is off.
void CDragListCtrl::CheckAll() {
  for (int row = 0; row < topLevelItemCount(); ++row) SetChecked(row, true);
  Renumber();
}

// Checked, unchecked, checked rows read "1", "  ", "2"; column 0's text is overwritten.
void CDragListCtrl::Renumber() {
  int number = 0;
  for (int row = 0; row < topLevelItemCount(); ++row) {
    topLevelItem(row)->setText(0, IsChecked(row) ? QString::number(++number) : QStringLiteral("  "));
  }
}

// A target outside 0..count means the end; the clone keeps texts, check state and parameter.
void CDragListCtrl::MoveRow(int row, int target) {
  const int count = topLevelItemCount();
  if (row < 0 || row >= count) return;
  if (target < 0 || target > count) target = count;
  // A copy goes in first, then the dragged row goes; its index moves down when the copy is above.
  QTreeWidgetItem* copy = topLevelItem(row)->clone();
  insertTopLevelItem(target, copy);
  // Row 3 to target 0: the copy at 0 pushes the original to 4, which is deleted; row 1 to target 4
  // leaves the copy at 3.
  const int old_index = target <= row ? row + 1 : row;
  delete takeTopLevelItem(old_index);
  setCurrentItem(copy);
  if (numbering_) Renumber();
  header()->viewport()->update();
}

// Called after every click release, so unchecking such a row never lasts.
void CDragListCtrl::KeepChecked() {
  for (int row = 0; row < topLevelItemCount(); ++row) {
    if (std::find(kept_checked_.begin(), kept_checked_.end(), RowParameter(row)) != kept_checked_.end()) {
      SetChecked(row, true);
    }
  }
}

// Base handling comes first so the click still selects and toggles; a press off every row arms no
// drag.
void CDragListCtrl::mousePressEvent(QMouseEvent* event) {
  QTreeWidget::mousePressEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QModelIndex index = indexAt(event->position().toPoint());
  pressed_ = index.isValid();
  drag_row_ = index.isValid() ? index.row() : -1;
  press_point_ = event->position().toPoint();
}

void CDragListCtrl::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  const QPoint global = event->globalPosition().toPoint();
  if (pressed_ && !dragging_ && (point - press_point_).manhattanLength() >= QApplication::startDragDistance()) {
    // The viewport keeps the mouse while the button is down.
    dragging_ = true;
    hover_timer_.stop();
    viewport()->setCursor(Qt::DragMoveCursor);
    BeginDragImage(drag_row_, global);
  }
  // Buttonless moves feed the hover selection; the base handler still runs before a drag.
  if (!dragging_) {
    if (event->buttons() == Qt::NoButton) HoverOver(point);
    QTreeWidget::mouseMoveEvent(event);
    return;
  }
  if (drag_image_) drag_image_->move(global - kDragHotSpot);
  // Scroll one row while the cursor is on the first or last visible row, with the image hidden
  // so that it is not painted into the scrolled rows.
  const QModelIndex under = indexAt(point);
  if (under.isValid()) {
    const QModelIndex top = indexAt(QPoint(1, 1));
    const QModelIndex bottom = indexAt(QPoint(1, viewport()->height() - 2));
    // On the top visible row above row 0 the step is -1; on the bottom visible row before the last
    // it is +1.
    const int step = under == top && under.row() > 0 ? -1 : (under == bottom && under.row() + 1 < topLevelItemCount() ? 1 : 0);
    if (step != 0) {
      if (drag_image_) drag_image_->hide();
      verticalScrollBar()->setValue(verticalScrollBar()->value() + step);
      if (drag_image_) drag_image_->show();
    }
  }
}

// A plain click is rechecked and renumbered after the base handler, so a toggled box shows at once
// in the numbers.
void CDragListCtrl::mouseReleaseEvent(QMouseEvent* event) {
  const bool was_dragging = dragging_;
  pressed_ = false;
  dragging_ = false;
  if (!was_dragging) {
    QTreeWidget::mouseReleaseEvent(event);
    KeepChecked();
    if (numbering_) Renumber();
    return;
  }
  viewport()->unsetCursor();
  EndDragImage();
  const QPoint point = event->position().toPoint();
  // The rectangle reaches up over the header, so a drop on the header still counts as inside.
  if (!viewport()->rect().adjusted(0, -header()->height(), 0, 0).contains(point)) return;  // dropped outside the list
  // The row 10 pixels below the release point, at the list's left edge; none: the end.
  const QModelIndex target = indexAt(QPoint(1, point.y() + 10));
  MoveRow(drag_row_, target.isValid() ? target.row() : -1);
}

}  // namespace zr::admin
