#include "platform/audio/pulse_mixer.h"

#include <pulse/pulseaudio.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace zr::audio {

namespace {

constexpr std::uint32_t kRawMax = 65535;
constexpr std::uint32_t kMuteBit = 1;

pa_volume_t ToPulse(std::uint32_t raw) {
  const std::uint64_t clamped = std::min(raw, kRawMax);
  return static_cast<pa_volume_t>((clamped * PA_VOLUME_NORM + kRawMax / 2) / kRawMax);
}

std::uint32_t ToRaw(pa_volume_t volume) {
  const std::uint64_t raw = (std::uint64_t(volume) * kRawMax + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(raw, kRawMax));
}

// `volume` with its first two channels (the only ones the mixer classes know) set from `values`;
// further channels keep theirs.
pa_cvolume WithValues(pa_cvolume volume, std::span<const std::uint32_t> values) {
  for (unsigned c = 0; c < volume.channels && c < 2 && !values.empty(); ++c)
    volume.values[c] = ToPulse(values[std::min<std::size_t>(c, values.size() - 1)]);
  return volume;
}

void ReadValues(const pa_cvolume& volume, std::span<std::uint32_t> values) {
  for (std::size_t i = 0; i < values.size(); ++i)
    values[i] = volume.channels ? ToRaw(volume.values[std::min<unsigned>(unsigned(i), volume.channels - 1u)]) : 0;
}

bool IsOurs(const pa_proplist* properties) {
  const char* pid = pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID);
  return pid && std::strtol(pid, nullptr, 10) == ::getpid();
}

}  // namespace

// The server connection: a threaded main loop whose lock every request holds. Requests wait for
// their answer on the loop's condition, woken by the answer or by a timer at their deadline, so a
// server that stops answering costs at most the limit.
class CPulseConnection {
 public:
  static std::shared_ptr<CPulseConnection> Connect(const std::string& server, std::chrono::milliseconds limit) {
    auto connection = std::make_shared<CPulseConnection>(limit);
    return connection->Start(server) ? connection : nullptr;
  }

  explicit CPulseConnection(std::chrono::milliseconds limit) : limit_(limit) {}

  ~CPulseConnection() {
    if (!loop_) return;
    pa_threaded_mainloop_stop(loop_);
    if (context_) {
      pa_context_disconnect(context_);
      pa_context_unref(context_);
    }
    pa_threaded_mainloop_free(loop_);
  }

  CPulseConnection(const CPulseConnection&) = delete;
  CPulseConnection& operator=(const CPulseConnection&) = delete;

  /// Runs `body` under the loop's lock.
  template <typename Body>
  auto Locked(Body body) {
    struct Unlock {
      pa_threaded_mainloop* loop;
      ~Unlock() { pa_threaded_mainloop_unlock(loop); }
    };
    pa_threaded_mainloop_lock(loop_);
    const Unlock unlock{loop_};
    return body();
  }

  /// With the lock held: waits until `operation` (which it takes) has finished; false when it
  /// failed or did not finish within the limit (it is cancelled then: its callback never runs).
  bool Finish(pa_operation* operation) {
    if (!operation) return false;
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    const bool done = WaitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    if (!done) pa_operation_cancel(operation);
    const bool ok = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return ok && Ready();
  }

  pa_context* Context() const { return context_; }
  pa_threaded_mainloop* Loop() const { return loop_; }
  bool Ready() const { return pa_context_get_state(context_) == PA_CONTEXT_READY; }

  /// The wave level this program last set (under the lock); new streams of ours get it too.
  std::optional<std::array<std::uint32_t, 2>> waveLevel;
  std::optional<bool> waveMute;

