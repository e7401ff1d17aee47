/*
 * Plays a pushed program stream through a GStreamer pipeline and measures what would be heard.
 * Bytes go from Push into an appsrc and decodebin; each audio pad decodebin adds is queued into
 * its own input-selector sink, and the chosen one runs through a channel mixer, forced S16LE
 * stereo, volume and resampling to the audio sink, while the first video pad goes to a video sink.
 * Probes after the volume element and on the video sink write frequencies, level and counts into
 * the shared PlaybackMeters. Without a pipeline, every method does nothing, while WantsData and
 * Finished both report true.
 */
#include "platform/card/card_playback.h"

#include <gst/app/gstappsrc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/media/gst_runtime.h"

namespace zr::card {
namespace {

// The card buffers about a second of program stream ahead of what it plays.
constexpr guint64 kQueueBytes = 256 * 1024;

GstElement* Make(const char* factory) { return gst_element_factory_make(factory, nullptr); }

// Frequency of one channel of interleaved S16 stereo from its sign changes: enough to tell the
// test tones apart.
double ChannelFrequency(const std::int16_t* samples, std::size_t frames, int channel, int rate) {
  if (frames < 2 || rate <= 0) return 0.0;
  std::size_t crossings = 0;
  bool positive = samples[channel] >= 0;
  for (std::size_t i = 1; i < frames; ++i) {
    // Samples are interleaved, so frame i of channel c is at index i*2+c.
    const bool now = samples[i * 2 + channel] >= 0;
    if (now != positive) ++crossings;
    positive = now;
  }
  // Two sign changes make one cycle over frames/rate seconds: 20 changes in 1000 frames at 48000
  // Hz give 10 cycles in 1/48 s, so 480 Hz.
  return static_cast<double>(crossings) / 2.0 * rate / static_cast<double>(frames);
}

}  // namespace

CardPlayback::CardPlayback(CardOutput output, PlaybackMeters& meters) : output_(output), meters_(meters) {
  if (output_ == CardOutput::kNone) return;
  media::EnsureGstreamer();
  pipeline_ = gst_pipeline_new("card");
  appsrc_ = Make("appsrc");
  GstElement* decode = Make("decodebin");
  selector_ = Make("input-selector");
  GstElement* convert_in = Make("audioconvert");
  mix_ = Make("audiochannelmix");
  GstElement* convert_mid = Make("audioconvert");
  GstElement* format = Make("capsfilter");
  volume_ = Make("volume");
  GstElement* convert_out = Make("audioconvert");
  GstElement* resample = Make("audioresample");
  GstElement* audio_sink = Make(output_ == CardOutput::kAutoSinks ? "autoaudiosink" : "fakeaudiosink");
  GstElement* parts[] = {appsrc_, decode, selector_, convert_in, mix_, convert_mid, format,
                         volume_, convert_out, resample, audio_sink};
  // Any element that could not be made leaves the whole pipeline unbuilt rather than a partial
  // one.
  bool complete = pipeline_ != nullptr;
  for (GstElement* part : parts) complete = complete && part != nullptr;
  if (!complete) {
    std::fprintf(stderr, "simulated card: GStreamer elements missing, data is dropped\n");
    for (GstElement* part : parts)
      if (part) gst_object_unref(gst_object_ref_sink(part));
    if (pipeline_) gst_object_unref(pipeline_);
    // Null members turn every later method into a no-op.
    pipeline_ = appsrc_ = selector_ = mix_ = volume_ = nullptr;
    return;
  }
  // With block FALSE a push never waits for room; pacing relies on callers asking WantsData.
  g_object_set(appsrc_, "format", GST_FORMAT_BYTES, "stream-type", 0 /* stream */, "max-bytes",
               kQueueBytes, "block", FALSE, nullptr);
  // Forcing S16LE interleaved stereo before the volume element lets OnAudio read four bytes per
  // frame.
  GstCaps* s16 = gst_caps_from_string("audio/x-raw,format=S16LE,channels=2,layout=interleaved");
  g_object_set(format, "caps", s16, nullptr);
  gst_caps_unref(s16);
  // A synchronised sink plays at clock speed, so the meters follow real time instead of racing
  // through the stream.
  g_object_set(audio_sink, "sync", TRUE, nullptr);
  for (GstElement* part : parts) gst_bin_add(GST_BIN(pipeline_), part);
  // decodebin has no source pads until it has parsed the stream; they are linked later in
  // OnPadAdded.
  gst_element_link(appsrc_, decode);
  gst_element_link_many(selector_, convert_in, mix_, convert_mid, format, volume_, convert_out, resample,
                        audio_sink, nullptr);
  GstPad* measured = gst_element_get_static_pad(volume_, "src");  // what is heard, volume applied
  gst_pad_add_probe(measured, GST_PAD_PROBE_TYPE_BUFFER, &CardPlayback::OnAudio, this, nullptr);
  gst_object_unref(measured);
  g_signal_connect(decode, "pad-added", G_CALLBACK(&CardPlayback::OnPadAdded), this);
  // Left paused: nothing is heard until Play.
  gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

CardPlayback::~CardPlayback() {
  if (!pipeline_) return;
  // Going to the NULL state stops the streaming threads, whose probes hold this, before the
  // pipeline is freed.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

void CardPlayback::Play() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

void CardPlayback::Pause() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PAUSED);
}

bool CardPlayback::WantsData() const {
  if (!pipeline_) return true;
  // Data is wanted while under half the queue, 128 KiB: at 100000 queued bytes it is, at 140000 it
  // is not.
  return gst_app_src_get_current_level_bytes(GST_APP_SRC(appsrc_)) < kQueueBytes / 2;
}

void CardPlayback::Push(std::span<const std::uint8_t> bytes) {
  if (!pipeline_ || bytes.empty()) return;
  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, bytes.size(), nullptr);
  gst_buffer_fill(buffer, 0, bytes.data(), bytes.size());
  gst_app_src_push_buffer(GST_APP_SRC(appsrc_), buffer);  // takes the buffer
}

