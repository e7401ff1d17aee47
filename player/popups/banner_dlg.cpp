/*
 * Scrolls one line of text right to left across a grey strip for a set number of passes. Create
 * binds the window and the timer host, SetText sizes the canvas and measures the text, and Show
 * starts or stops the scroll timer. Each tick redraws the canvas and invalidates the window, and
 * PaintWindow then copies from the canvas. Keys pressed in the banner go to the owner given with
 * the text.
 */
#include "player/popups/banner_dlg.h"

#include <QFontMetrics>
#include <QPainter>

#include "platform/widgets/color_ref.h"

namespace {

constexpr std::uint32_t kGrey = 0x5C5C5C;
constexpr std::uint32_t kCyan = 0xFFFF00;
constexpr int kFontHeight = 36;

}  // namespace

CBannerDlg::~CBannerDlg() {
  if (timers_) {
    // The handler captures this, so it is cleared before the object goes away.
    timers_->SetHandler({});
    timers_->StopTimer(kTimerScroll);
  }
}

void CBannerDlg::SetRect(int left, int top, int right, int bottom) { strip_ = {left, top, right, bottom}; }

void CBannerDlg::Create(IPopupWindow* window, ITimerHost* timers) {
  window_ = window;
  timers_ = timers;
  if (timers_) timers_->SetHandler([this](int id) { OnTimer(id); });
  font_ = zr::popups::HeavySongTi(kFontHeight);
  if (window_) window_->Move(strip_);
}

void CBannerDlg::SetText(IPopupOwner* owner, const std::u16string& text) {
  owner_ = owner;
  text_ = text;
  ready_ = false;
  // With an empty strip, ready_ stays false and PaintWindow draws nothing.
  if (strip_.Width() <= 0 || strip_.Height() <= 0) return;
  canvas_ = QImage(strip_.Width(), strip_.Height(), QImage::Format_RGB32);
  if (canvas_.isNull()) return;
  canvas_.fill(zr::widgets::ToQColor(kGrey));
  const QFontMetrics metrics(font_);
  textWidth_ = metrics.horizontalAdvance(QString::fromStdU16String(text_));
  textHeight_ = metrics.height();
  ready_ = true;
}

void CBannerDlg::Show(int on, int passes) {
  if (on) {
    passesToRun_ = passes;
    passesDone_ = 0;
    offset_ = 0;
    if (timers_) timers_->StartTimer(kTimerScroll, kScrollMs);
    SetShown(true);
  } else {
    if (timers_) timers_->StopTimer(kTimerScroll);
    SetShown(false);
  }
}

void CBannerDlg::OnTimer(int id) {
  if (id != kTimerScroll) return;
  const int width = strip_.Width(), height = strip_.Height();
  if (!canvas_.isNull()) canvas_.fill(zr::widgets::ToQColor(kGrey));
  // The text starts at the strip's right edge and moves left kStepPixels per tick; x is taken
  // before the step. Example: a strip 400 wide with text 200 wide ends a pass when offset_ reaches
  // 620.
  const int x = width - offset_;
  offset_ += kStepPixels;
  // A pass ends once the text's last character has left the strip by 20 pixels.
  if (offset_ >= textWidth_ + width + 20) {
    offset_ = 0;
    ++passesDone_;
    // With passes of 0 or less, the banner hides after the first pass.
    if (passesDone_ >= passesToRun_) {
      if (timers_) timers_->StopTimer(kTimerScroll);
      SetShown(false);
      return;
    }
  }
  lastText_ = {text_, {x, 0, width, height}, kCyan, zr::popups::TextAlign::Left, kFontHeight};
  if (!canvas_.isNull()) {
    QPainter painter(&canvas_);
    zr::popups::DrawShadowedText(painter, lastText_, font_);
  }
  if (window_) window_->Invalidate();
}

void CBannerDlg::PaintWindow(QPainter& painter, const QRect& update, int, int) const {
  if (!ready_ || canvas_.isNull()) return;
  // Only the updated area is copied, at the same position.
  painter.drawImage(update.topLeft(), canvas_, update);
}

void CBannerDlg::OnKey(int virtualKey) {
  if (owner_) owner_->OnPopupKey(virtualKey);
}

void CBannerDlg::SetShown(bool shown) {
  shown_ = shown;
  if (window_) window_->SetShown(shown);
}