 private:
  bool Start(const std::string& server) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "ZRPlayer mixer");
    context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "ZRPlayer mixer", properties);
    pa_proplist_free(properties);
    if (!context_) return false;
    pa_context_set_state_callback(context_, &CPulseConnection::Signal, this);
    if (pa_context_connect(context_, server.empty() ? nullptr : server.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return false;
    if (pa_threaded_mainloop_start(loop_) < 0) return false;
    return Locked([&] {
      const bool settled = WaitUntil([&] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
      });
      if (!settled || !Ready()) return false;
      // New streams of ours take the wave level that was set before they started.
      pa_context_set_subscribe_callback(context_, &CPulseConnection::OnEvent, this);
      return Finish(pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
    });
  }

  template <typename Condition>
  bool WaitUntil(Condition condition) {
    if (condition()) return true;
    timeval deadline{};
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, pa_usec_t(limit_.count()) * PA_USEC_PER_MSEC);
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    Timer timer{loop_};
    pa_time_event* event = api->time_new(api, &deadline, &CPulseConnection::Expire, &timer);
    while (!condition() && !timer.expired) pa_threaded_mainloop_wait(loop_);
    api->time_free(event);
    return condition();
  }

  struct Timer {
    pa_threaded_mainloop* loop;
    bool expired = false;
  };
  // On the loop's thread, with the lock held: the waiting request wakes and gives up.
  static void Expire(pa_mainloop_api*, pa_time_event*, const timeval*, void* timer) {
    auto* t = static_cast<Timer*>(timer);
    t->expired = true;
    pa_threaded_mainloop_signal(t->loop, 0);
  }
  static void Signal(pa_context*, void* self) {
    pa_threaded_mainloop_signal(static_cast<CPulseConnection*>(self)->loop_, 0);
  }

  static void OnEvent(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self) {
    auto* connection = static_cast<CPulseConnection*>(self);
    if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) != PA_SUBSCRIPTION_EVENT_NEW) return;
    if (!connection->waveLevel && !connection->waveMute) return;
    if (pa_operation* o = pa_context_get_sink_input_info(context, index, &CPulseConnection::OnNewStream, self))
      pa_operation_unref(o);
  }
  static void OnNewStream(pa_context* context, const pa_sink_input_info* info, int eol, void* self) {
    auto* connection = static_cast<CPulseConnection*>(self);
    if (eol || !info || !IsOurs(info->proplist)) return;
    if (connection->waveLevel) {
      const pa_cvolume volume = WithValues(info->volume, *connection->waveLevel);
      if (pa_operation* o = pa_context_set_sink_input_volume(context, info->index, &volume, nullptr, nullptr))
        pa_operation_unref(o);
    }
    if (connection->waveMute) {
      if (pa_operation* o = pa_context_set_sink_input_mute(context, info->index, *connection->waveMute, nullptr, nullptr))
        pa_operation_unref(o);
    }
  }

  std::chrono::milliseconds limit_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
};

namespace {

// What a request for one sink, source or stream answers.
struct Level {
  bool found = false;
  pa_cvolume volume{};
  bool mute = false;
  std::string name;
  bool monitor = false;
};

class CPulseMixerDevice : public CLineListMixerDevice {
 public:
  enum class Kind { Sink, Source, OurStreams };
  struct Line {
    std::uint32_t componentType;
    Kind kind;
    std::string target;  // the sink's or source's name
    std::string name;    // the line's own name, for the controls
  };

  CPulseMixerDevice(std::shared_ptr<CPulseConnection> connection, std::vector<Line> lines)
      : connection_(std::move(connection)), lines_(std::move(lines)) {}

  std::optional<MixerControlInfo> Control(std::uint32_t lineId, std::uint32_t controlType) override {
    if (lineId >= lines_.size() || (controlType != kControlVolume && controlType != kControlMute)) return std::nullopt;
    MixerControlInfo control;
    control.controlType = controlType;
    const bool mute = controlType == kControlMute;
    control.controlId = lineId * 2 + (mute ? kMuteBit : 0);
    control.name = lines_[lineId].name + (mute ? " Mute" : " Volume");
    control.maximum = mute ? 1 : kRawMax;
    return control;
  }

  bool GetValues(std::uint32_t controlId, std::span<std::uint32_t> values) override {
    const Line* line = LineOf(controlId);
    if (!line) return false;
    return connection_->Locked([&] {
      const std::optional<Level> level = Read(*line);
      if (!level) return false;
      if (controlId & kMuteBit) std::fill(values.begin(), values.end(), level->mute ? 1u : 0u);
      else ReadValues(level->volume, values);
      return true;
    });
  }

