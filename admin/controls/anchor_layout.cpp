/*
 * Places anchored child controls. AnchorRect is pure geometry: it moves each kept edge by the
 * change in client size since the control was recorded. CAnchorLayout stores each control's
 * rectangle when it is added, together with the parent's first nonzero size. On Relayout it asks
 * AnchorRect for every control still alive and sets the new geometry. Controls flagged to hide
 * outside are hidden while they leave the client area.
 */
#include "admin/controls/anchor_layout.h"

namespace zr::admin {

AnchorPlacement AnchorRect(std::uint32_t flags, const QRect& recorded, const QRect& current,
                           const QSize& recorded_client, const QSize& client) {
  // Edges as the exclusive right and bottom of the control.
  int left = current.left();
  int right = current.left() + current.width();
  int top = current.top();
  int bottom = current.top() + current.height();
  const int recorded_right = recorded.left() + recorded.width();
  const int recorded_bottom = recorded.top() + recorded.height();
  // Example: recorded client 400x300, now 500x300, gives dw 100. A right-anchored control recorded
  // at left 300 and width 80 (right 380) goes to right 480 and left 400.
  const int dw = client.width() - recorded_client.width();
  const int dh = client.height() - recorded_client.height();

  const bool keep_left = flags & kAnchorLeft;
  const bool keep_right = flags & kAnchorRight;
  // With neither flag on an axis, the control keeps its current position and size on that axis.
  if (keep_left && keep_right) {
    left = recorded.left();
    right = recorded_right + dw;
  } else if (keep_right) {
    right = recorded_right + dw;
    left = right - current.width();
  } else if (keep_left) {
    left = recorded.left();
    right = left + current.width();
  }
  const bool keep_top = flags & kAnchorTop;
  const bool keep_bottom = flags & kAnchorBottom;
  if (keep_top && keep_bottom) {
    top = recorded.top();
    bottom = recorded_bottom + dh;
  } else if (keep_bottom) {
    bottom = recorded_bottom + dh;
    top = bottom - current.height();
  } else if (keep_top) {
    top = recorded.top();
    bottom = top + current.height();
  }

  AnchorPlacement placement;
  placement.rect = QRect(left, top, right - left, bottom - top);
  if (flags & kAnchorHideOutside) {
    // The whole new rectangle must lie within the client to count as inside; when it does not,
    // Relayout hides the control and leaves it at its old place.
    const bool inside = QRect(QPoint(0, 0), client).contains(placement.rect);
    placement.visible = inside;
    placement.moved = inside;
  }
  return placement;
}

void CAnchorLayout::Add(QWidget* control, std::uint32_t flags) {
  if (flags == 0 || control == nullptr) return;
  QWidget* parent = control->parentWidget();
  entries_.push_back({flags, control, control->geometry()});
  // Only the first nonzero parent size is kept. Every entry is measured against that one
  // reference, including entries added after the parent has grown.
  if (client_.isEmpty() && parent && !parent->size().isEmpty()) client_ = parent->size();
}

void CAnchorLayout::Relayout(QWidget* parent) {
  if (entries_.empty() || parent == nullptr || parent->window()->isMinimized()) return;
  const QSize client = parent->size();
  for (Entry& entry : entries_) {
    QWidget* control = entry.control;
    if (control == nullptr) continue;
    // The old area is invalidated before the move so the parent repaints what the control leaves
    // behind.
    parent->update(control->geometry());
    const AnchorPlacement placement = AnchorRect(entry.flags, entry.rect, control->geometry(), client_, client);
    if (entry.flags & kAnchorHideOutside) {
      if (placement.visible) {
        control->setGeometry(placement.rect);
        if (control->isHidden()) control->show();
      } else {
        control->hide();
      }
    } else {
      control->setGeometry(placement.rect);
      control->update();
    }
  }
}

}  // namespace zr::admin
