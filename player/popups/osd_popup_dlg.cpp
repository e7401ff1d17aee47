/*
 * Drives the status and recording popup. Each Show call redraws the shared canvas with a
 * background picture and texts, moves the window between the bar and text rectangles only when the
 * mode changes, shows it and starts the hide or blink timer. The canvas is sized to the bar
 * rectangle once in Create, and PaintWindow copies the current mode's part of it. Timer ticks
 * return through the handler set in Create, and the hide tick also tells the owner.
 */
#include "player/popups/osd_popup_dlg.h"

#include <QPainter>

#include "platform/system/text_codec.h"
#include "platform/widgets/color_ref.h"

using zr::popups::DrawnText;
using zr::popups::TextAlign;

namespace {

constexpr std::uint32_t kBlue = 0xFF0000;
constexpr std::uint32_t kYellow = 0xFFFF;
constexpr int kBigFont = 34;
constexpr int kSmallFont = 24;

}  // namespace

COsdPopupDlg::~COsdPopupDlg() {
  // The handler is cleared before the timers stop so that no later tick can call into the
  // destroyed object.
  if (timers_) {
    timers_->SetHandler({});
    timers_->StopTimer(kTimerHide);
    timers_->StopTimer(kTimerBlink);
  }
}

void COsdPopupDlg::SetLayout(const ScreenRect& bar, const ScreenRect& text) {
  barRect_ = bar;
  textRect_ = text;
}

void COsdPopupDlg::Create(IPopupWindow* window, ITimerHost* timers) {
  window_ = window;
  timers_ = timers;
  if (timers_) timers_->SetHandler([this](int id) { OnTimer(id); });
  bigFont_ = zr::popups::HeavySongTi(kBigFont);
  smallFont_ = zr::popups::HeavySongTi(kSmallFont);
  bitmapBar_ = zr::popups::LoadPlayerBitmap(130);
  bitmapText_ = zr::popups::LoadPlayerBitmap(131);
  // Without a bar size the canvas stays null: drawing then only records texts and PaintWindow
  // paints nothing, so SetLayout must come first.
  if (barRect_.Width() > 0 && barRect_.Height() > 0) {
    canvas_ = QImage(barRect_.Width(), barRect_.Height(), QImage::Format_RGB32);
    canvas_.fill(Qt::black);
  }
  barMode_ = false;
  MoveTo(textRect_);
}

void COsdPopupDlg::BeginDrawing(int bitmap, int width, int height) {
  texts_.clear();
  bar_ = {};
  background_ = bitmap;
  // The texts and bar are reset even without a canvas, so Texts() and Bar() describe only the
  // latest drawing.
  if (canvas_.isNull()) return;
  QPainter painter(&canvas_);
  const QImage& picture = bitmap == 130 ? bitmapBar_ : bitmapText_;
  if (!picture.isNull()) painter.drawImage(QRect(0, 0, width, height), picture);
}

void COsdPopupDlg::DrawText(const DrawnText& text) {
  texts_.push_back(text);
  if (canvas_.isNull()) return;
  QPainter painter(&canvas_);
  zr::popups::DrawShadowedText(painter, text, text.fontHeight == kSmallFont ? smallFont_ : bigFont_);
}

void COsdPopupDlg::ShowText(std::u16string_view text, int autoHide) {
  const int width = textRect_.Width(), height = textRect_.Height();
  BeginDrawing(131, width, height);
  // The window moves only on a change of mode, so repeated status texts do not move it again.
  if (barMode_) MoveTo(textRect_);
  DrawText({std::u16string(text), {0, 0, width, height}, kBlue, TextAlign::Centre, kBigFont});
  barMode_ = false;
  ShowWindow();
  Invalidate();
  if (!timers_) return;
  if (autoHide) {
    timers_->StartTimer(kTimerHide, kHideMs);
  } else {
    // A text that stays ("暂 停") must not be hidden by the timer of an earlier popup.
    timers_->StopTimer(kTimerHide);
  }
}

void COsdPopupDlg::ShowMessage(std::u16string_view text) {
  const int width = barRect_.Width(), height = barRect_.Height();
  BeginDrawing(130, width, height);
  DrawText({std::u16string(text), {0, 0, width, height}, kYellow, TextAlign::Centre, kBigFont});
  if (!barMode_) MoveTo(barRect_);
  barMode_ = true;
  ShowWindow();
  Invalidate();
  if (timers_) timers_->StartTimer(kTimerHide, kHideMs);
}