  bool SetValues(std::uint32_t controlId, std::span<const std::uint32_t> values) override {
    const Line* line = LineOf(controlId);
    if (!line || values.empty()) return false;
    const bool mute = controlId & kMuteBit;
    const int on = values[0] != 0;
    pa_context* context = connection_->Context();
    return connection_->Locked([&] {
      if (line->kind == Kind::OurStreams) {
        // Kept for the streams that start later (the next song's) and set on the ones playing.
        if (mute) connection_->waveMute = on != 0;
        else connection_->waveLevel = std::array<std::uint32_t, 2>{values[0], values[values.size() > 1 ? 1 : 0]};
        bool ok = true;
        for (const pa_sink_input_info& stream : OurStreams()) {
          const pa_cvolume volume = WithValues(stream.volume, values);
          ok = Change([&](pa_context_success_cb_t done, void* out) {
                 return mute ? pa_context_set_sink_input_mute(context, stream.index, on, done, out)
                             : pa_context_set_sink_input_volume(context, stream.index, &volume, done, out);
               }) && ok;
        }
        return ok;
      }
      const bool sink = line->kind == Kind::Sink;
      const char* target = line->target.c_str();
      if (mute) {
        return Change([&](pa_context_success_cb_t done, void* out) {
          return sink ? pa_context_set_sink_mute_by_name(context, target, on, done, out)
                      : pa_context_set_source_mute_by_name(context, target, on, done, out);
        });
      }
      const std::optional<Level> level = Read(*line);
      if (!level) return false;
      const pa_cvolume volume = WithValues(level->volume, values);
      return Change([&](pa_context_success_cb_t done, void* out) {
        return sink ? pa_context_set_sink_volume_by_name(context, target, &volume, done, out)
                    : pa_context_set_source_volume_by_name(context, target, &volume, done, out);
      });
    });
  }

 private:
  // A change request that the server answered with success.
  bool Change(const std::function<pa_operation*(pa_context_success_cb_t, void*)>& start) {
    int success = 0;
    const pa_context_success_cb_t store = [](pa_context*, int ok, void* out) { *static_cast<int*>(out) = ok; };
    return connection_->Finish(start(store, &success)) && success;
  }

  // With the lock held. The wave line reads its first playing stream, or the level set last (the
  // server's full level before any) when none plays.
  std::optional<Level> Read(const Line& line) {
    Level level;
    if (line.kind == Kind::OurStreams) {
      const std::vector<pa_sink_input_info> streams = OurStreams();
      if (!streams.empty()) {
        level.volume = streams.front().volume;
        level.mute = streams.front().mute;
      } else {
        const std::array<std::uint32_t, 2> set = connection_->waveLevel.value_or(std::array{kRawMax, kRawMax});
        pa_cvolume_set(&level.volume, 2, PA_VOLUME_NORM);
        level.volume = WithValues(level.volume, set);
        level.mute = connection_->waveMute.value_or(false);
      }
      return level;
    }
    pa_context* context = connection_->Context();
    const bool ok = line.kind == Kind::Sink
                        ? connection_->Finish(pa_context_get_sink_info_by_name(context, line.target.c_str(), &OnSink, &level))
                        : connection_->Finish(
                              pa_context_get_source_info_by_name(context, line.target.c_str(), &OnSource, &level));
    if (!ok || !level.found) return std::nullopt;
    return level;
  }

  static void OnSink(pa_context*, const pa_sink_info* info, int eol, void* out) {
    if (!eol && info) *static_cast<Level*>(out) = {true, info->volume, info->mute != 0, info->name, false};
  }
  static void OnSource(pa_context*, const pa_source_info* info, int eol, void* out) {
    if (!eol && info)
      *static_cast<Level*>(out) = {true, info->volume, info->mute != 0, info->name,
                                   info->monitor_of_sink != PA_INVALID_INDEX};
  }

