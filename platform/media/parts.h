// The graph's built-in parts: sources, splitters, decoders, the audio switcher and renderers.
#pragma once

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/media/async_stream.h"
#include "platform/media/graph.h"
#include "platform/media/part.h"

namespace media {

/// The reader part: our pull-mode source element over an IAsyncStream.
class AsyncReader : public Part {
 public:
  /// stream must outlive the part's time in a graph.
  AsyncReader(IAsyncStream& stream, StreamSubtype subtype);
  StreamSubtype Subtype() const { return subtype_; }

 private:
  StreamSubtype subtype_;
};

/// A file source for RenderFile.
class FileSource : public Part {
 public:
  explicit FileSource(const std::string& path);
};

/// A demuxer; its audio streams can be chosen through the switcher they feed.
class Splitter : public Part, public IStreamSelect {
 public:
  /// A parser (one stream, no need of a queue) hands its output on as it comes.
  explicit Splitter(const char* factory, bool parser = false);
  bool Used() const { return used_; }
  void MarkUsed() { used_ = true; }
  /// Records an audio stream of this splitter by its pad name (kept sorted).
  void AddAudioStream(const std::string& padName);
  /// Where a stream of this splitter comes from: the render it belongs to, the splitter and the pad
  /// (inputs of the switcher are ordered by it).
  std::string Origin(const std::string& padName) const { return prefix_ + Name() + "/" + padName; }
  void SetOriginPrefix(std::string prefix) { prefix_ = std::move(prefix); }

  long Count() override;
  bool IsEnabled(long index) override;
  HResult Enable(long index) override;

 protected:
  void Joined(Graph& graph) override;

 private:
  static void PadAdded(GstElement* element, GstPad* pad, gpointer self);
  static void NoMorePads(GstElement* element, gpointer self);
  mutable std::mutex mutex_;
  std::vector<std::string> audioPads_;
  bool used_ = false;
  bool parser_ = false;
  std::string prefix_;
};

/// Decoding of one stream or a whole file (decodebin), raw pads routed by the graph.
class Decoder : public Part {
 public:
  explicit Decoder(std::string origin);

 protected:
  void Joined(Graph& graph) override;

 private:
  static void PadAdded(GstElement* element, GstPad* pad, gpointer self);
  static void NoMorePads(GstElement* element, gpointer self);
  static gint AutoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer);
  static void ElementAdded(GstBin* bin, GstElement* element, gpointer self);
  static GstPadProbeReturn SkipToKeyFrame(GstPad* pad, GstPadProbeInfo* info, gpointer waiting);
  std::string origin_;
};

/// "Audio Switcher": picks one of its inputs, maps input channels to speakers, shifts the audio
/// in time.
class AudioSwitcher : public Part, public IStreamSelect, public IAudioSwitcherControl {
 public:
  AudioSwitcher();
  ~AudioSwitcher() override;
  /// A new input for audio from origin; inputs are listed in the order of their origins.
  GstPad* AddInput(const std::string& origin);
  /// Index of the input from origin, -1 when there is none.
  long IndexOf(const std::string& origin);
  GstPad* Output() const;

  long Count() override;
  bool IsEnabled(long index) override;
  HResult Enable(long index) override;

  HResult GetInputCount(long* count) override;
  HResult GetSpeakerConfig(bool* custom, SpeakerMap* map) override;
  HResult SetSpeakerConfig(bool custom, const SpeakerMap& map) override;
  long GetNumberOfInputChannels() override;
  HResult SetTimeShift(ReferenceTime shift) override;
  ReferenceTime TimeShift();
  /// Lets every streaming thread held in the switcher go (a flush of its inputs): called before
  /// the graph stops streaming for good, so that taking the pads down never waits for one of them.
  void ReleaseStreams();

 private:
  struct Input {
    std::string origin;
    GstPad* selectorPad;  // owned by the selector
  };
  void ApplyMatrix();
  static GstPadProbeReturn MapSpeakers(GstPad*, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn WatchInput(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn NoteFeeder(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  static GstPadProbeReturn NoteOutput(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void PassOnFlush(GstPad* input, bool start);
  std::recursive_mutex mutex_;
  GstElement* selector_;
  std::atomic<std::uint32_t> masks_{1u | (2u << 2)};  // left and right speaker's input-channel masks
  GstElement* output_;
  GstPad* selectorOutput_;
  std::vector<Input> inputs_;
  // Which streaming thread brings each input's buffers, the inputs whose threads took buffers out
  // since the last flush went downstream (downstream may hold them still), and the inputs whose
  // flush was passed on.
  std::mutex threadsMutex_;
  std::map<GstPad*, GThread*> feeders_;
  std::set<GstPad*> sentOut_;
  std::set<GstPad*> flushedFor_;
  bool custom_ = false;
  SpeakerMap map_{};
  ReferenceTime shift_ = 0;
};

/// "Audio Renderer": volume and the audio sink.
class AudioRenderer : public Part {
 public:
  explicit AudioRenderer(const Renderers& renderers);
  void SetVolume(long hundredthsDb);

 private:
  static GstPadProbeReturn Tap(GstPad*, GstPadProbeInfo* info, gpointer self);
  GstElement* volume_;
  std::function<void(std::span<const float>, int, int)> tap_;
};

/// "Video Renderer": conversion and the video sink (overlay, frames to the owner, or headless).
class VideoRenderer : public Part {
 public:
  VideoRenderer(const Renderers& renderers, IOwnerWindow* owner);
  GstElement* Sink() const { return sink_; }
  void SetOwner(IOwnerWindow* owner);
  void SetVisible(bool visible);
  void SetRectangle(long left, long top, long width, long height);
  bool GetSize(long* width, long* height) const;

 private:
  static GstPadProbeReturn Tap(GstPad*, GstPadProbeInfo*, gpointer self);
  static GstFlowReturn NewSample(GstElement* appsink, gpointer self);
  /// Hands the owner a copy of a picture the window sink is about to draw.
  void KeepFrame(GstPad* pad, GstBuffer* buffer);
  std::mutex mutex_;
  GstElement* sink_ = nullptr;
  GstElement* scaleCaps_ = nullptr;  // the window's size, for a sink that does not scale
  bool overlay_ = false;
  bool visible_ = true;
  IOwnerWindow* owner_ = nullptr;
  std::function<void()> tap_;
};

/// The first of factories whose sink can start (reach READY) for drawing into a native window,
/// with a reference the caller owns; null when none can (the video then goes to the owner as frames).
GstElement* MakeWindowSink(std::initializer_list<const char*> factories = {"xvimagesink", "ximagesink",
                                                                           "glimagesink"});

/// A muted sink for streams nothing plays (subtitles, a second video).
GstElement* MakeDiscardSink();

}  // namespace media
