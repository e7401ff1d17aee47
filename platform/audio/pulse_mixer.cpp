#include "platform/audio/pulse_mixer.h"

#include <pulse/pulseaudio.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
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
// further channels keep theirs. A channel above the server's full level reads as the top value,
// so the top value leaves it where it is: a step up must not lower it to 100%.
pa_cvolume WithValues(pa_cvolume volume, std::span<const std::uint32_t> values) {
  for (unsigned c = 0; c < volume.channels && c < 2 && !values.empty(); ++c) {
    const std::uint32_t value = values[std::min<std::size_t>(c, values.size() - 1)];
    if (value < kRawMax || volume.values[c] <= PA_VOLUME_NORM) volume.values[c] = ToPulse(value);
  }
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

// After the server was lost (a crash and respawn, a restart of PipeWire or of the user's session)
// a new connection is tried soon, for a respawned server is back within a second or so, then ever
// less often, so that a PC left without a server costs next to nothing. A key pressed meanwhile
// tries at once and waits for that attempt only briefly.
constexpr std::chrono::milliseconds kFirstRetry{100};
constexpr std::chrono::milliseconds kLongestRetry{2000};
constexpr std::chrono::milliseconds kKeyWait{250};

// The server connection: a threaded main loop whose lock every request holds, and the context of
// the server of the moment, made anew whenever the last one was lost. Requests wait for their
// answer on the loop's condition, woken by the answer or by a timer at their deadline, so a server
// that stops answering costs at most the limit.
class CPulseConnection {
 public:
  static std::shared_ptr<CPulseConnection> Connect(const std::string& server, std::chrono::milliseconds limit) {
    auto connection = std::make_shared<CPulseConnection>(server, limit);
    return connection->Start() ? connection : nullptr;
  }

  CPulseConnection(std::string server, std::chrono::milliseconds limit) : server_(std::move(server)), limit_(limit) {}

  ~CPulseConnection() {
    if (!loop_) return;
    pa_threaded_mainloop_stop(loop_);
    if (timer_) Api()->time_free(timer_);
    Drop();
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

  /// With the lock held: whether requests can go to the server. When the connection is lost, a
  /// new one is tried at once (rather than at the back-off's next turn) and waited for briefly;
  /// an attempt that was under way and fails meanwhile is followed by one fresh attempt.
  bool Usable() {
    if (Ready()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::min(kKeyWait, limit_);
    for (bool fresh = false;;) {
      if (!Connecting()) {
        if (fresh) return false;
        Open();
        fresh = true;
      }
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      WaitUntil([&] { return !Connecting(); }, left);
      if (Ready()) return true;
      if (Connecting()) return false;  // still under way at the deadline
    }
  }

  /// With the lock held: starts a request with `start`(context) on the ready context and waits
  /// until it has finished; false when there is no ready context, when the request failed, or
  /// when it did not finish within the limit (it is cancelled then: its callback never runs).
  template <typename StartRequest>
  bool Run(StartRequest&& start) {
    if (!Ready()) return false;
    pa_operation* operation = start(context_);
    if (!operation) return false;
    pa_operation_set_state_callback(
        operation, [](pa_operation*, void* loop) { pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(loop), 0); },
        loop_);
    const bool done = WaitUntil([&] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, limit_);
    if (!done) pa_operation_cancel(operation);
    const bool ok = pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return ok && Ready();
  }

  /// The wave level this program last set (under the lock); new streams of ours get it too, on
  /// this server and on the next.
  std::optional<std::array<std::uint32_t, 2>> waveLevel;
  std::optional<bool> waveMute;

 private:
  pa_mainloop_api* Api() const { return pa_threaded_mainloop_get_api(loop_); }
  bool Ready() const { return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY; }
  // An attempt under way, neither ready nor failed yet.
  bool Connecting() const {
    if (!context_) return false;
    const pa_context_state_t state = pa_context_get_state(context_);
    return state != PA_CONTEXT_READY && PA_CONTEXT_IS_GOOD(state);
  }

  bool Start() {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return false;
    timer_ = Api()->time_new(Api(), nullptr, &CPulseConnection::OnTimer, this);
    if (!timer_ || pa_threaded_mainloop_start(loop_) < 0) return false;
    return Locked([&] {
      Open();
      WaitUntil([&] { return !Connecting(); }, limit_);
      return Ready();
    });
  }

  // With the lock held: a new context for the server, connecting. Its deadline, or the next
  // attempt when it failed at once, is the timer's.
  void Open() {
    Drop();
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "ZRPlayer mixer");
    context_ = pa_context_new_with_proplist(Api(), "ZRPlayer mixer", properties);
    pa_proplist_free(properties);
    if (!context_) return Later();
    pa_context_set_state_callback(context_, &CPulseConnection::OnState, this);
    pa_context_set_subscribe_callback(context_, &CPulseConnection::OnEvent, this);
    opening_ = true;
    const bool started =
        pa_context_connect(context_, server_.empty() ? nullptr : server_.c_str(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0;
    opening_ = false;
    if (!started || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_))) return Later();
    if (Connecting()) Arm(limit_);
  }

  // With the lock held: forgets the context; requests still waiting on it are cancelled.
  void Drop() {
    if (!context_) return;
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_set_subscribe_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    context_ = nullptr;
  }

  void Arm(std::chrono::milliseconds delay) {
    timeval when{};
    pa_gettimeofday(&when);
    pa_timeval_add(&when, pa_usec_t(delay.count()) * PA_USEC_PER_MSEC);
    Api()->time_restart(timer_, &when);
  }
  // The next attempt after the back-off, which doubles up to its longest.
  void Later() {
    Arm(backoff_);
    backoff_ = std::min(backoff_ * 2, kLongestRetry);
  }

  template <typename Condition>
  bool WaitUntil(Condition condition, std::chrono::milliseconds bound) {
    if (condition()) return true;
    timeval deadline{};
    pa_gettimeofday(&deadline);
    pa_timeval_add(&deadline, pa_usec_t(bound.count()) * PA_USEC_PER_MSEC);
    Timer timer{loop_};
    pa_time_event* event = Api()->time_new(Api(), &deadline, &CPulseConnection::Expire, &timer);
    while (!condition() && !timer.expired) pa_threaded_mainloop_wait(loop_);
    Api()->time_free(event);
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

  // On the loop's thread (or within Open), with the lock held.
  static void OnState(pa_context* context, void* self) {
    auto* connection = static_cast<CPulseConnection*>(self);
    pa_threaded_mainloop_signal(connection->loop_, 0);
    if (connection->opening_) return;  // Open itself sees how its attempt began
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_READY) {
      connection->backoff_ = kFirstRetry;
      connection->Api()->time_restart(connection->timer_, nullptr);
      connection->OnReady();
    } else if (!PA_CONTEXT_IS_GOOD(state)) {
      connection->Later();
    }
  }

  // The timer: an attempt that took too long (a socket that takes the connection and never
  // answers) is given up; after a failed one, the next begins.
  static void OnTimer(pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
    auto* connection = static_cast<CPulseConnection*>(self);
    if (connection->Ready()) return;
    if (connection->Connecting()) {
      connection->Drop();
      connection->Later();
      return;
    }
    connection->Open();
  }

  // On a new server: new streams of ours take the wave level that was set before they started,
  // and so do the ones that started before the connection was made.
  void OnReady() {
    if (pa_operation* o = pa_context_subscribe(context_, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr))
      pa_operation_unref(o);
    if (!waveLevel && !waveMute) return;
    if (pa_operation* o = pa_context_get_sink_input_info_list(context_, &CPulseConnection::OnNewStream, this))
      pa_operation_unref(o);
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

  std::string server_;
  std::chrono::milliseconds limit_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  pa_time_event* timer_ = nullptr;  // the next attempt, or the deadline of the one under way
  std::chrono::milliseconds backoff_ = kFirstRetry;
  bool opening_ = false;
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

enum class Kind { Sink, Source, OurStreams };

void OnSink(pa_context*, const pa_sink_info* info, int eol, void* out) {
  if (!eol && info) *static_cast<Level*>(out) = {true, info->volume, info->mute != 0, info->name, false};
}
void OnSource(pa_context*, const pa_source_info* info, int eol, void* out) {
  if (!eol && info)
    *static_cast<Level*>(out) = {true, info->volume, info->mute != 0, info->name,
                                 info->monitor_of_sink != PA_INVALID_INDEX};
}

// With the lock held: the server's default sink as it is now (the administrator may have picked
// another output since the start).
std::optional<Level> DefaultSink(CPulseConnection& connection) {
  Level level;
  if (!connection.Run([&](pa_context* c) { return pa_context_get_sink_info_by_name(c, "@DEFAULT_SINK@", &OnSink, &level); }) ||
      !level.found)
    return std::nullopt;
  return level;
}

// With the lock held: the microphone as it is now: the default source unless it is a sink's
// monitor (no microphone), else the first capture source there is.
std::optional<Level> Microphone(CPulseConnection& connection) {
  Level level;
  if (!connection.Run(
          [&](pa_context* c) { return pa_context_get_source_info_by_name(c, "@DEFAULT_SOURCE@", &OnSource, &level); }))
    return std::nullopt;
  if (level.found && !level.monitor) return level;
  std::vector<Level> sources;
  connection.Run([&](pa_context* c) {
    return pa_context_get_source_info_list(
        c,
        [](pa_context* context, const pa_source_info* info, int eol, void* out) {
          Level source;
          OnSource(context, info, eol, &source);
          if (source.found && !source.monitor) static_cast<std::vector<Level>*>(out)->push_back(source);
        },
        &sources);
  });
  if (sources.empty()) return std::nullopt;
  return sources.front();
}

// With the lock held: this program's playback streams (each song's graph opens its own).
std::vector<pa_sink_input_info> OurStreams(CPulseConnection& connection) {
  std::vector<pa_sink_input_info> streams;
  connection.Run([&](pa_context* c) {
    return pa_context_get_sink_input_info_list(
        c,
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
        &streams);
  });
  return streams;
}

class CPulseMixerDevice : public CLineListMixerDevice {
 public:
  struct Line {
    std::uint32_t componentType;
    Kind kind;
    std::string name;  // the line's own name, for the controls
  };

  CPulseMixerDevice(std::shared_ptr<CPulseConnection> connection, std::vector<Line> lines)
      : connection_(std::move(connection)), lines_(std::move(lines)), muted_(lines_.size()) {}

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
      if (!connection_->Usable()) return false;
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
    return connection_->Locked([&] {
      if (!connection_->Usable()) return false;
      if (line->kind == Kind::OurStreams) {
        // Kept for the streams that start later (the next song's) and set on the ones playing.
        if (mute) connection_->waveMute = on != 0;
        else connection_->waveLevel = std::array<std::uint32_t, 2>{values[0], values[values.size() > 1 ? 1 : 0]};
        bool ok = true;
        for (const pa_sink_input_info& stream : OurStreams(*connection_)) {
          const pa_cvolume volume = WithValues(stream.volume, values);
          ok = Change([&](pa_context* c, pa_context_success_cb_t done, void* out) {
                 return mute ? pa_context_set_sink_input_mute(c, stream.index, on, done, out)
                             : pa_context_set_sink_input_volume(c, stream.index, &volume, done, out);
               }) && ok;
        }
        return ok;
      }
      // The sink or source of the moment, by its name: a default that changes between the read
      // and the change moves nothing else.
      const std::optional<Level> level = Read(*line);
      if (!level) return false;
      const bool sink = line->kind == Kind::Sink;
      auto setMute = [&](const std::string& target, int value) {
        return Change([&](pa_context* c, pa_context_success_cb_t done, void* out) {
          return sink ? pa_context_set_sink_mute_by_name(c, target.c_str(), value, done, out)
                      : pa_context_set_source_mute_by_name(c, target.c_str(), value, done, out);
        });
      };
      if (mute) {
        // What this line muted is unmuted with it, though the default has changed since: else
        // going back to that output or microphone later would be silent.
        std::vector<std::string>& muted = muted_[line - lines_.data()];
        if (!on) {
          for (const std::string& earlier : muted)
            if (earlier != level->name) setMute(earlier, 0);  // one that has gone away fails: no matter
          muted.clear();
        } else if (std::find(muted.begin(), muted.end(), level->name) == muted.end()) {
          muted.push_back(level->name);
        }
        return setMute(level->name, on);
      }
      const char* target = level->name.c_str();
      const pa_cvolume volume = WithValues(level->volume, values);
      return Change([&](pa_context* c, pa_context_success_cb_t done, void* out) {
        return sink ? pa_context_set_sink_volume_by_name(c, target, &volume, done, out)
                    : pa_context_set_source_volume_by_name(c, target, &volume, done, out);
      });
    });
  }

 private:
  // A change request that the server answered with success.
  template <typename StartChange>
  bool Change(StartChange start) {
    int success = 0;
    const pa_context_success_cb_t store = [](pa_context*, int ok, void* out) { *static_cast<int*>(out) = ok; };
    return connection_->Run([&](pa_context* c) { return start(c, store, &success); }) && success;
  }

  // With the lock held. The wave line reads the level set last, which every stream of ours is
  // given (a stream that has just started may not have it yet); before any was set, its first
  // stream's, or the server's full level when none plays.
  std::optional<Level> Read(const Line& line) {
    if (line.kind == Kind::Sink) return DefaultSink(*connection_);
    if (line.kind == Kind::Source) return Microphone(*connection_);
    Level level;
    const std::vector<pa_sink_input_info> streams =
        connection_->waveLevel && connection_->waveMute ? std::vector<pa_sink_input_info>{} : OurStreams(*connection_);
    if (!streams.empty()) {
      level.volume = streams.front().volume;
      level.mute = streams.front().mute;
    } else {
      pa_cvolume_set(&level.volume, 2, PA_VOLUME_NORM);
    }
    if (connection_->waveLevel) level.volume = WithValues(level.volume, *connection_->waveLevel);
    if (connection_->waveMute) level.mute = *connection_->waveMute;
    return level;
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
  std::vector<std::vector<std::string>> muted_;  // per line: the sinks or sources its mute muted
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
  std::vector<Line> lines;
  // The lines a PC has: which sink and which source they move is asked at every request. The
  // microphone line is the server's, there without a microphone too: one plugged in later (a USB
  // microphone) is what its keys move from then on, and until then they move nothing.
  const bool ok = connection->Locked([&] {
    if (!connection->Usable()) return false;
    if (!DefaultSink(*connection)) return true;  // a server without any output: no lines
    lines.push_back({kDestinationSpeakers, Kind::Sink, "Master"});
    lines.push_back({kSourceMicrophone, Kind::Source, "Capture"});
    lines.push_back({kSourceWaveOut, Kind::OurStreams, "Wave"});
    return true;
  });
  if (!ok) return nullptr;
  return std::make_unique<CPulseMixerDevice>(connection, std::move(lines));
}

}  // namespace zr::audio
