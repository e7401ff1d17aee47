/*
 * Computes the status popup's and the recording popup's bar and text rectangles from a reference
 * rectangle: sizes and positions are worked out relative to the reference, then all four are
 * shifted by its top-left corner into screen coordinates.
 */
#include "player/popups/layout_popups.h"

namespace {

ScreenRect Moved(ScreenRect r, int dx, int dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

}  // namespace

PopupLayout LayoutPopups(const ScreenRect& reference) {
  const int width = reference.Width();
  const int height = reference.Height();
  PopupLayout layout;
  // The factors keep their single-precision values (and the +0.5 its double one), so the
  // rectangles come out to the pixel the same on every screen size.
  if (width == 800) {
    // An 800-wide reference keeps fixed 65-pixel-high rectangles: height 600 gives top 408 - 32 =
    // 376 and a bar from x 237 to 564.
    const int top = static_cast<int>(static_cast<float>(height) * 0.68f - 32);
    layout.statusBar = {237, top, 564, top + 65};
    layout.statusText = {335, top, 466, top + 65};
  } else {
    // Other widths scale. For 1024 x 768 the height is 83 (83.48 + 0.5), the top is 522.24 - 41 =
    // 481, the bar is 410 wide from x 307 and the text is 168 wide from x 428.
    const int popupHeight = static_cast<int>(static_cast<double>(static_cast<float>(height) * 0.108695656f) + 0.5);
    const int top = static_cast<int>(height * 0.68 - popupHeight / 2);
    const int barWidth = static_cast<int>(static_cast<double>(static_cast<float>(width) * 0.4f) + 0.5);
    const int textWidth = static_cast<int>(static_cast<double>(static_cast<float>(width) * 0.16393442f) + 0.5);
    layout.statusBar = {width / 2 - barWidth / 2, top, width / 2 - barWidth / 2 + barWidth, top + popupHeight};
    layout.statusText = {width / 2 - textWidth / 2, top, width / 2 - textWidth / 2 + textWidth, top + popupHeight};
  }
  const ScreenRect& bar = layout.statusBar;
  const ScreenRect& text = layout.statusText;
  // The recording popup takes the same sizes, 5 pixels right and 4 down from the reference corner.
  layout.recordingBar = {5, 4, 5 + bar.Width(), 4 + bar.Height()};
  layout.recordingText = {5, 4, 5 + text.Width(), 4 + text.Height()};

  for (ScreenRect* r : {&layout.statusBar, &layout.statusText, &layout.recordingBar, &layout.recordingText}) {
    *r = Moved(*r, reference.left, reference.top);
  }
  return layout;
}
