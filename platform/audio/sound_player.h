// Short sound effects (applause, boo): one file at a time on one GStreamer pipeline to the sound
// device. A new sound cuts off the one still playing; a missing file plays nothing.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

typedef struct _GstElement GstElement;

namespace zr::audio {

class CSoundPlayer {
 public:
  enum class Output {
    Device,    // the sound device
    Headless,  // a sink that keeps clock time and plays nowhere (tests)
  };
  /// Called with the samples (interleaved F32) that reach the sink, on a streaming thread.
  using Tap = std::function<void(std::span<const float> samples, int channels, int rate)>;

  explicit CSoundPlayer(Output output = Output::Device, Tap tap = {});
  ~CSoundPlayer();
  CSoundPlayer(const CSoundPlayer&) = delete;
  CSoundPlayer& operator=(const CSoundPlayer&) = delete;

  /// Starts playing `file` and returns at once; false, leaving what plays alone, when the file is
  /// missing or the pipeline cannot start.
  bool PlayFile(const std::filesystem::path& file);
  /// Stops what plays.
  void Stop();
  /// Whether a sound is playing now (false once it ended or failed).
  bool Playing();

 private:
  void Build();

  Output output_;
  Tap tap_;
  GstElement* pipeline_ = nullptr;
  bool started_ = false;
};

}  // namespace zr::audio
