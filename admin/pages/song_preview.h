// The small preview of a song page: the selected song played by the engine into a video area,
// with a seek bar, play/pause, track and replay buttons, automatic play and full screen. The
// page gives its own controls and says how to find the selected song's file and tracks.
#pragma once

#include <QBasicTimer>
#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "shared/engine/media_player.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QSlider;
class QWidget;

namespace zr::widgets {
class CVideoWidget;
}

namespace zr::admin {

/// The controls of one page's preview.
struct SongPreviewControls {
  QWidget* page = nullptr;        // the page: the enlarged video covers it
  QWidget* area = nullptr;        // the video's place (a group box)
  QSlider* seek = nullptr;
  QPushButton* play = nullptr;    // play/pause
  QPushButton* track = nullptr;   // original/backing track
  QPushButton* replay = nullptr;
  QCheckBox* auto_play = nullptr;
  QCheckBox* full_screen = nullptr;
  QLabel* track_text = nullptr;
};

/// What the preview plays: the file and its track settings.
struct PreviewSong {
  std::string path;
  std::int32_t WavCount = 0;
  std::int32_t WavType = 0;
  std::int32_t WavSpeed = 0;
  std::int32_t WavValue = 0;
};

class CSongPreview : public QObject {
  Q_OBJECT
 public:
  /// Finds the selected song's file and tracks; nothing when there is no file.
  using SongSource = std::function<std::optional<PreviewSong>()>;

  explicit CSongPreview(SongPreviewControls controls);
  ~CSongPreview() override;

  /// Makes the video over the area, the page receiving the graph's messages; disables the
  /// buttons, unticks full screen and sets the seek bar to 0..1000 at 0.
  void Init();
  CMediaPlayer& Player() { return player_; }
  widgets::CVideoWidget* Video() const { return video_; }
  bool Enlarged() const { return enlarged_; }
  bool PositionTimerActive() const { return position_timer_.isActive(); }

  /// One row was selected: the track text shows the original; with automatic play ticked, the
  /// preview stops, leaves the enlarged picture and plays what `source` finds.
  void SongSelected(const SongSource& source);
  /// Stops the preview and resets its buttons.
  void Stop();
  void OnPlayPause();
  void OnSwitchTrack();
  void OnReplay();
  /// Moves the seek bar to `position` (clamped to 0..1000) and the song with it.
  void SeekTo(int position);
  /// The double click: the enlarged (or full-screen) picture and back.
  void ToggleEnlarged();
  /// The page changed size: the video follows its area.
  void PageResized();

 protected:
  void timerEvent(QTimerEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PlaceVideo();
  /// Puts the video above the page's other controls, its native window too.
  void RaiseVideo();
  void OnGraphMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
  void SeekBarAction(int action);
  void EnableButtons(bool enabled);

  SongPreviewControls controls_;
  CMediaPlayer player_;
  widgets::CVideoWidget* video_ = nullptr;
  QBasicTimer position_timer_;
  bool enlarged_ = false;
};

}  // namespace zr::admin
