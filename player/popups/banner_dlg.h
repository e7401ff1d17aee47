// The scrolling banner: a grey strip at the top of the video monitor across which a cyan text
// moves right to left, a given number of passes, every few songs. This plain class keeps the
// strip, the text, the passes and the canvas; its window only copies the canvas.
#pragma once

#include <QFont>
#include <QImage>
#include <string>

#include "player/app/monitor_placement.h"
#include "player/app/timer_host.h"
#include "player/popups/popup_drawing.h"
#include "player/popups/popup_window.h"

class CBannerDlg : public IPopupContent {
 public:
  /// Timer 1 moves the text.
  enum : int { kTimerScroll = 1 };
  static constexpr int kScrollMs = 150;
  static constexpr int kStepPixels = 5;

  CBannerDlg() = default;
  ~CBannerDlg() override;
  CBannerDlg(const CBannerDlg&) = delete;
  CBannerDlg& operator=(const CBannerDlg&) = delete;

  /// The strip in screen coordinates (before Create).
  void SetRect(int left, int top, int right, int bottom);
  /// The dialog's initialisation: the font; the window moves to the strip. Either part may be null.
  void Create(IPopupWindow* window, ITimerHost* timers);
  /// Stores the owner and the text, makes the canvas and measures the text.
  void SetText(IPopupOwner* owner, const std::u16string& text);
  /// on: runs `passes` passes from the right edge; off: stops and hides at once.
  void Show(int on, int passes);
  void OnTimer(int id);

  // IPopupContent
  void PaintWindow(QPainter& painter, const QRect& update, int width, int height) const override;
  void OnKey(int virtualKey) override;

  const ScreenRect& StripRect() const { return strip_; }
  bool Ready() const { return ready_; }
  bool Shown() const { return shown_; }
  int TextWidth() const { return textWidth_; }
  int PassesToRun() const { return passesToRun_; }
  int PassesDone() const { return passesDone_; }
  int Offset() const { return offset_; }
  /// The text of the last tick that drew one (canvas coordinates), its left edge the scroll position.
  const zr::popups::DrawnText& LastText() const { return lastText_; }
  const QImage& Canvas() const { return canvas_; }

 private:
  void SetShown(bool shown);

  IPopupOwner* owner_ = nullptr;
  IPopupWindow* window_ = nullptr;
  ITimerHost* timers_ = nullptr;
  ScreenRect strip_;
  std::u16string text_;
  QImage canvas_;
  QFont font_;
  int textWidth_ = 0, textHeight_ = 0;
  bool ready_ = false;
  bool shown_ = false;
  int passesToRun_ = 0, passesDone_ = 0, offset_ = 0;
  zr::popups::DrawnText lastText_;
};
