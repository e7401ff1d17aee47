#include "platform/media/parts.h"

#include <gst/app/gstappsink.h>
#include <gst/audio/audio.h>
#include <gst/video/video.h>
#include <gst/video/videooverlay.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <utility>

#include "platform/media/async_source_element.h"
#include "platform/media/gst_runtime.h"

namespace media {

namespace {

GstElement* Make(const char* factory, const char* name = nullptr) {
  return gst_element_factory_make(factory, name);
}

// A bin around a chain of elements with ghost pads at its ends (either may be absent).
GstElement* ChainBin(std::initializer_list<GstElement*> chain, bool sinkPad, bool srcPad) {
  GstElement* bin = gst_bin_new(nullptr);
  GstElement* previous = nullptr;
  GstElement* first = nullptr;
  for (GstElement* element : chain) {
    gst_bin_add(GST_BIN(bin), element);
    if (previous) gst_element_link(previous, element);
    if (!first) first = element;
    previous = element;
  }
  if (sinkPad) {
    GstPad* target = gst_element_get_static_pad(first, "sink");
    gst_element_add_pad(bin, gst_ghost_pad_new("sink", target));
    gst_object_unref(target);
  }
  if (srcPad) {
    GstPad* target = gst_element_get_static_pad(previous, "src");
    gst_element_add_pad(bin, gst_ghost_pad_new("src", target));
    gst_object_unref(target);
  }
  return bin;
}

GstElement* Caps(const char* text) {
  GstElement* filter = Make("capsfilter");
  GstCaps* caps = gst_caps_from_string(text);
  g_object_set(filter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  return filter;
}

std::map<std::string, std::function<std::shared_ptr<Part>()>, std::less<>>& Catalog() {
  // The catalog of installed parts, as the system's filter registry.
  static std::map<std::string, std::function<std::shared_ptr<Part>()>, std::less<>> catalog;
  return catalog;
}

std::mutex& CatalogMutex() {
  static std::mutex mutex;
  return mutex;
}

}  // namespace

// ---- Part ----

Part::Part(GstElement* element) : element_(element) {
  if (element_) gst_object_ref_sink(element_);
}

void Part::Adopt(GstElement* element) {
  if (element_) gst_object_unref(element_);
  element_ = element;
  if (element_) gst_object_ref_sink(element_);
}

Part::~Part() {
  if (element_) {
    gst_element_set_state(element_, GST_STATE_NULL);
    gst_object_unref(element_);
  }
}

std::shared_ptr<Part> CreatePart(std::string_view name) {
  EnsureGstreamer();
  if (name == "Audio Switcher") return std::make_shared<AudioSwitcher>();
  if (name == "AVI Splitter") return std::make_shared<Splitter>("avidemux");
  std::function<std::shared_ptr<Part>()> maker;
  {
    std::lock_guard lock(CatalogMutex());
    auto found = Catalog().find(name);
    if (found == Catalog().end()) return nullptr;
    maker = found->second;
  }
  return maker();
}

void RegisterPart(std::string name, std::function<std::shared_ptr<Part>()> maker) {
  std::lock_guard lock(CatalogMutex());
  Catalog()[std::move(name)] = std::move(maker);
}

GstElement* MakeDiscardSink() {
  GstElement* sink = Make("fakesink");
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  return sink;
}

// ---- sources ----

AsyncReader::AsyncReader(IAsyncStream& stream, StreamSubtype subtype)
    : Part((EnsureGstreamer(), MakeAsyncSourceElement(stream))), subtype_(subtype) {}

FileSource::FileSource(const std::string& path) : Part((EnsureGstreamer(), Make("filesrc"))) {
  g_object_set(Element(), "location", path.c_str(), nullptr);
}

// ---- splitter ----

Splitter::Splitter(const char* factory, bool parser) : Part(Make(factory)), parser_(parser) {}

void Splitter::Joined(Graph& graph) {
  g_signal_connect(Element(), "pad-added", G_CALLBACK(PadAdded), this);
  g_signal_connect(Element(), "no-more-pads", G_CALLBACK(NoMorePads), this);
  // A parser's output pad is there from the start.
  if (GstPad* always = parser_ ? gst_element_get_static_pad(Element(), "src") : nullptr) {
    graph.RouteParsedPad(always, Origin("src"));
    gst_object_unref(always);
    graph.ChainDone();  // no no-more-pads will come for it
  }
}

void Splitter::NoMorePads(GstElement*, gpointer data) {
  auto* self = static_cast<Splitter*>(data);
  if (self->Owner()) self->Owner()->ChainDone();
}

void Splitter::PadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* self = static_cast<Splitter*>(data);
  gchar* name = gst_pad_get_name(pad);
  std::string padName = name;
  g_free(name);
  if (self->parser_) {
    if (self->Owner()) self->Owner()->RouteParsedPad(pad, self->Origin(padName));
    return;
  }
  if (padName.rfind("audio", 0) == 0) self->AddAudioStream(padName);
  if (self->Owner()) self->Owner()->RouteDemuxedPad(pad, self->Origin(padName));
}

void Splitter::AddAudioStream(const std::string& padName) {
  std::lock_guard lock(mutex_);
  audioPads_.insert(std::lower_bound(audioPads_.begin(), audioPads_.end(), padName), padName);
}

long Splitter::Count() {
  std::lock_guard lock(mutex_);
  return static_cast<long>(audioPads_.size());
}

bool Splitter::IsEnabled(long index) {
  std::string origin;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<long>(audioPads_.size())) return false;
    origin = Origin(audioPads_[index]);
  }
  AudioSwitcher* switcher = Owner() ? Owner()->Switcher() : nullptr;
  if (!switcher) return index == 0;
  const long input = switcher->IndexOf(origin);
  return input >= 0 && switcher->IsEnabled(input);
}

