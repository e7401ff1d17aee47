// The status popup and the recording popup: a small window of the player's own drawing that
// shows a status text ("暂 停"), a one-line message, the volume or microphone bar, or a blinking
// text. This plain class keeps the mode, the rectangles, the timers and the canvas; its window
// only paints the canvas and hands keys on.
#pragma once

#include <QFont>
#include <QImage>
#include <string>
#include <string_view>
#include <vector>

#include "player/app/monitor_placement.h"
#include "player/app/timer_host.h"
#include "player/popups/popup_drawing.h"
#include "player/popups/popup_window.h"
#include "player/selection/select_screen_popups.h"

class COsdPopupDlg : public IPopupContent, public zr::player::ISelectScreenPopups {
 public:
  /// Timer ids: 1 hides the popup, 2 makes it blink.
  enum : int { kTimerHide = 1, kTimerBlink = 2 };
  static constexpr int kHideMs = 2000;
  static constexpr int kBlinkMs = 1000;

  COsdPopupDlg() = default;
  ~COsdPopupDlg() override;
  COsdPopupDlg(const COsdPopupDlg&) = delete;
  COsdPopupDlg& operator=(const COsdPopupDlg&) = delete;

  /// Stores where the popup sits with a bar or message and with a status text (before Create).
  void SetLayout(const ScreenRect& bar, const ScreenRect& text);
  void SetOwner(IPopupOwner* owner) { owner_ = owner; }
  /// The dialog's initialisation: fonts, pictures, the canvas of the bar's size; the window moves
  /// to the text rectangle, hidden. Either part may be null (no window, or no timers).
  void Create(IPopupWindow* window, ITimerHost* timers);

  /// A status text, blue, in the text rectangle; with `autoHide` it hides after 2000 ms, without
  /// it stays until a later popup replaces it.
  void ShowText(std::u16string_view text, int autoHide) override;
  /// A one-line yellow message in the bar rectangle, hidden after 2000 ms.
  void ShowMessage(std::u16string_view text) override;
  /// The volume bar for a level 0..50, hidden after 2000 ms.
  void ShowVolume(int level);
  /// The microphone bar for a level 0..50, hidden after 2000 ms.
  void ShowMic(int level);
  /// A blinking status text (on), or the popup hidden (off).
  void ShowBlinking(const std::u16string& text, int on);
  void OnTimer(int id);

  // IPopupContent
  void PaintWindow(QPainter& painter, const QRect& update, int width, int height) const override;
  void OnKey(int virtualKey) override;

  bool Visible() const { return visible_; }
  bool BarMode() const { return barMode_; }
  bool Blinking() const { return blinking_; }
  /// Where the window is now.
  const ScreenRect& WindowRect() const { return windowRect_; }
  const ScreenRect& BarRect() const { return barRect_; }
  const ScreenRect& TextRect() const { return textRect_; }
  /// The texts of the last drawing, in the order drawn (canvas coordinates).
  const std::vector<zr::popups::DrawnText>& Texts() const { return texts_; }
  /// The blue bar of the last volume or microphone drawing (empty when none).
  const ScreenRect& Bar() const { return bar_; }
  /// The background picture of the last drawing (130 or 131; 0 before any).
  int Background() const { return background_; }
  const QImage& Canvas() const { return canvas_; }

  /// The bar drawn for `level` on a bar area `barWidth` x `barHeight`, the filling starting at `left`.
  static ScreenRect BarFill(int barWidth, int barHeight, int left, int level);

 private:
  void ShowLevel(const char16_t* label, int barLeft, int level);
  // Starts a drawing on the canvas: picture `bitmap` stretched over `width` x `height`.
  void BeginDrawing(int bitmap, int width, int height);
  void DrawText(const zr::popups::DrawnText& text);
  void MoveTo(const ScreenRect& rect);
  void ShowWindow();
  void HideWindow();
  void Invalidate();

  IPopupOwner* owner_ = nullptr;
  IPopupWindow* window_ = nullptr;
  ITimerHost* timers_ = nullptr;
  ScreenRect barRect_, textRect_, windowRect_;
  bool visible_ = false, barMode_ = false, blinking_ = false;
  QImage canvas_;
  QFont bigFont_, smallFont_;
  QImage bitmapBar_, bitmapText_;
  std::vector<zr::popups::DrawnText> texts_;
  ScreenRect bar_;
  int background_ = 0;
};
