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
  int GetPosition(double* value) override { return player_.GetPosition(value); }
  int GetDuration(double* value) override { return player_.GetDuration(value); }

 private:
  CMediaPlayer player_;
};