HResult Splitter::Enable(long index) {
  std::string origin;
  {
    std::lock_guard lock(mutex_);
    if (index < 0 || index >= static_cast<long>(audioPads_.size())) return kFail;
    origin = Origin(audioPads_[index]);
  }
  AudioSwitcher* switcher = Owner() ? Owner()->Switcher() : nullptr;
  if (!switcher) return kFail;
  const long input = switcher->IndexOf(origin);
  return input >= 0 ? switcher->Enable(input) : kFail;
}

// ---- decoder ----

Decoder::Decoder(std::string origin) : Part(Make("decodebin")), origin_(std::move(origin)) {}

void Decoder::NoMorePads(GstElement*, gpointer data) {
  auto* self = static_cast<Decoder*>(data);
  if (self->Owner()) self->Owner()->ChainDone();
}

void Decoder::Joined(Graph& graph) {
  g_signal_connect(Element(), "pad-added", G_CALLBACK(PadAdded), this);
  g_signal_connect(Element(), "no-more-pads", G_CALLBACK(NoMorePads), this);
  g_signal_connect(Element(), "autoplug-select", G_CALLBACK(AutoplugSelect), this);
  g_signal_connect(Element(), "element-added", G_CALLBACK(ElementAdded), this);
}

void Decoder::ElementAdded(GstBin*, GstElement* element, gpointer) {
  // A video decoder that is handed only pictures it cannot decode (a jump into the last group of
  // pictures: every one of them refers to a key frame before the jump) and then the stream's end
  // reports an error, and the song would be aborted instead of ending. It is given pictures from
  // the next key frame on instead, after the start and after every jump; until then it waits, as
  // it would have shown nothing anyway.
  if (!GST_IS_VIDEO_DECODER(element)) return;
  GstPad* input = gst_element_get_static_pad(element, "sink");
  if (!input) return;
  auto waiting = std::make_unique<std::atomic<bool>>(true);
  gst_pad_add_probe(input, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    SkipToKeyFrame, waiting.release(),
                    [](gpointer data) { delete static_cast<std::atomic<bool>*>(data); });
  gst_object_unref(input);
}

GstPadProbeReturn Decoder::SkipToKeyFrame(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto& waiting = *static_cast<std::atomic<bool>*>(data);
  if (info->type & GST_PAD_PROBE_TYPE_EVENT_FLUSH) {
    if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) waiting = true;
    return GST_PAD_PROBE_OK;
  }
  if (!waiting) return GST_PAD_PROBE_OK;
  if (GST_BUFFER_FLAG_IS_SET(GST_PAD_PROBE_INFO_BUFFER(info), GST_BUFFER_FLAG_DELTA_UNIT)) return GST_PAD_PROBE_DROP;
  waiting = false;
  return GST_PAD_PROBE_OK;
}