  // With the lock held: this program's playback streams (each song's graph opens its own).
  std::vector<pa_sink_input_info> OurStreams() {
    std::vector<pa_sink_input_info> streams;
    connection_->Finish(pa_context_get_sink_input_info_list(
        connection_->Context(),
        [](pa_context*, const pa_sink_input_info* info, int eol, void* out) {
          if (!eol && info && IsOurs(info->proplist)) {
            pa_sink_input_info copy = *info;
            copy.proplist = nullptr;  // owned by libpulse, gone after the callback
            copy.name = nullptr;
            copy.resample_method = nullptr;
            copy.driver = nullptr;
            copy.format = nullptr;
            static_cast<std::vector<pa_sink_input_info>*>(out)->push_back(copy);
          }
        },
        &streams));
    return streams;
  }

  std::size_t LineCount() const override { return lines_.size(); }
  MixerLineInfo LineInfo(std::size_t index) const override {
    MixerLineInfo info;
    info.lineId = static_cast<std::uint32_t>(index);
    info.componentType = lines_[index].componentType;
    info.channels = 2;
    info.name = lines_[index].name;
    return info;
  }
  const Line* LineOf(std::uint32_t controlId) const {
    const std::size_t index = controlId / 2;
    return index < lines_.size() ? &lines_[index] : nullptr;
  }

  std::shared_ptr<CPulseConnection> connection_;
  std::vector<Line> lines_;
};

}  // namespace

CPulseMixerSystem::CPulseMixerSystem(std::string server, std::chrono::milliseconds limit)
    : server_(std::move(server)), limit_(limit) {}

CPulseMixerSystem::~CPulseMixerSystem() = default;

std::shared_ptr<CPulseConnection> CPulseMixerSystem::Connection() {
  if (!tried_) {
    tried_ = true;
    connection_ = CPulseConnection::Connect(server_, limit_);
  }
  return connection_;
}

unsigned CPulseMixerSystem::DeviceCount() { return Connection() ? 1 : 0; }

std::unique_ptr<IMixerDevice> CPulseMixerSystem::OpenDevice(unsigned index) {
  const std::shared_ptr<CPulseConnection> connection = Connection();
  if (index != 0 || !connection) return nullptr;
  using Line = CPulseMixerDevice::Line;
  using Kind = CPulseMixerDevice::Kind;
  std::vector<Line> lines;
  const bool ok = connection->Locked([&] {
    pa_context* context = connection->Context();
    struct Defaults {
      std::string sink, source;
    } defaults;
    if (!connection->Finish(pa_context_get_server_info(
            context,
            [](pa_context*, const pa_server_info* info, void* out) {
              auto* d = static_cast<Defaults*>(out);
              if (!info) return;
              d->sink = info->default_sink_name ? info->default_sink_name : "";
              d->source = info->default_source_name ? info->default_source_name : "";
            },
            &defaults)))
      return false;
    if (defaults.sink.empty()) return true;  // a server without any output: no lines
    // The microphone: the default source unless it is a sink's monitor, else the first capture
    // source there is.
    std::vector<Level> sources;
    connection->Finish(pa_context_get_source_info_list(
        context,
        [](pa_context*, const pa_source_info* info, int eol, void* out) {
          if (!eol && info)
            static_cast<std::vector<Level>*>(out)->push_back(
                {true, info->volume, info->mute != 0, info->name, info->monitor_of_sink != PA_INVALID_INDEX});
        },
        &sources));
    std::stable_partition(sources.begin(), sources.end(), [&](const Level& s) { return s.name == defaults.source; });
    const auto microphone = std::find_if(sources.begin(), sources.end(), [](const Level& s) { return !s.monitor; });
    lines.push_back({kDestinationSpeakers, Kind::Sink, defaults.sink, "Master"});
    if (microphone != sources.end()) lines.push_back({kSourceMicrophone, Kind::Source, microphone->name, "Capture"});
    lines.push_back({kSourceWaveOut, Kind::OurStreams, {}, "Wave"});
    return true;
  });
  if (!ok) return nullptr;
  return std::make_unique<CPulseMixerDevice>(connection, std::move(lines));
}

}  // namespace zr::audio
