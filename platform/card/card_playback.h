// What the simulated card does with the data it is handed: an appsrc into decodebin, video to a
// video sink, every audio stream into a selector, then a left/right mix and the volume before the
// audio sink. Used by one stream thread of the simulated card only.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include <gst/gst.h>

#include "platform/card/simulated_card.h"

namespace zr::card {

/// Counters and measurements the playback shares with the card (atomics: written on streaming
/// threads, read by tests).
struct PlaybackMeters {
  std::atomic<std::uint64_t> audio_buffers{0};
  std::atomic<std::uint64_t> video_frames{0};
  std::atomic<std::uint32_t> video_size{0};      // width | height << 16, 0 until known
  std::atomic<double> left_frequency{0.0};      // of the last audio buffer, in Hz
  std::atomic<double> right_frequency{0.0};
  std::atomic<double> level{0.0};               // RMS of the last audio buffer, 0..1
};

class CardPlayback {
 public:
  CardPlayback(CardOutput output, PlaybackMeters& meters);
  ~CardPlayback();
  CardPlayback(const CardPlayback&) = delete;
  CardPlayback& operator=(const CardPlayback&) = delete;

  /// False when the pipeline could not be made (the data is then taken and dropped).
  bool Valid() const { return pipeline_ != nullptr; }
  void Play();
  void Pause();
  /// Whether the card's queue has room for more data.
  bool WantsData() const;
  void Push(std::span<const std::uint8_t> bytes);
  /// No more data: the pipeline plays what it has and then finishes.
  void EndOfData();
  /// Reads the pipeline's messages; true once it has played out or failed.
  bool Finished();

  /// Which audio stream is heard (0 first, 1 second).
  void SelectAudioStream(int index);
  /// Left/right gains of the mix: output left = l2l * left + r2l * right and so on.
  void SetMix(double left_to_left, double right_to_left, double left_to_right, double right_to_right);
  /// Linear volume 0..1.
  void SetVolume(double volume);

 private:
  static void OnPadAdded(GstElement* decodebin, GstPad* pad, gpointer self);
  static GstPadProbeReturn OnAudio(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn OnVideo(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void LinkAudio(GstPad* pad);
  void LinkVideo(GstPad* pad);
  void ApplySelection();

  CardOutput output_;
  PlaybackMeters& meters_;
  GstElement* pipeline_ = nullptr;
  GstElement* appsrc_ = nullptr;
  GstElement* selector_ = nullptr;
  GstElement* mix_ = nullptr;
  GstElement* volume_ = nullptr;
  bool video_linked_ = false;
  bool finished_ = false;
  std::atomic<int> audio_index_{0};
  std::atomic<int> audio_pads_{0};
};

}  // namespace zr::card