void Decoder::PadAdded(GstElement*, GstPad* pad, gpointer data) {
  auto* self = static_cast<Decoder*>(data);
  gchar* name = gst_pad_get_name(pad);
  std::string origin = self->origin_ + "#" + name;
  g_free(name);
  if (self->Owner()) self->Owner()->RouteDecodedPad(pad, origin);
}

gint Decoder::AutoplugSelect(GstElement*, GstPad*, GstCaps*, GstElementFactory* factory, gpointer) {
  // mpeg2dec stops on some encoder's streams; the libav decoder plays them.
  constexpr gint kTry = 0, kSkip = 2;
  return g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "mpeg2dec") == 0 ? kSkip : kTry;
}

// ---- audio switcher ----

AudioSwitcher::AudioSwitcher() : Part(gst_bin_new(nullptr)) {
  selector_ = Make("input-selector");
  GstElement* convert = Make("audioconvert");
  GstElement* format = Caps("audio/x-raw,format=F32LE,channels=2,layout=interleaved");
  output_ = Make("audioconvert");
  gst_bin_add_many(GST_BIN(Element()), selector_, convert, format, output_, nullptr);
  gst_element_link_many(selector_, convert, format, output_, nullptr);
  // The speaker map is applied to the two-channel float samples as they pass.
  GstPad* mapped = gst_element_get_static_pad(format, "src");
  gst_pad_add_probe(mapped, GST_PAD_PROBE_TYPE_BUFFER, MapSpeakers, this, nullptr);
  gst_object_unref(mapped);
  selectorOutput_ = gst_element_get_static_pad(selector_, "src");
  gst_pad_add_probe(selectorOutput_,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    NoteOutput, this, nullptr);
  GstPad* target = gst_element_get_static_pad(output_, "src");
  gst_element_add_pad(Element(), gst_ghost_pad_new("src", target));
  gst_object_unref(target);
}

AudioSwitcher::~AudioSwitcher() { gst_object_unref(selectorOutput_); }

GstPad* AudioSwitcher::Output() const { return gst_element_get_static_pad(Element(), "src"); }

GstPad* AudioSwitcher::AddInput(const std::string& origin) {
  std::lock_guard lock(mutex_);
  GstPad* selectorPad = gst_element_request_pad_simple(selector_, "sink_%u");
  Input input{origin, selectorPad};
  auto at = std::lower_bound(inputs_.begin(), inputs_.end(), origin,
                             [](const Input& i, const std::string& o) { return i.origin < o; });
  const bool first = at == inputs_.begin();
  inputs_.insert(at, input);
  gst_pad_add_probe(selectorPad,
                    static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    WatchInput, this, nullptr);
  gst_pad_add_probe(selectorPad, GST_PAD_PROBE_TYPE_BUFFER, NoteFeeder, this, nullptr);
  // Each input is cut into 10 ms pieces before the selector and the speaker map: a switch takes
  // effect at the next piece, not at the end of a parser's 40 ms buffer. The cutter takes
  // interleaved samples only (decoders may give planar ones).
  GstElement* interleave = Make("audioconvert");
  GstElement* pieces = Make("audiobuffersplit");
  gst_util_set_object_arg(G_OBJECT(pieces), "output-buffer-duration", "1/100");
  gst_bin_add_many(GST_BIN(Element()), interleave, pieces, nullptr);
  gst_element_link(interleave, pieces);
  GstPad* piecesOut = gst_element_get_static_pad(pieces, "src");
  gst_pad_link(piecesOut, selectorPad);
  gst_object_unref(piecesOut);
  gst_element_sync_state_with_parent(pieces);
  gst_element_sync_state_with_parent(interleave);
  GstPad* inputPad = gst_element_get_static_pad(interleave, "sink");
  GstPad* ghost = gst_ghost_pad_new(nullptr, inputPad);
  gst_object_unref(inputPad);
  gst_pad_set_active(ghost, TRUE);
  gst_element_add_pad(Element(), ghost);
  gst_object_unref(selectorPad);  // the selector keeps its own reference
  // The first input in origin order plays until the engine chooses.
  if (first) g_object_set(selector_, "active-pad", selectorPad, nullptr);
  return ghost;
}

