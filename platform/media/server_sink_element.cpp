#include "platform/media/server_sink_element.h"

#include <gst/audio/audio.h>
#include <gst/audio/gstaudiosink.h>
#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>

// The stock PulseAudio sink writes each sample at the place in the server's buffer that its clock
// names, and its clock is the server's interpolated stream time. Under load, after quick pauses
// and jumps, that time came back wild (hours, once centuries, ahead): the samples went where the
// room never hears them, the server reported a buffer of years, and the song stood silent for
// good. Here the server is handed each piece after the last (a relative write), so no reading can
// move the samples; the time is the base class's: the samples written less the server's queue,
// which is bounded by what the server was asked to hold. The C library's GObject parts stay C.

namespace {

// Connecting, opening a stream: a server that does not answer in this time is taken as absent.
constexpr pa_usec_t kAnswerLimit = 5 * PA_USEC_PER_SEC;
// What the server holds of ours, in the base class's pieces (10 ms each by default): enough to
// ride out a busy machine's scheduling, little enough that a switch or a pause is heard soon.
constexpr guint kPiecesOnServer = 10;
// The base class's own ring in front of the server, in microseconds; the two together hold about
// 0.2 s.
constexpr gint64 kRingMicroseconds = 100 * 1000;

struct ZrServerSink {
  GstAudioSink parent;
  pa_threaded_mainloop* loop;
  pa_context* context;
  pa_stream* stream;
  guint bytesPerFrame;
  guint rate;
  guint mostQueued;  // frames: the server never holds more of ours than this
  guint lastDelay;   // frames: the server's queue as last read
  gboolean failed;   // the server went away while a song played (reported once)
};

struct ZrServerSinkClass {
  GstAudioSinkClass parent_class;
};

GType zr_server_sink_get_type();
G_DEFINE_TYPE(ZrServerSink, zr_server_sink, GST_TYPE_AUDIO_SINK)

ZrServerSink* Self(GstAudioSink* sink) { return reinterpret_cast<ZrServerSink*>(sink); }

GstStaticPadTemplate sinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) { F32LE, S16LE }, layout = (string) interleaved, "
                    "rate = (int) [ 1, 384000 ], channels = (int) [ 1, 2 ]"));

