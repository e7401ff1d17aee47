// The media graph: a pipeline of named parts with media control, events, seeking, audio
// volume and a video window, in the shape the playback engine drives.
#pragma once

#include <gst/gst.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/media/media_types.h"
#include "platform/media/owner_window.h"
#include "platform/media/part.h"

namespace media {

class AudioSwitcher;
class VideoRenderer;

/// Which sinks a graph renders to, and taps on what reaches them.
struct Renderers {
  enum class Output {
    Device,    // the sound device; video into the owner's native window, or frames to the owner
    Headless,  // sinks that keep clock time and show nothing (tests, benchmarks)
  };
  Output output = Output::Device;
  /// Interleaved 32-bit float samples as they reach the audio sink (streaming thread).
  std::function<void(std::span<const float> samples, int channels, int rate)> audioTap;
  /// Called for every picture that reaches the video sink (streaming thread).
  std::function<void()> videoFrameTap;
  /// The window video will be drawn into, known before the graph is rendered so that the
  /// video sink is chosen for it (a native window or frames).
  IOwnerWindow* videoOwner = nullptr;
};

class IMediaControl {
 public:
  virtual ~IMediaControl() = default;
  virtual HResult Run() = 0;
  virtual HResult Pause() = 0;
  /// Stops streaming; the graph stays built and keeps its position.
  virtual HResult Stop() = 0;
  /// kOk with the state, kFalse while a change is still under way after the time-out.
  virtual HResult GetState(long timeoutMs, GraphState* state) = 0;
};

class IMediaEvent {
 public:
  virtual ~IMediaEvent() = default;
  /// Each event queued from now on posts message to owner with wParam = the event code and
  /// lParam = instance; owner null switches posting off.
  virtual HResult SetNotifyWindow(IOwnerWindow* owner, unsigned message, std::intptr_t instance) = 0;
  /// Takes the oldest event, waiting up to timeoutMs; kFalse when there is none.
  virtual HResult GetEvent(long* code, std::intptr_t* param1, std::intptr_t* param2, long timeoutMs) = 0;
};

/// Positions in 100-ns units.
class IMediaSeeking {
 public:
  virtual ~IMediaSeeking() = default;
  virtual HResult GetDuration(ReferenceTime* duration) = 0;
  virtual HResult GetCurrentPosition(ReferenceTime* position) = 0;
  /// Absolute seek of the current position; the stop position is left as it is.
  virtual HResult SetCurrentPosition(ReferenceTime position) = 0;
};

/// Positions in seconds.
class IMediaPosition {
 public:
  virtual ~IMediaPosition() = default;
  virtual HResult GetDurationSeconds(double* seconds) = 0;
  virtual HResult GetCurrentSeconds(double* seconds) = 0;
  virtual HResult PutCurrentSeconds(double seconds) = 0;
  virtual bool CanSeekBackward() = 0;
};

/// Volume in hundredths of a decibel, kVolumeSilent to kVolumeFull.
class IBasicAudio {
 public:
  virtual ~IBasicAudio() = default;
  virtual HResult PutVolume(long volume) = 0;
  virtual HResult GetVolume(long* volume) = 0;
};

class IBasicVideo {
 public:
  virtual ~IBasicVideo() = default;
  /// The native picture size; a failure when the graph renders no video.
  virtual HResult GetVideoSize(long* width, long* height) = 0;
};

class IVideoWindow {
 public:
  virtual ~IVideoWindow() = default;
  /// The window that hosts the video and receives its messages; null detaches it.
  virtual HResult PutOwner(IOwnerWindow* owner) = 0;
  virtual HResult PutAutoShow(bool on) = 0;
  virtual HResult SetWindowPosition(long left, long top, long width, long height) = 0;
  virtual HResult PutVisible(bool visible) = 0;
  virtual HResult HideCursor(bool hide) = 0;
  virtual HResult PutFullScreenMode(bool on) = 0;
  virtual HResult GetFullScreenMode(bool* on) = 0;
  virtual HResult SetWindowForeground() = 0;
  virtual VideoWindowState State() const = 0;
};

/// A pipeline with named parts. Build it with AddPart and Render/RenderFile (which preroll it),
/// then drive it through the interfaces it implements.
class Graph : public IMediaControl,
              public IMediaEvent,
              public IMediaSeeking,
              public IMediaPosition,
              public IBasicAudio,
              public IBasicVideo,
              public IVideoWindow {
 public:
  explicit Graph(Renderers renderers = {});
  ~Graph() override;
  Graph(const Graph&) = delete;
  Graph& operator=(const Graph&) = delete;

  /// Adds part under name; an empty name gets a generated one. A taken name is refused.
  HResult AddPart(std::shared_ptr<Part> part, std::string_view name);
  /// The part of that exact name, or null.
  std::shared_ptr<Part> FindPart(std::string_view name) const;
  /// Takes part out of the pipeline (stopping it); the caller may keep its own reference.
  HResult RemovePart(const Part& part);
  /// Names of the parts, in the order they were added (the graph's own ones included).
  std::vector<std::string> PartNames() const;

  /// Connects source's output through splitter and decoders to the renderers and prerolls.
  HResult Render(Part& source);
  /// Adds a file source for path and renders it.
  HResult RenderFile(const std::string& path);

  // IMediaControl
  HResult Run() override;
  HResult Pause() override;
  HResult Stop() override;
  HResult GetState(long timeoutMs, GraphState* state) override;
  // IMediaEvent
  HResult SetNotifyWindow(IOwnerWindow* owner, unsigned message, std::intptr_t instance) override;
  HResult GetEvent(long* code, std::intptr_t* param1, std::intptr_t* param2, long timeoutMs) override;
  // IMediaSeeking
  HResult GetDuration(ReferenceTime* duration) override;
  HResult GetCurrentPosition(ReferenceTime* position) override;
  HResult SetCurrentPosition(ReferenceTime position) override;
  // IMediaPosition
  HResult GetDurationSeconds(double* seconds) override;
  HResult GetCurrentSeconds(double* seconds) override;
  HResult PutCurrentSeconds(double seconds) override;
  bool CanSeekBackward() override;
  // IBasicAudio
  HResult PutVolume(long volume) override;
  HResult GetVolume(long* volume) override;
  // IBasicVideo
  HResult GetVideoSize(long* width, long* height) override;
  // IVideoWindow
  HResult PutOwner(IOwnerWindow* owner) override;
  HResult PutAutoShow(bool on) override;
  HResult SetWindowPosition(long left, long top, long width, long height) override;
  HResult PutVisible(bool visible) override;
  HResult HideCursor(bool hide) override;
  HResult PutFullScreenMode(bool on) override;
  HResult GetFullScreenMode(bool* on) override;
  HResult SetWindowForeground() override;
  VideoWindowState State() const override;

  /// Ends streaming for good (the destructor does it too): every streaming thread is let go and the
  /// pipeline stopped, so that the parts and the streams they read can be taken away. Run and
  /// Pause fail afterwards.
  void Shutdown();

  /// The GStreamer pipeline (for parts and diagnostics).
  GstElement* Pipeline() const { return pipeline_; }

  // Used by the parts while the graph builds itself on streaming threads.
  void RouteDecodedPad(GstPad* pad, const std::string& origin);
  void RouteDemuxedPad(GstPad* pad, const std::string& origin);
  void RouteParsedPad(GstPad* pad, const std::string& origin);
  void HandleType(GstElement* typefind, GstCaps* caps);
  /// A splitter or decoder has exposed all its streams.
  void ChainDone();
  AudioSwitcher* Switcher() const;

 private:
  struct Event {
    long code;
    std::intptr_t param1, param2;
  };
  static GstBusSyncReply BusSync(GstBus* bus, GstMessage* message, gpointer self);
  void Queue(Event event);
  GstElement* AddHelper(const char* factory, const char* name = nullptr);
  void LinkToAudio(GstPad* pad, const std::string& origin);
  void LinkToVideo(GstPad* pad);
  void LinkToNothing(GstPad* pad);
  HResult Preroll();
  /// Flushing jump to nanoseconds (the graph's one form of jump).
  bool Jump(gint64 to);
  /// Where the song stands in nanoseconds: the pipeline's place, else the last one known.
  gint64 StandingAt() const;
  static GstPadProbeReturn StartAtJump(GstPad* pad, GstPadProbeInfo* info, gpointer self);
  void Connect(gpointer instance, const char* signal, GCallback callback, gpointer data);
  /// Applies change to the video renderer and the window state, then tells the owner.
  HResult ChangeWindow(const std::function<void(VideoRenderer&, VideoWindowState&)>& change);
  GstElement* VideoSink() const;
  /// Watches the pipeline's state while the graph lives, and mends a state change that can no
  /// longer finish (see Wedged).
  void Watch();
  bool Wedged() const;

  Renderers renderers_;
  GstElement* pipeline_;
  mutable std::recursive_mutex mutex_;  // parts, renderers and window state
  std::vector<std::shared_ptr<Part>> parts_;
  std::vector<std::pair<gpointer, gulong>> handlers_;
  int helperSerial_ = 0;
  bool renderFailed_ = false;
  int pendingChains_ = 0;
  std::vector<std::pair<GstElement*, std::string>> typefindOrigins_;  // render order of each source
  int renderSerial_ = 0;  // typefinders, splitters and decoders still to expose their streams
  std::condition_variable_any chainsSettled_;
  long volume_ = kVolumeFull;
  std::atomic<ReferenceTime> knownDuration_{-1};  // the last length the sinks gave
  std::atomic<ReferenceTime> knownPosition_{-1};  // the last place they gave, or the last jump's
  std::atomic<gint64> jumpTarget_{-1};            // nanoseconds, where the last jump was asked to go

  std::mutex eventMutex_;
  std::condition_variable eventArrived_;
  std::deque<Event> events_;
  IOwnerWindow* notifyOwner_ = nullptr;
  unsigned notifyMessage_ = 0;
  std::intptr_t notifyInstance_ = 0;

  IOwnerWindow* windowOwner_ = nullptr;
  VideoWindowState window_{0, 0, 0, 0, false, false, false};
  bool autoShow_ = true;
  std::atomic<bool> stopped_{false};
  bool shutDown_ = false;
  std::atomic<bool> aborted_{false};  // an error was reported: no completion follows it

  // Run, Pause, Stop and jumps, and the watcher's mending, one at a time.
  std::mutex controlMutex_;
  std::mutex watchMutex_;
  std::condition_variable watchWake_;
  bool watchStop_ = false;
  std::thread watcher_;  // last: it starts once everything it reads is made
};

}  // namespace media
