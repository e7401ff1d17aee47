// Keeps child controls attached to the edges of their parent while the parent is resized.
#pragma once

#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace zr::admin {

/// Anchor flags: which edges a control keeps.
enum AnchorFlags : std::uint32_t {
  kAnchorLeft = 0x1,    // keep the left edge
  kAnchorRight = 0x2,   // keep the distance of the right edge to the parent's right edge
  kAnchorTop = 0x4,
  kAnchorBottom = 0x8,
  kAnchorHideOutside = 0x10,  // hide while the new rectangle leaves the client area
};

/// Where an anchored control goes: its new rectangle and whether it is shown.
struct AnchorPlacement {
  QRect rect;
  bool visible = true;
  bool moved = true;  // false when hidden and left where it was
};

/// The new place of a control added at `recorded` when the parent's client size was
/// `recorded_client`, now `current` in a client of `client`. Pure geometry.
AnchorPlacement AnchorRect(std::uint32_t flags, const QRect& recorded, const QRect& current,
                           const QSize& recorded_client, const QSize& client);

class CAnchorLayout {
 public:
  /// Appends `control` with its current rectangle (flags 0: nothing); the first addition with a
  /// nonzero parent size records the parent's client size.
  void Add(QWidget* control, std::uint32_t flags);
  /// Places every control for the parent's current size; nothing before the first Add or while
  /// the window is minimised. Called from the parent's resizeEvent.
  void Relayout(QWidget* parent);
  std::size_t Count() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint32_t flags;
    QPointer<QWidget> control;
    QRect rect;
  };
  std::vector<Entry> entries_;
  QSize client_;
};

}  // namespace zr::admin