GstPadProbeReturn AudioSwitcher::WatchInput(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  // The selector holds every other input at the active one's position. Once the active input has
  // ended that position stands still, and an input that goes on (a video file's own audio, longer
  // than the song's tracks) would wait for ever, blocking its splitter and with it the video: the
  // song would never end. From the active input's end the others follow the clock instead, until
  // a seek starts the inputs again. (That clock is the system's, which never stops: a wait on a
  // sound device's clock would last for ever once its sink shut down. See Graph's constructor.)
  constexpr int kSyncToActiveSegment = 0, kSyncToClock = 1;
  auto* self = static_cast<AudioSwitcher*>(data);
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_EOS) {
    GstPad* active = nullptr;
    g_object_get(self->selector_, "active-pad", &active, nullptr);
    if (active == pad) g_object_set(self->selector_, "sync-mode", kSyncToClock, nullptr);
    if (active) gst_object_unref(active);
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_START) {
    self->PassOnFlush(pad, true);
  } else if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    g_object_set(self->selector_, "sync-mode", kSyncToActiveSegment, nullptr);
    self->PassOnFlush(pad, false);
  }
  return GST_PAD_PROBE_OK;
}

// The selector passes on the flushes of its active input only. An input that was active when its
// streaming thread took a buffer out may still be held downstream with it: in a sink waiting to
// preroll (the graph paused, or prerolling again after a jump), or queued behind the thread the
// sink holds, once a switch (or the start's choice of the first input in order) made another
// input active. A jump then flushes that input, but the flush would stop at the selector: the
// sink keeps the thread, the splitter waits for the thread, and the song stands still for good.
// The flush of every input that took a buffer out since the last flush went downstream is passed
// on, the stop with the start, so the sink lets go of its thread.
void AudioSwitcher::PassOnFlush(GstPad* pad, bool start) {
  bool passOn = false;
  {
    std::lock_guard lock(threadsMutex_);
    if (start) {
      GstPad* active = nullptr;
      g_object_get(selector_, "active-pad", &active, nullptr);
      passOn = active != pad && sentOut_.count(pad) > 0 && flushedFor_.insert(pad).second;
      if (active) gst_object_unref(active);
    } else {
      passOn = flushedFor_.erase(pad) > 0;
    }
  }
  if (passOn) gst_pad_push_event(selectorOutput_, start ? gst_event_new_flush_start() : gst_event_new_flush_stop(TRUE));
}

GstPadProbeReturn AudioSwitcher::NoteFeeder(GstPad* pad, GstPadProbeInfo*, gpointer data) {
  auto* self = static_cast<AudioSwitcher*>(data);
  std::lock_guard lock(self->threadsMutex_);
  self->feeders_[pad] = g_thread_self();
  return GST_PAD_PROBE_OK;
}

GstPadProbeReturn AudioSwitcher::NoteOutput(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<AudioSwitcher*>(data);
  std::lock_guard lock(self->threadsMutex_);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) {
    // The buffer leaves on the thread of the input it came from.
    const GThread* current = g_thread_self();
    for (const auto& [input, thread] : self->feeders_)
      if (thread == current) self->sentOut_.insert(input);
  } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_START) {
    self->sentOut_.clear();  // downstream lets go of every thread
  }
  return GST_PAD_PROBE_OK;
}

void AudioSwitcher::ReleaseStreams() {
  std::vector<GstPad*> pads;
  {
    std::lock_guard lock(mutex_);
    for (const Input& input : inputs_) pads.push_back(GST_PAD(gst_object_ref(input.selectorPad)));
  }
  // A flush ends the selector's waits on each input: for the active one's position, for the
  // clock, and the ended active input's wait for the others' end.
  for (GstPad* pad : pads) {
    gst_pad_send_event(pad, gst_event_new_flush_start());
    gst_object_unref(pad);
  }
}

long AudioSwitcher::IndexOf(const std::string& origin) {
  std::lock_guard lock(mutex_);
  // A stream decoded on its way here is known by its origin followed by '#' and the decoder's pad.
  for (std::size_t i = 0; i < inputs_.size(); ++i) {
    const std::string& o = inputs_[i].origin;
    if (o == origin || (o.size() > origin.size() && o.compare(0, origin.size(), origin) == 0 && o[origin.size()] == '#'))
      return static_cast<long>(i);
  }
  return -1;
}

long AudioSwitcher::Count() {
  std::lock_guard lock(mutex_);
  return static_cast<long>(inputs_.size());
}

