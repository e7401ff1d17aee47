/*
 * Runs the preview inside a page. Init makes the video widget over the given area, makes it the
 * player's owner window and wires the seek bar and buttons. Selecting a song with automatic play
 * stops any current play, puts the picture back in its area and plays the file with its track
 * settings. A 100 ms timer then maps the player's position onto the 0..1000 seek bar. The graph's
 * notices come through the video widget's message handler and stop the preview at the end of the
 * song or on an abort. A double click on the video switches between the area and the whole page,
 * or full screen when that box is ticked.
 */
#include "admin/pages/song_preview.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimerEvent>
#include <QWindow>

#include <algorithm>

#include "platform/media/media_types.h"
#include "platform/widgets/video_widget.h"

namespace zr::admin {
namespace {

// The seek bar counts thousandths of the song's length, so 1000 is the end of the song.
constexpr int kSeekRange = 1000;
constexpr int kSeekLine = 1;
constexpr int kSeekPage = 48;
constexpr int kPositionPeriodMs = 100;

// The play button's text is the playing state: OnPlayPause compares it with kPlay to decide
// whether to run or to pause.
const QString kPlay = QStringLiteral("播 放");
const QString kPause = QStringLiteral("暂 停");

}  // namespace

CSongPreview::CSongPreview(SongPreviewControls controls) : QObject(controls.page), controls_(controls) {}

CSongPreview::~CSongPreview() {
  player_.Close();
  player_.SetOwnerWindow(nullptr);
}

// Init must run before any method that reaches video_, because PlaceVideo, RaiseVideo and
// ToggleEnlarged dereference it without a check. Only PageResized tests it first.
void CSongPreview::Init() {
  // The video's native window would make every other control of the page a native window too,
  // which X then shows with another page's pixels after a page change: the video is the only one.
  QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
  video_ = new widgets::CVideoWidget(controls_.page);
  video_->setObjectName(QStringLiteral("video"));
  video_->SetMessageHandler(
      [this](unsigned message, std::uintptr_t wParam, std::intptr_t lParam) { OnGraphMessage(message, wParam, lParam); });
  video_->installEventFilter(this);
  player_.SetOwnerWindow(video_);
  PlaceVideo();
  video_->show();  // a child made after its page is shown stays hidden until shown itself
  EnableButtons(false);
  controls_.full_screen->setChecked(false);
  controls_.seek->setRange(0, kSeekRange);
  controls_.seek->setSingleStep(kSeekLine);
  controls_.seek->setPageStep(kSeekPage);
  controls_.seek->setValue(0);
  connect(controls_.seek, &QAbstractSlider::actionTriggered, this, &CSongPreview::SeekBarAction);
  connect(controls_.play, &QPushButton::clicked, this, &CSongPreview::OnPlayPause);
  connect(controls_.track, &QPushButton::clicked, this, &CSongPreview::OnSwitchTrack);
  connect(controls_.replay, &QPushButton::clicked, this, &CSongPreview::OnReplay);
}

void CSongPreview::EnableButtons(bool enabled) {
  for (QPushButton* button : {controls_.play, controls_.track, controls_.replay}) button->setEnabled(enabled);
}

void CSongPreview::PlaceVideo() {
  // Enlarged, the video covers the whole page; otherwise it takes the area's geometry. Both are in
  // the page's coordinates because the video is a child of the page. The player's rectangle is
  // relative to the widget, so it starts at 0,0.
  const QRect area = enlarged_ ? controls_.page->rect() : controls_.area->geometry();
  video_->setGeometry(area);
  RaiseVideo();
  player_.SetVideoRect(0, 0, area.width(), area.height());
}

void CSongPreview::RaiseVideo() {
  video_->raise();
  // Qt restacks nothing when the widget is already its parent's last child: its own window is
  // raised too, above anything native made after it.
  if (QWindow* window = video_->windowHandle()) window->raise();
}

void CSongPreview::PageResized() {
  if (video_ && !enlarged_) PlaceVideo();
}

void CSongPreview::timerEvent(QTimerEvent* event) {
  if (event->timerId() != position_timer_.timerId()) {
    QObject::timerEvent(event);
    return;
  }
  // While the picture is enlarged or full screen, the seek bar is not updated. A failed or
  // non-positive duration counts as 1. Example: 30 s into a 120 s song gives 30 * 1000 / 120 =
  // 250.
  if (enlarged_) return;
  double position = 0;
  double length = 0;
  if (player_.GetPosition(&position) != 1) return;
  if (player_.GetDuration(&length) != 1 || length <= 0) length = 1;
  const int bar = static_cast<int>(position * kSeekRange / length);
  // setValue emits no actionTriggered, so this update never seeks the player back through
  // SeekBarAction.
  if (bar != controls_.seek->value()) controls_.seek->setValue(bar);
}

bool CSongPreview::eventFilter(QObject* watched, QEvent* event) {
  // The double click is consumed here. Every Show of the video raises it again above the page's
  // other controls.
  if (watched == video_ && event->type() == QEvent::MouseButtonDblClick) {
    ToggleEnlarged();
    return true;
  }
  if (watched == video_ && event->type() == QEvent::Show) RaiseVideo();
  return QObject::eventFilter(watched, event);
}

void CSongPreview::Stop() {
  player_.Close();
  position_timer_.stop();
  controls_.play->setText(kPlay);
  EnableButtons(false);
}

void CSongPreview::SongSelected(const SongSource& source) {
  controls_.track_text->setText(QStringLiteral("音轨:原 唱"));
  // The track text is reset even when automatic play is off. In that case the current preview
  // keeps playing.
  if (!controls_.auto_play->isChecked()) return;
  Stop();
  if (enlarged_) {
    enlarged_ = false;
    PlaceVideo();
  }
  const std::optional<PreviewSong> song = source();
  // When no file is found, or Play returns 0 or less, the preview stays stopped with its buttons
  // disabled.
  if (!song) return;
  player_.SetTrackPreference(1, 1);
  if (player_.Play(song->path, song->WavCount, song->WavType, song->WavSpeed, song->WavValue) <= 0) return;
  controls_.play->setText(kPause);
  EnableButtons(true);
  position_timer_.start(kPositionPeriodMs, this);
}

void CSongPreview::OnPlayPause() {
  if (controls_.play->text() == kPlay) {
    controls_.play->setText(kPause);
    player_.Run();
  } else {
    controls_.play->setText(kPlay);
    player_.Pause();
  }
}

void CSongPreview::OnSwitchTrack() {
  std::u16string caption;
  player_.SwitchTrack(0, &caption);  // toggle
  controls_.track_text->setText(QStringLiteral("音轨:") + QString::fromStdU16String(caption));
}

void CSongPreview::OnReplay() { player_.Rewind(); }

void CSongPreview::SeekBarAction(int action) {
  if (action == QAbstractSlider::SliderNoAction) return;
  // sliderPosition is read because, when actionTriggered fires, the action has moved the slider
  // position but not yet its value.
  SeekTo(controls_.seek->sliderPosition());
}

void CSongPreview::SeekTo(int position) {
  // Example: 250 on a 240 s song seeks to 250 * 240 * 0.001 = 60 s. A value of 1200 is clamped to
  // 1000, the end.
  position = std::clamp(position, 0, kSeekRange);
  controls_.seek->setValue(position);
  double length = 0;
  if (player_.GetDuration(&length) != 1 || length <= 0) length = 1;
  player_.SetPosition(position * length * 0.001);
}

void CSongPreview::ToggleEnlarged() {
  // With full screen ticked, only the player switches and the widget keeps its place. enlarged_
  // still flips, which also pauses the seek bar updates.
  enlarged_ = !enlarged_;
  if (controls_.full_screen->isChecked()) {
    player_.SetFullScreen(enlarged_ ? 1 : 0);
    return;
  }
  PlaceVideo();
}

void CSongPreview::OnGraphMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  // Only graph notices that the player recognises as its current one are handled. Every other
  // message is ignored.
  if (message != WM_GRAPHNOTIFY || !player_.IsCurrentNotice(wParam, lParam)) return;
  const long code = player_.HandleGraphEvent();
  // The end of the song, or an error: the preview is over.
  if (code == media::kEventComplete || code == media::kEventUserAbort || code == media::kEventErrorAbort) Stop();
}

}  // namespace zr::admin