void COsdPopupDlg::ShowVolume(int level) { ShowLevel(u"音量", 88, level); }

void COsdPopupDlg::ShowMic(int level) { ShowLevel(u"麦克风", 123, level); }

ScreenRect COsdPopupDlg::BarFill(int barWidth, int barHeight, int left, int level) {
  // 0.02 stays a single-precision factor: a full bar may end one pixel short.
  const float length = static_cast<float>(barWidth - 53 - left) * 0.02f * static_cast<float>(level);
  // With a 327 x 65 area, a start at 88 and level 25, the length is (327 - 53 - 88) * 0.02 * 25 =
  // 93. That gives x 88 to 181 and y 21 to 43: a bar 22 pixels high, vertically centred.
  return {left, barHeight / 2 - 11, left + static_cast<int>(length), barHeight / 2 + 11};
}

void COsdPopupDlg::ShowLevel(const char16_t* label, int barLeft, int level) {
  const int width = barRect_.Width(), height = barRect_.Height();
  BeginDrawing(130, width, height);
  DrawText({label, {13, 0, width, height}, kYellow, TextAlign::Left, kBigFont});
  // The number sits right-aligned 16 pixels in from the right edge, and the label starts 13 pixels
  // in from the left.
  DrawText({zr::text::Utf8ToUtf16(std::to_string(level)), {0, 0, width - 16, height}, kYellow, TextAlign::Right, kBigFont});
  bar_ = BarFill(width, height, barLeft, level);
  if (!canvas_.isNull() && bar_.Width() > 0 && bar_.Height() > 0) {
    QPainter painter(&canvas_);
    painter.fillRect(QRect(bar_.left, bar_.top, bar_.Width(), bar_.Height()), zr::widgets::ToQColor(kBlue));
  }
  if (!barMode_) MoveTo(barRect_);
  barMode_ = true;
  ShowWindow();
  Invalidate();
  if (timers_) timers_->StartTimer(kTimerHide, kHideMs);
}

void COsdPopupDlg::ShowBlinking(const std::u16string& text, int on) {
  if (!on) {
    blinking_ = false;
    HideWindow();
    if (timers_) timers_->StopTimer(kTimerBlink);
    return;
  }
  // ShowText with autoHide 0 stops any pending hide, so from here on only the blink timer changes
  // the window; the later ShowWindow does nothing because ShowText already showed it.
  ShowText(text, 0);
  blinking_ = true;
  ShowWindow();
  Invalidate();
  if (timers_) timers_->StartTimer(kTimerBlink, kBlinkMs);
}

void COsdPopupDlg::OnTimer(int id) {
  if (id == kTimerHide) {
    if (timers_) timers_->StopTimer(kTimerHide);
    HideWindow();
    if (owner_) owner_->OnPopupHidden();
  } else if (id == kTimerBlink) {
    if (blinking_) {
      // Blinking toggles the window directly, since ShowWindow does nothing while visible_ is set.
      visible_ = !visible_;
      if (window_) window_->SetShown(visible_);
    } else {
      // A blink tick that arrives after blinking was switched off hides the popup and stops its
      // timer.
      HideWindow();
      if (timers_) timers_->StopTimer(kTimerBlink);
    }
  }
}

void COsdPopupDlg::PaintWindow(QPainter& painter, const QRect& update, int width, int height) const {
  if (canvas_.isNull()) return;
  // The canvas has the bar's size. Only its top-left part, of the current mode's size, is
  // stretched over the window and clipped to the area being repainted.
  const ScreenRect& mode = barMode_ ? barRect_ : textRect_;
  painter.save();
  painter.setClipRect(update);
  painter.drawImage(QRect(0, 0, width, height), canvas_, QRect(0, 0, mode.Width(), mode.Height()));
  painter.restore();
}

void COsdPopupDlg::OnKey(int virtualKey) {
  if (owner_) owner_->OnPopupKey(virtualKey);
}

void COsdPopupDlg::MoveTo(const ScreenRect& rect) {
  windowRect_ = rect;
  if (window_) window_->Move(rect);
}

void COsdPopupDlg::ShowWindow() {
  // A repeated show is skipped while the popup is already visible.
  if (visible_) return;
  visible_ = true;
  if (window_) window_->SetShown(true);
}

void COsdPopupDlg::HideWindow() {
  visible_ = false;
  if (window_) window_->SetShown(false);
}

void COsdPopupDlg::Invalidate() {
  if (window_) window_->Invalidate();
}