bool AudioSwitcher::IsEnabled(long index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<long>(inputs_.size())) return false;
  GstPad* active = nullptr;
  g_object_get(selector_, "active-pad", &active, nullptr);
  const bool enabled = active == inputs_[index].selectorPad;
  if (active) gst_object_unref(active);
  return enabled;
}

HResult AudioSwitcher::Enable(long index) {
  std::lock_guard lock(mutex_);
  if (index < 0 || index >= static_cast<long>(inputs_.size())) return kFail;
  g_object_set(selector_, "active-pad", inputs_[index].selectorPad, nullptr);
  return kOk;
}

HResult AudioSwitcher::GetInputCount(long* count) {
  if (!count) return kFail;
  *count = Count();
  return kOk;
}

HResult AudioSwitcher::GetSpeakerConfig(bool* custom, SpeakerMap* map) {
  std::lock_guard lock(mutex_);
  if (custom) *custom = custom_;
  if (map) *map = map_;
  return kOk;
}

HResult AudioSwitcher::SetSpeakerConfig(bool custom, const SpeakerMap& map) {
  std::lock_guard lock(mutex_);
  custom_ = custom;
  map_ = map;
  ApplyMatrix();
  return kOk;
}

long AudioSwitcher::GetNumberOfInputChannels() {
  std::lock_guard lock(mutex_);
  GstPad* active = nullptr;
  g_object_get(selector_, "active-pad", &active, nullptr);
  if (!active) return 0;
  long channels = 0;
  if (GstCaps* caps = gst_pad_get_current_caps(active)) {
    GstAudioInfo info;
    if (gst_audio_info_from_caps(&info, caps)) channels = GST_AUDIO_INFO_CHANNELS(&info);
    gst_caps_unref(caps);
  }
  gst_object_unref(active);
  return channels;
}

HResult AudioSwitcher::SetTimeShift(ReferenceTime shift) {
  std::lock_guard lock(mutex_);
  shift_ = shift;
  GstPad* pad = gst_element_get_static_pad(output_, "src");
  gst_pad_set_offset(pad, shift * kNanosecondsPerUnit);
  gst_object_unref(pad);
  return kOk;
}

ReferenceTime AudioSwitcher::TimeShift() {
  std::lock_guard lock(mutex_);
  return shift_;
}

void AudioSwitcher::ApplyMatrix() {
  // A custom map applies its two-channel row (row 1): output speaker j plays the input channels
  // whose bits are set in its mask. Without it each speaker plays its own channel.
  const std::uint32_t left = custom_ ? map_[kSpeakerColumns] & 3u : 1u;
  const std::uint32_t right = custom_ ? map_[kSpeakerColumns + 1] & 3u : 2u;
  masks_.store(left | (right << 2));
}

GstPadProbeReturn AudioSwitcher::MapSpeakers(GstPad*, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<AudioSwitcher*>(data);
  const std::uint32_t masks = self->masks_.load();
  if (masks == (1u | (2u << 2))) return GST_PAD_PROBE_OK;  // straight through
  GstBuffer* buffer = gst_buffer_make_writable(GST_PAD_PROBE_INFO_BUFFER(info));
  GST_PAD_PROBE_INFO_DATA(info) = buffer;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_READWRITE)) return GST_PAD_PROBE_OK;
  auto* samples = reinterpret_cast<float*>(map.data);
  const std::size_t frames = map.size / (2 * sizeof(float));
  const auto mix = [](std::uint32_t mask, float l, float r) {
    return (mask & 1u ? l : 0.0f) + (mask & 2u ? r : 0.0f);
  };
  for (std::size_t i = 0; i < frames; ++i) {
    const float l = samples[2 * i], r = samples[2 * i + 1];
    samples[2 * i] = mix(masks & 3u, l, r);
    samples[2 * i + 1] = mix(masks >> 2, l, r);
  }
  gst_buffer_unmap(buffer, &map);
  return GST_PAD_PROBE_OK;
}

// ---- audio renderer ----