void CardPlayback::EndOfData() {
  if (pipeline_) gst_app_src_end_of_stream(GST_APP_SRC(appsrc_));
}

bool CardPlayback::Finished() {
  if (!pipeline_) return true;
  GstBus* bus = gst_element_get_bus(pipeline_);
  // Drains every pending end-of-stream and error message without waiting; either one ends playback
  // for good, since finished_ is never cleared.
  while (GstMessage* message = gst_bus_pop_filtered(
             bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR))) {
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      std::fprintf(stderr, "simulated card: %s\n", error ? error->message : "playback error");
      if (error) g_error_free(error);
    }
    finished_ = true;
    gst_message_unref(message);
  }
  // A card that has played out hears nothing: the meters must not go on showing the last buffer
  // (the decoder's padding at the end of the stream, which reads as no tone at all).
  if (finished_) {
    meters_.left_frequency = 0.0;
    meters_.right_frequency = 0.0;
    meters_.level = 0.0;
  }
  gst_object_unref(bus);
  return finished_;
}

void CardPlayback::SelectAudioStream(int index) {
  // Stored even before any audio pad exists; it is applied again as pads are linked.
  audio_index_ = index;
  ApplySelection();
}

void CardPlayback::ApplySelection() {
  if (!selector_) return;
  const int pads = audio_pads_.load();
  if (pads == 0) return;
  // An index beyond the pads linked so far falls back to sink_0: stream 1 with one pad plays
  // sink_0 until the second pad arrives and LinkAudio applies the selection again.
  const int index = audio_index_ < pads ? audio_index_.load() : 0;
  char name[24];
  std::snprintf(name, sizeof name, "sink_%d", index);
  if (GstPad* pad = gst_element_get_static_pad(selector_, name)) {
    g_object_set(selector_, "active-pad", pad, nullptr);
    gst_object_unref(pad);
  }
}

void CardPlayback::SetMix(double left_to_left, double right_to_left, double left_to_right,
                          double right_to_right) {
  if (mix_)
    g_object_set(mix_, "left-to-left", left_to_left, "right-to-left", right_to_left, "left-to-right",
                 left_to_right, "right-to-right", right_to_right, nullptr);
}

void CardPlayback::SetVolume(double volume) {
  if (volume_) g_object_set(volume_, "volume", volume, nullptr);
}

void CardPlayback::OnPadAdded(GstElement*, GstPad* pad, gpointer self) {
  auto* playback = static_cast<CardPlayback*>(self);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  // Before caps are negotiated the pad's possible caps are queried instead.
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const gchar* kind = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  const bool audio = g_str_has_prefix(kind, "audio/");
  const bool video = g_str_has_prefix(kind, "video/");
  if (video) {
    int width = 0, height = 0;
    const GstStructure* s = gst_caps_get_structure(caps, 0);
    // Packed as width in the low and height in the high 16 bits: 720 by 576 gives 0x024002D0.
    if (gst_structure_get_int(s, "width", &width) && gst_structure_get_int(s, "height", &height))
      playback->meters_.video_size = static_cast<std::uint32_t>(width & 0xFFFF) |
                                     (static_cast<std::uint32_t>(height & 0xFFFF) << 16);
  }
  gst_caps_unref(caps);
  if (audio) playback->LinkAudio(pad);
  if (video) playback->LinkVideo(pad);
}

