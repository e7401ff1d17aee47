// What the player's main window asks of the playback engine, so that its steps can be driven
// against a fake in tests. CMediaPlayerEngine passes every call to the real CMediaPlayer.
#pragma once

#include <cstdint>
#include <string>

#include "shared/engine/media_player.h"

class IPlaybackEngine {
 public:
  virtual ~IPlaybackEngine() = default;
  virtual void SetOwnerWindow(media::IOwnerWindow* owner) = 0;
  virtual void SetVideoRect(long x, long y, long width, long height) = 0;
  virtual void SetTrackPreference(int preferredTrack, int follow) = 0;
  virtual int GetTrackPreference() const = 0;
  virtual void SetVolumeLocked(int on) = 0;
  virtual void SetDecoderOptions(int hardwareDecoder, int cardDriverFound, int decoderFilterFound,
                                 int useCardDriver) = 0;
  virtual void SetTvMode(int tvSystem, int wideScreen) = 0;
  virtual void SetReadAhead(int on) = 0;
  /// 1 playing, 0 failed.
  virtual int Play(const std::string& path, int fixedTrack, int swapFlag, int delayMs, int volumeValue) = 0;
  virtual void Close() = 0;
  virtual long HandleGraphEvent() = 0;
  virtual bool IsCurrentNotice(std::uintptr_t wParam, std::intptr_t lParam) const = 0;
  virtual void GetVideoSize(long* width, long* height) const = 0;
  virtual void SetCursorVisible(int show) = 0;
  virtual void ShowVideoWindow() = 0;
  /// Resumes; 1 when playing.
  virtual int Run() = 0;
  /// 1 when paused.
  virtual int Pause() = 0;
  /// 1 when the song went back to its start.
  virtual int Rewind() = 0;
  /// mode 0 toggle, 1 vocal, 2 backing: the track now playing; `caption` gets "原 唱" or "伴 唱".
  virtual int SwitchTrack(int mode, std::u16string* caption) = 0;
  /// Card or decoder mute (hardware-decoder mode).
  virtual void SetMute(int on) = 0;
  /// Card or decoder volume by steps (hardware-decoder mode); the level 0..50.
  virtual int StepVolume(int steps) = 0;
  /// The decoder card's TV output channel: 1 or 2 selects, anything else toggles; the channel now set.
  virtual int SwitchTvOutput(int mode) = 0;
  /// Jumps by ms (signed); 1 when moved.
  virtual int SeekRelative(long ms) = 0;
  /// Position and duration of what plays, in seconds; 0 (value 0) when there is none.
  virtual int GetPosition(double* value) { return *value = 0, 0; }
  virtual int GetDuration(double* value) { return *value = 0, 0; }
};

/// The real engine.
class CMediaPlayerEngine : public IPlaybackEngine {
 public:
  CMediaPlayer& Player() { return player_; }
  void SetOwnerWindow(media::IOwnerWindow* owner) override { player_.SetOwnerWindow(owner); }
  void SetVideoRect(long x, long y, long width, long height) override { player_.SetVideoRect(x, y, width, height); }
  void SetTrackPreference(int preferredTrack, int follow) override { player_.SetTrackPreference(preferredTrack, follow); }
  int GetTrackPreference() const override { return player_.GetTrackPreference(); }
  void SetVolumeLocked(int on) override { player_.SetVolumeLocked(on); }
  void SetDecoderOptions(int hardwareDecoder, int cardDriverFound, int decoderFilterFound, int useCardDriver) override {
    player_.SetDecoderOptions(hardwareDecoder, cardDriverFound, decoderFilterFound, useCardDriver);
  }
  void SetTvMode(int tvSystem, int wideScreen) override { player_.SetTvMode(tvSystem, wideScreen); }
  void SetReadAhead(int on) override { player_.SetReadAhead(on); }
  int Play(const std::string& path, int fixedTrack, int swapFlag, int delayMs, int volumeValue) override {
    return player_.Play(path, fixedTrack, swapFlag, delayMs, volumeValue);
  }
  void Close() override { player_.Close(); }
  long HandleGraphEvent() override { return player_.HandleGraphEvent(); }
  bool IsCurrentNotice(std::uintptr_t wParam, std::intptr_t lParam) const override {
    return player_.IsCurrentNotice(wParam, lParam);
  }
  void GetVideoSize(long* width, long* height) const override { player_.GetVideoSize(width, height); }
  void SetCursorVisible(int show) override { player_.SetCursorVisible(show); }
  void ShowVideoWindow() override { player_.ShowVideoWindow(); }
  int Run() override { return player_.Run(); }
  int Pause() override { return player_.Pause(); }
  int Rewind() override { return player_.Rewind(); }
  int SwitchTrack(int mode, std::u16string* caption) override { return player_.SwitchTrack(mode, caption); }
  void SetMute(int on) override { player_.SetMute(on); }
  int StepVolume(int steps) override { return player_.StepVolume(steps); }
  int SwitchTvOutput(int mode) override { return player_.SwitchTvOutput(mode); }
  int SeekRelative(long ms) override { return player_.SeekRelative(ms); }
  int GetPosition(double* value) override { return player_.GetPosition(value); }
  int GetDuration(double* value) override { return player_.GetDuration(value); }

 private:
  CMediaPlayer player_;
};