AudioRenderer::AudioRenderer(const Renderers& renderers)
    : Part(nullptr), volume_(Make("volume")), tap_(renderers.audioTap) {
  // On a sound server the automatic sink is our own (server_sink_element.h), which keeps the
  // samples in order whatever the server's timing says.
  GstElement* sink = Make(renderers.output == Renderers::Output::Headless ? "fakeaudiosink" : "autoaudiosink");
  GstElement* tapFormat = Caps("audio/x-raw,format=F32LE,layout=interleaved");
  GstElement* bin = ChainBin({Make("audioconvert"), Make("audioresample"), volume_, Make("audioconvert"),
                              tapFormat, Make("audioconvert"), sink},
                             true, false);
  GstPad* tapPad = gst_element_get_static_pad(tapFormat, "src");
  gst_pad_add_probe(tapPad, GST_PAD_PROBE_TYPE_BUFFER, Tap, this, nullptr);
  gst_object_unref(tapPad);
  Adopt(bin);
  SetVolume(kVolumeFull);
}

void AudioRenderer::SetVolume(long hundredthsDb) {
  const long clamped = std::clamp(hundredthsDb, kVolumeSilent, kVolumeFull);
  const double linear = clamped <= kVolumeSilent ? 0.0 : std::pow(10.0, clamped / 2000.0);
  g_object_set(volume_, "volume", linear, nullptr);
}

GstPadProbeReturn AudioRenderer::Tap(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<AudioRenderer*>(data);
  if (!self->tap_) return GST_PAD_PROBE_OK;
  GstBuffer* buffer = GST_PAD_PROBE_INFO_BUFFER(info);
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstAudioInfo audio;
  const bool known = caps && gst_audio_info_from_caps(&audio, caps);
  if (caps) gst_caps_unref(caps);
  GstMapInfo map;
  if (known && gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    self->tap_(std::span<const float>(reinterpret_cast<const float*>(map.data), map.size / sizeof(float)),
               GST_AUDIO_INFO_CHANNELS(&audio), GST_AUDIO_INFO_RATE(&audio));
    gst_buffer_unmap(buffer, &map);
  }
  return GST_PAD_PROBE_OK;
}

// ---- video renderer ----

GstElement* MakeWindowSink(std::initializer_list<const char*> factories) {
  for (const char* factory : factories) {
    GstElement* sink = Make(factory);
    if (!sink) continue;
    // A sink that cannot open its display (no XVideo port under Xvfb, no X server) fails here,
    // outside any pipeline, so its error reaches no bus and the next one is tried.
    gst_object_ref_sink(sink);
    if (gst_element_set_state(sink, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE) return sink;
    gst_element_set_state(sink, GST_STATE_NULL);
    gst_object_unref(sink);
  }
  return nullptr;
}

VideoRenderer::VideoRenderer(const Renderers& renderers, IOwnerWindow* owner)
    : Part(nullptr), owner_(owner), tap_(renderers.videoFrameTap) {
  GstElement* bin = nullptr;
  if (renderers.output == Renderers::Output::Headless) {
    sink_ = Make("fakevideosink");
    bin = ChainBin({Make("videoconvert"), sink_}, true, false);
  } else if (owner && owner->NativeWindow() != 0 && (sink_ = MakeWindowSink())) {
    overlay_ = true;
    g_object_set(sink_, "force-aspect-ratio", FALSE, nullptr);
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink_), owner->NativeWindow());
    // ximagesink draws pictures at their own size; they are scaled to the window's rectangle first.
    const bool scales = g_strcmp0(GST_OBJECT_NAME(gst_element_get_factory(sink_)), "ximagesink") != 0;
    if (scales) {
      bin = ChainBin({Make("videoconvert"), sink_}, true, false);
    } else {
      scaleCaps_ = Caps("video/x-raw");
      GstElement* scale = Make("videoscale");
      g_object_set(scale, "add-borders", FALSE, nullptr);  // stretched to the window, as the other sinks do
      bin = ChainBin({Make("videoconvert"), scale, scaleCaps_, sink_}, true, false);
    }
    gst_object_unref(sink_);  // the bin holds it now
  } else {
    // No native window, or no sink can draw into it: pictures go to the owner, who draws them.
    sink_ = Make("appsink");
    g_object_set(sink_, "emit-signals", TRUE, "sync", TRUE, "max-buffers", 1u, "drop", TRUE, nullptr);
    g_signal_connect(sink_, "new-sample", G_CALLBACK(NewSample), this);
    bin = ChainBin({Make("videoconvert"), Caps("video/x-raw,format=BGRx"), sink_}, true, false);
  }
  GstPad* sinkPad = gst_element_get_static_pad(sink_, "sink");
  gst_pad_add_probe(sinkPad, GST_PAD_PROBE_TYPE_BUFFER, Tap, this, nullptr);
  gst_object_unref(sinkPad);
  Adopt(bin);
}

