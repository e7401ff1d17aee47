/*
 * Plays one sound at a time on a playbin that is built on first use. Its audio sink is a bin of
 * audioconvert, audioresample, a capsfilter forcing interleaved F32LE, another audioconvert and
 * the device or fake sink. The optional tap is a buffer probe on the capsfilter's output, so it
 * always sees float samples. PlayFile takes the pipeline to NULL before setting each new uri.
 * Playing polls the bus for end of stream or an error and then stops.
 */
#include "platform/audio/sound_player.h"

#include <gst/audio/audio.h>
#include <gst/gst.h>

#include <system_error>

#include "platform/media/gst_runtime.h"

namespace zr::audio {
namespace {

// playbin's flag that renders the audio stream only.
constexpr guint kPlayFlagAudio = 0x2;

// Channels and rate come from the pad's current caps. Without readable caps or a mappable buffer,
// the buffer passes on untapped. The sample count is bytes over 4: 4096 bytes of stereo give 1024
// floats, 512 frames.
GstPadProbeReturn TapProbe(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  const auto& tap = *static_cast<const CSoundPlayer::Tap*>(data);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstAudioInfo audio;
  const bool known = caps && gst_audio_info_from_caps(&audio, caps);
  if (caps) gst_caps_unref(caps);
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstMapInfo map;
  if (known && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    tap(std::span<const float>(reinterpret_cast<const float*>(map.data), map.size / sizeof(float)),
        GST_AUDIO_INFO_CHANNELS(&audio), GST_AUDIO_INFO_RATE(&audio));
    gst_buffer_unmap(buffer, &map);
  }
  return GST_PAD_PROBE_OK;
}

}  // namespace

CSoundPlayer::CSoundPlayer(Output output, Tap tap) : output_(output), tap_(std::move(tap)) {}

CSoundPlayer::~CSoundPlayer() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  gst_object_unref(pipeline_);
}

void CSoundPlayer::Build() {
  media::EnsureGstreamer();
  pipeline_ = gst_element_factory_make("playbin", "sound-effects");
  if (!pipeline_) return;
  // Sinking the floating reference makes the player the owner, so the destructor's unref frees the
  // pipeline.
  gst_object_ref_sink(pipeline_);
  GstElement* sink = gst_element_factory_make(output_ == Output::Headless ? "fakeaudiosink" : "autoaudiosink", nullptr);
  GstElement* convert = gst_element_factory_make("audioconvert", nullptr);
  GstElement* resample = gst_element_factory_make("audioresample", nullptr);
  GstElement* format = gst_element_factory_make("capsfilter", nullptr);
  GstElement* convertOut = gst_element_factory_make("audioconvert", nullptr);
  // If any element is missing, every created one is released and pipeline_ is left null, so the
  // next PlayFile tries Build again.
  if (!sink || !convert || !resample || !format || !convertOut) {
    for (GstElement* e : {sink, convert, resample, format, convertOut}) {
      if (e) gst_object_unref(gst_object_ref_sink(e));
    }
    gst_object_unref(pipeline_);
    pipeline_ = nullptr;
    return;
  }
  // Samples are seen as float at one point of the chain, where the tap listens.
  GstCaps* caps = gst_caps_from_string("audio/x-raw,format=F32LE,layout=interleaved");
  g_object_set(format, "caps", caps, nullptr);
  gst_caps_unref(caps);
  GstElement* bin = gst_bin_new("sound-output");
  gst_bin_add_many(GST_BIN(bin), convert, resample, format, convertOut, sink, nullptr);
  gst_element_link_many(convert, resample, format, convertOut, sink, nullptr);
  // The ghost pad exposes the first converter's input as the bin's sink, where playbin links its
  // audio stream.
  GstPad* input = gst_element_get_static_pad(convert, "sink");
  gst_element_add_pad(bin, gst_ghost_pad_new("sink", input));
  gst_object_unref(input);
  if (tap_) {
    GstPad* tapPad = gst_element_get_static_pad(format, "src");
    // The probe holds the address of the tap_ member; the destructor takes the pipeline to NULL
    // before releasing it.
    gst_pad_add_probe(tapPad, GST_PAD_PROBE_TYPE_BUFFER, TapProbe, &tap_, nullptr);
    gst_object_unref(tapPad);
  }
  // Setting flags replaces playbin's defaults, so only the audio stream is rendered.
  g_object_set(pipeline_, "audio-sink", bin, "flags", kPlayFlagAudio, nullptr);
}

bool CSoundPlayer::PlayFile(const std::filesystem::path& file) {
  std::error_code error;
  // A missing or non-regular file returns false before the pipeline is touched, leaving any
  // current sound playing.
  if (!std::filesystem::is_regular_file(file, error)) return false;
  if (!pipeline_) Build();
  if (!pipeline_) return false;
  gchar* uri = gst_filename_to_uri(std::filesystem::absolute(file, error).c_str(), nullptr);
  if (!uri) return false;
  // Going to NULL cuts off the sound still playing and empties the bus of its messages.
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  g_object_set(pipeline_, "uri", uri, nullptr);
  g_free(uri);
  // An asynchronous state change is not a failure, so it counts as started.
  started_ = gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
  if (!started_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  return started_;
}

void CSoundPlayer::Stop() {
  if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_NULL);
  started_ = false;
}

bool CSoundPlayer::Playing() {
  if (!pipeline_ || !started_) return false;
  GstBus* bus = gst_element_get_bus(pipeline_);
  // One end-of-stream or error message is taken per call; finding either stops the pipeline and
  // clears started_.
  GstMessage* ended = gst_bus_pop_filtered(bus, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  gst_object_unref(bus);
  if (ended) {
    gst_message_unref(ended);
    Stop();
  }
  return started_;
}

}  // namespace zr::audio