void Wake(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

void OnContextState(pa_context*, void* loop) { Wake(static_cast<pa_threaded_mainloop*>(loop)); }
void OnStreamState(pa_stream*, void* loop) { Wake(static_cast<pa_threaded_mainloop*>(loop)); }
void OnStreamWritable(pa_stream*, size_t, void* loop) { Wake(static_cast<pa_threaded_mainloop*>(loop)); }

// With the loop locked: waits until settled() holds or the answer limit has passed; false then.
template <class Settled>
bool WaitForAnswer(ZrServerSink* self, Settled settled) {
  struct Timer {
    pa_threaded_mainloop* loop;
    bool expired = false;
  } timer{self->loop};
  pa_time_event* event = pa_context_rttime_new(
      self->context, pa_rtclock_now() + kAnswerLimit,
      [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* data) {
        auto* t = static_cast<Timer*>(data);
        t->expired = true;
        Wake(t->loop);
      },
      &timer);
  bool done;
  while (!(done = settled()) && !timer.expired) pa_threaded_mainloop_wait(self->loop);
  if (event) pa_threaded_mainloop_get_api(self->loop)->time_free(event);
  return done;
}

// With the loop locked: runs an operation whose end nothing waits for (they run in order).
void Send(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}

gboolean Close(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  if (self->loop) pa_threaded_mainloop_stop(self->loop);
  if (self->context) {
    pa_context_disconnect(self->context);
    pa_context_unref(self->context);
    self->context = nullptr;
  }
  if (self->loop) {
    pa_threaded_mainloop_free(self->loop);
    self->loop = nullptr;
  }
  return TRUE;
}

gboolean Open(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  self->loop = pa_threaded_mainloop_new();
  if (!self->loop) return FALSE;
  const gchar* name = g_get_application_name();
  self->context = pa_context_new(pa_threaded_mainloop_get_api(self->loop), name ? name : "ZR karaoke");
  if (!self->context) {
    Close(sink);
    return FALSE;
  }
  pa_context_set_state_callback(self->context, OnContextState, self->loop);
  pa_threaded_mainloop_lock(self->loop);
  bool ready = false;
  // A PC without a running server has none started for it: the next audio sink is tried instead.
  if (pa_threaded_mainloop_start(self->loop) >= 0 &&
      pa_context_connect(self->context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
    ready = WaitForAnswer(self, [&] {
      const pa_context_state_t state = pa_context_get_state(self->context);
      return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    }) && pa_context_get_state(self->context) == PA_CONTEXT_READY;
  }
  pa_threaded_mainloop_unlock(self->loop);
  if (!ready) {
    GST_DEBUG_OBJECT(sink, "no sound server answers");
    Close(sink);
    return FALSE;
  }
  return TRUE;
}

gboolean Unprepare(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  pa_threaded_mainloop_lock(self->loop);
  if (self->stream) {
    pa_stream_set_state_callback(self->stream, nullptr, nullptr);
    pa_stream_set_write_callback(self->stream, nullptr, nullptr);
    pa_stream_disconnect(self->stream);
    pa_stream_unref(self->stream);
    self->stream = nullptr;
  }
  pa_threaded_mainloop_unlock(self->loop);
  return TRUE;
}

gboolean Prepare(GstAudioSink* sink, GstAudioRingBufferSpec* spec) {
  ZrServerSink* self = Self(sink);
  const GstAudioInfo& info = spec->info;
  pa_sample_spec format;
  format.format = GST_AUDIO_INFO_FORMAT(&info) == GST_AUDIO_FORMAT_S16LE ? PA_SAMPLE_S16LE : PA_SAMPLE_FLOAT32LE;
  format.rate = static_cast<uint32_t>(GST_AUDIO_INFO_RATE(&info));
  format.channels = static_cast<uint8_t>(GST_AUDIO_INFO_CHANNELS(&info));
  pa_channel_map channels;
  if (!pa_sample_spec_valid(&format) || !pa_channel_map_init_auto(&channels, format.channels, PA_CHANNEL_MAP_DEFAULT))
    return FALSE;
  self->bytesPerFrame = static_cast<guint>(GST_AUDIO_INFO_BPF(&info));
  self->rate = format.rate;
  self->lastDelay = 0;
  self->failed = FALSE;

  pa_buffer_attr buffer;
  buffer.maxlength = static_cast<uint32_t>(-1);
  buffer.tlength = static_cast<uint32_t>(spec->segsize) * kPiecesOnServer;
  buffer.prebuf = static_cast<uint32_t>(spec->segsize);  // a start or a flush plays from the first piece
  buffer.minreq = static_cast<uint32_t>(spec->segsize);
  buffer.fragsize = static_cast<uint32_t>(-1);

  pa_threaded_mainloop_lock(self->loop);
  bool ready = false;
  self->stream = pa_stream_new(self->context, "Playback", &format, &channels);
  if (self->stream) {
    pa_stream_set_state_callback(self->stream, OnStreamState, self->loop);
    pa_stream_set_write_callback(self->stream, OnStreamWritable, self->loop);
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
                                                      PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(self->stream, nullptr, &buffer, flags, nullptr, nullptr) >= 0) {
      ready = WaitForAnswer(self, [&] {
        const pa_stream_state_t state = pa_stream_get_state(self->stream);
        return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
      }) && pa_stream_get_state(self->stream) == PA_STREAM_READY;
    }
  }
  if (ready) {
    // The server may grant another queue than asked; its own latency comes on top of it.
    const pa_buffer_attr* granted = pa_stream_get_buffer_attr(self->stream);
    const guint64 queued = granted ? std::max(granted->tlength, buffer.tlength) : buffer.tlength;
    self->mostQueued = static_cast<guint>(2 * queued / self->bytesPerFrame);
  }
  pa_threaded_mainloop_unlock(self->loop);
  if (!ready) {
    GST_ELEMENT_ERROR(sink, RESOURCE, OPEN_WRITE, ("the sound server did not open a playback stream"),
                      ("%s", pa_strerror(pa_context_errno(self->context))));
    Unprepare(sink);
    return FALSE;
  }
  return TRUE;
}

bool RingStarted(GstAudioSink* sink) {
  GstAudioRingBuffer* ring = GST_AUDIO_BASE_SINK(sink)->ringbuffer;
  return ring && g_atomic_int_get(&ring->state) == GST_AUDIO_RING_BUFFER_STATE_STARTED;
}

gint Write(GstAudioSink* sink, gpointer data, guint length) {
  ZrServerSink* self = Self(sink);
  const auto* bytes = static_cast<const guint8*>(data);
  guint written = 0;
  bool lost = false;
  pa_threaded_mainloop_lock(self->loop);
  // A pause, a flush or a stop takes the ring out of its started state and wakes this wait: the
  // base class then leaves the rest of the piece.
  while (written < length && RingStarted(sink)) {
    if (!self->stream || pa_stream_get_state(self->stream) != PA_STREAM_READY) {
      lost = true;
      break;
    }
    const size_t room = pa_stream_writable_size(self->stream);
    if (room == static_cast<size_t>(-1)) {
      lost = true;
      break;
    }
    size_t chunk = std::min<size_t>(room, length - written);
    chunk -= chunk % self->bytesPerFrame;
    if (chunk == 0) {
      pa_threaded_mainloop_wait(self->loop);
      continue;
    }
    if (pa_stream_write(self->stream, bytes + written, chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) {
      lost = true;
      break;
    }
    written += static_cast<guint>(chunk);
  }
  const bool report = lost && !self->failed;
  if (lost) self->failed = TRUE;
  pa_threaded_mainloop_unlock(self->loop);
  if (lost) {
    if (report)
      GST_ELEMENT_ERROR(sink, RESOURCE, WRITE, ("the sound server went away"), ("the playback stream failed"));
    // The piece's time passes as if it had played: the ring thread neither spins nor runs ahead.
    g_usleep(static_cast<gulong>(guint64(length) * G_USEC_PER_SEC / (guint64(self->bytesPerFrame) * self->rate)));
    return -1;
  }
  return static_cast<gint>(written);
}

guint Delay(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  if (!self->loop) return 0;
  pa_threaded_mainloop_lock(self->loop);
  pa_usec_t latency = 0;
  int negative = 0;
  if (self->stream && pa_stream_get_latency(self->stream, &latency, &negative) == 0) {
    // A reading beyond what the server can hold of ours is its fault, not a queue: bounded, it
    // moves the clock by a few tenths at the very most and never the samples.
    const guint64 frames = negative ? 0 : latency * self->rate / PA_USEC_PER_SEC;
    self->lastDelay = static_cast<guint>(std::min<guint64>(frames, self->mostQueued));
  }
  const guint delay = self->lastDelay;
  pa_threaded_mainloop_unlock(self->loop);
  return delay;
}

// With the loop locked.
void Cork(ZrServerSink* self, bool corked) {
  if (self->stream) Send(pa_stream_cork(self->stream, corked, nullptr, nullptr));
}

void Pause(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  pa_threaded_mainloop_lock(self->loop);
  Cork(self, true);  // what the server holds plays on from here at the resume
  Wake(self->loop);
  pa_threaded_mainloop_unlock(self->loop);
}

void Resume(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  pa_threaded_mainloop_lock(self->loop);
  Cork(self, false);
  pa_threaded_mainloop_unlock(self->loop);
}

// A flush's end (a jump) and a stop: what the server still holds of ours is not heard.
void Drop(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  pa_threaded_mainloop_lock(self->loop);
  if (self->stream) Send(pa_stream_flush(self->stream, nullptr, nullptr));
  self->lastDelay = 0;
  Wake(self->loop);
  pa_threaded_mainloop_unlock(self->loop);
}

void Stop(GstAudioSink* sink) {
  ZrServerSink* self = Self(sink);
  Drop(sink);
  // A start after a stop is not a resume: the stream must not stay corked from a pause before.
  pa_threaded_mainloop_lock(self->loop);
  Cork(self, false);
  pa_threaded_mainloop_unlock(self->loop);
}

void zr_server_sink_class_init(ZrServerSinkClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &sinkTemplate);
  gst_element_class_set_static_metadata(element, "Sound server output", "Sink/Audio",
                                        "Plays audio on a PulseAudio sound server", "zr");
  GstAudioSinkClass* audio = GST_AUDIO_SINK_CLASS(klass);
  audio->open = Open;
  audio->prepare = Prepare;
  audio->unprepare = Unprepare;
  audio->close = Close;
  audio->write = Write;
  audio->delay = Delay;
  audio->pause = Pause;
  audio->resume = Resume;
  audio->stop = Stop;
  audio->extension->clear_all = Drop;
}

void zr_server_sink_init(ZrServerSink* self) {
  self->loop = nullptr;
  self->context = nullptr;
  self->stream = nullptr;
  g_object_set(self, "buffer-time", kRingMicroseconds, nullptr);
}

}  // namespace

namespace media {

void RegisterServerSinkElement() {
  gst_element_register(nullptr, kServerSinkFactory, GST_RANK_PRIMARY + 20, zr_server_sink_get_type());
}

}  // namespace media