void CardPlayback::LinkAudio(GstPad* pad) {
  GstElement* queue = Make("queue");
  gst_bin_add(GST_BIN(pipeline_), queue);
  // Brought to the pipeline's state before the pad is linked, so data never reaches a stopped
  // element.
  gst_element_sync_state_with_parent(queue);
  GstPad* queue_sink = gst_element_get_static_pad(queue, "sink");
  gst_pad_link(pad, queue_sink);
  gst_object_unref(queue_sink);
  // Request pads come from the sink_%u template, giving the sink_N names ApplySelection looks up;
  // the local reference is dropped since the selector keeps the pad.
  GstPad* selector_pad = gst_element_request_pad_simple(selector_, "sink_%u");
  GstPad* queue_src = gst_element_get_static_pad(queue, "src");
  gst_pad_link(queue_src, selector_pad);
  gst_object_unref(queue_src);
  gst_object_unref(selector_pad);
  // Counted after linking, so ApplySelection can pick the new pad.
  ++audio_pads_;
  ApplySelection();
}

void CardPlayback::LinkVideo(GstPad* pad) {
  if (video_linked_) return;  // one picture
  video_linked_ = true;
  GstElement* queue = Make("queue");
  GstElement* sink = nullptr;
  GstElement* convert = nullptr;
  if (output_ == CardOutput::kAutoSinks) {
    convert = Make("videoconvert");
    sink = Make("autovideosink");
  } else {
    sink = Make("fakevideosink");
  }
  gst_bin_add_many(GST_BIN(pipeline_), queue, sink, nullptr);
  if (convert) {
    gst_bin_add(GST_BIN(pipeline_), convert);
    gst_element_link_many(queue, convert, sink, nullptr);
  } else {
    gst_element_link(queue, sink);
  }
  GstPad* sink_pad = gst_element_get_static_pad(sink, "sink");
  gst_pad_add_probe(sink_pad, GST_PAD_PROBE_TYPE_BUFFER, &CardPlayback::OnVideo, this, nullptr);
  gst_object_unref(sink_pad);
  // Downstream elements are started first and decodebin's pad is linked last, so the first buffer
  // finds the branch running.
  gst_element_sync_state_with_parent(sink);
  if (convert) gst_element_sync_state_with_parent(convert);
  gst_element_sync_state_with_parent(queue);
  GstPad* queue_sink = gst_element_get_static_pad(queue, "sink");
  gst_pad_link(pad, queue_sink);
  gst_object_unref(queue_sink);
}

GstPadProbeReturn CardPlayback::OnAudio(GstPad* pad, GstPadProbeInfo* info, gpointer self) {
  auto* playback = static_cast<CardPlayback*>(self);
  // Runs on the streaming thread for each buffer leaving the volume element.
  ++playback->meters_.audio_buffers;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  int rate = 0;
  if (GstCaps* caps = gst_pad_get_current_caps(pad)) {
    gst_structure_get_int(gst_caps_get_structure(caps, 0), "rate", &rate);
    gst_caps_unref(caps);
  }
  GstMapInfo map;
  if (buffer && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    // Four bytes per frame (two channels of 16 bits); a trailing partial frame is ignored.
    const std::size_t frames = map.size / 4;
    std::vector<std::int16_t> samples(frames * 2);
    std::memcpy(samples.data(), map.data, frames * 4);  // S16LE on a little-endian host
    playback->meters_.left_frequency = ChannelFrequency(samples.data(), frames, 0, rate);
    playback->meters_.right_frequency = ChannelFrequency(samples.data(), frames, 1, rate);
    double sum = 0;
    for (const std::int16_t sample : samples) sum += static_cast<double>(sample) * sample;
    // Root mean square over both channels scaled to 0..1: a full-scale square wave reads about
    // 1.0, silence 0.
    playback->meters_.level = samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size())) / 32768.0;
    gst_buffer_unmap(buffer, &map);
  }
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn CardPlayback::OnVideo(GstPad*, GstPadProbeInfo*, gpointer self) {
  // Counts each buffer reaching the video sink.
  ++static_cast<CardPlayback*>(self)->meters_.video_frames;
  return GST_PAD_PROBE_OK;
}

}  // namespace zr::card