void VideoRenderer::SetOwner(IOwnerWindow* owner) {
  std::lock_guard lock(mutex_);
  owner_ = owner;
  if (overlay_ && owner && owner->NativeWindow() != 0)
    gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(sink_), owner->NativeWindow());
}

void VideoRenderer::SetVisible(bool visible) {
  std::lock_guard lock(mutex_);
  visible_ = visible;
}

void VideoRenderer::SetRectangle(long left, long top, long width, long height) {
  std::lock_guard lock(mutex_);
  if (overlay_ && width > 0 && height > 0) {
    if (scaleCaps_) {
      GstCaps* caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, static_cast<int>(width), "height",
                                          G_TYPE_INT, static_cast<int>(height), "pixel-aspect-ratio",
                                          GST_TYPE_FRACTION, 1, 1, nullptr);
      g_object_set(scaleCaps_, "caps", caps, nullptr);
      gst_caps_unref(caps);
    }
    gst_video_overlay_set_render_rectangle(GST_VIDEO_OVERLAY(sink_), left, top, width, height);
    gst_video_overlay_expose(GST_VIDEO_OVERLAY(sink_));
  }
}

bool VideoRenderer::GetSize(long* width, long* height) const {
  GstPad* pad = gst_element_get_static_pad(Element(), "sink");
  GstCaps* caps = pad ? gst_pad_get_current_caps(pad) : nullptr;
  if (pad) gst_object_unref(pad);
  if (!caps) return false;
  GstVideoInfo info;
  const bool known = gst_video_info_from_caps(&info, caps);
  gst_caps_unref(caps);
  if (!known) return false;
  *width = GST_VIDEO_INFO_WIDTH(&info);
  *height = GST_VIDEO_INFO_HEIGHT(&info);
  return true;
}

GstPadProbeReturn VideoRenderer::Tap(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<VideoRenderer*>(data);
  if (self->tap_) self->tap_();
  if (self->overlay_) self->KeepFrame(pad, GST_PAD_PROBE_INFO_BUFFER(info));
  return GST_PAD_PROBE_OK;
}

void VideoRenderer::KeepFrame(GstPad* pad, GstBuffer* buffer) {
  // What a window sink draws never reaches the owner's own painting (a grab of the window reads
  // that, not the screen), so the owner keeps a copy of each picture in the sink's packed format.
  GstCaps* caps = gst_pad_get_current_caps(pad);
  GstVideoInfo info;
  const bool known = caps && gst_video_info_from_caps(&info, caps);
  if (caps) gst_caps_unref(caps);
  if (!known || GST_VIDEO_INFO_FORMAT(&info) != GST_VIDEO_FORMAT_BGRx) return;
  std::lock_guard lock(mutex_);
  GstMapInfo map;
  if (!owner_ || !visible_ || !gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
  owner_->KeepFrame(VideoFrame{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                               GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), std::span<const std::uint8_t>(map.data, map.size)});
  gst_buffer_unmap(buffer, &map);
}

GstFlowReturn VideoRenderer::NewSample(GstElement* appsink, gpointer data) {
  auto* self = static_cast<VideoRenderer*>(data);
  GstSample* sample = gst_app_sink_pull_sample(GST_APP_SINK(appsink));
  if (!sample) return GST_FLOW_EOS;
  std::lock_guard lock(self->mutex_);
  GstVideoInfo info;
  GstCaps* caps = gst_sample_get_caps(sample);
  GstBuffer* buffer = gst_sample_get_buffer(sample);
  GstMapInfo map;
  if (self->owner_ && self->visible_ && caps && gst_video_info_from_caps(&info, caps) &&
      gst_buffer_map(buffer, &map, GST_MAP_READ)) {
    VideoFrame frame{GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                     GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), std::span<const std::uint8_t>(map.data, map.size)};
    self->owner_->ShowFrame(frame);
    gst_buffer_unmap(buffer, &map);
  }
  gst_sample_unref(sample);
  return GST_FLOW_OK;
}

}  // namespace media
