#include "platform/media/graph.h"

#include <gst/video/videooverlay.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/media/gst_runtime.h"
#include "platform/media/parts.h"

namespace media {

namespace {

constexpr GstClockTime kPrerollTimeout = 20 * GST_SECOND;
// A jump waits this long at most for the sinks to preroll again before it is tried a second time.
constexpr GstClockTime kSettleTimeout = 5 * GST_SECOND;

std::string PadName(GstPad* pad) {
  gchar* name = gst_pad_get_name(pad);
  std::string text = name ? name : "";
  g_free(name);
  return text;
}

std::string CapsName(GstPad* pad) {
  GstCaps* caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  std::string name;
  if (caps && !gst_caps_is_empty(caps) && !gst_caps_is_any(caps))
    name = gst_structure_get_name(gst_caps_get_structure(caps, 0));
  if (caps) gst_caps_unref(caps);
  return name;
}

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

Graph::Graph(Renderers renderers) : renderers_(std::move(renderers)) {
  EnsureGstreamer();
  pipeline_ = gst_pipeline_new(nullptr);
  gst_object_ref_sink(pipeline_);
  // A sound device's clock stops when its sink pauses or shuts down, and an element waiting on it
  // (the switcher's selector does) would then wait for ever. The system clock never stops; the
  // audio sink follows it.
  GstClock* clock = gst_system_clock_obtain();
  gst_pipeline_use_clock(GST_PIPELINE(pipeline_), clock);
  gst_object_unref(clock);
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
  gst_bus_set_sync_handler(bus, BusSync, this, nullptr);
  gst_object_unref(bus);
  watcher_ = std::thread([this] { Watch(); });
}

Graph::~Graph() {
  Shutdown();
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  for (auto& [instance, id] : handlers_) g_signal_handler_disconnect(instance, id);
  {
    std::lock_guard lock(mutex_);
    for (auto& part : parts_) part->graph_ = nullptr;
    parts_.clear();
  }
  gst_object_unref(pipeline_);
}

void Graph::Shutdown() {
  if (shutDown_) return;
  {
    std::lock_guard lock(watchMutex_);
    watchStop_ = true;
  }
  watchWake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  std::lock_guard control(controlMutex_);
  shutDown_ = true;
  stopped_ = true;
  // Streaming threads held inside the switcher would keep its pads, and the splitters feeding
  // it, from stopping: they are let go first.
  if (AudioSwitcher* switcher = Switcher()) switcher->ReleaseStreams();
  gst_element_set_state(pipeline_, GST_STATE_NULL);
}

// ---- parts ----

HResult Graph::AddPart(std::shared_ptr<Part> part, std::string_view name) {
  if (!part || part->graph_) return kFail;
  std::lock_guard lock(mutex_);
  std::string chosen(name);
  if (chosen.empty()) chosen = "Part " + std::to_string(++helperSerial_);
  if (FindPart(chosen)) return kFail;
  // A part without an element (an outside filter that does its work elsewhere) is only kept.
  if (part->Element() && !gst_bin_add(GST_BIN(pipeline_), part->Element())) return kFail;
  // A source stays stopped until it is rendered: an unconnected source would fail the graph.
  if (dynamic_cast<AsyncReader*>(part.get()) || dynamic_cast<FileSource*>(part.get()))
    gst_element_set_locked_state(part->Element(), TRUE);
  part->name_ = chosen;
  part->graph_ = this;
  parts_.push_back(part);
  part->Joined(*this);
  if (auto* video = dynamic_cast<VideoRenderer*>(part.get())) {
    video->SetOwner(windowOwner_ ? windowOwner_ : renderers_.videoOwner);
  }
  if (auto* audio = dynamic_cast<AudioRenderer*>(part.get())) audio->SetVolume(volume_);
  return kOk;
}

std::shared_ptr<Part> Graph::FindPart(std::string_view name) const {
  std::lock_guard lock(mutex_);
  for (const auto& part : parts_)
    if (part->name_ == name) return part;
  return nullptr;
}

HResult Graph::RemovePart(const Part& part) {
  std::shared_ptr<Part> held;
  {
    std::lock_guard lock(mutex_);
    auto found = std::find_if(parts_.begin(), parts_.end(), [&](const auto& p) { return p.get() == &part; });
    if (found == parts_.end()) return kFail;
    held = *found;
    parts_.erase(found);
  }
  held->graph_ = nullptr;
  GstElement* element = held->Element();
  if (!element) return kOk;
  // Streams that fed the part go on into nothing, so that the rest of the graph keeps playing.
  std::vector<GstPad*> feeders;
  GstIterator* pads = gst_element_iterate_sink_pads(element);
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(pads, &item) == GST_ITERATOR_OK) {
    if (GstPad* peer = gst_pad_get_peer(GST_PAD(g_value_get_object(&item)))) feeders.push_back(peer);
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(pads);
  gst_element_set_state(element, GST_STATE_NULL);
  gst_bin_remove(GST_BIN(pipeline_), element);
  for (GstPad* peer : feeders) {
    LinkToNothing(peer);
    gst_object_unref(peer);
  }
  return kOk;
}

std::vector<std::string> Graph::PartNames() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names;
  for (const auto& part : parts_) names.push_back(part->name_);
  return names;
}

AudioSwitcher* Graph::Switcher() const {
  return dynamic_cast<AudioSwitcher*>(FindPart("Audio Switcher").get());
}

// ---- building ----

void Graph::Connect(gpointer instance, const char* signal, GCallback callback, gpointer data) {
  handlers_.emplace_back(instance, g_signal_connect(instance, signal, callback, data));
}

GstElement* Graph::AddHelper(const char* factory, const char* name) {
  GstElement* element = gst_element_factory_make(factory, name);
  if (element) gst_bin_add(GST_BIN(pipeline_), element);
  return element;
}

namespace {
// A name not yet taken: the name itself, then "name 0001", "name 0002" ...
std::string FreeName(const Graph& graph, const std::string& name) {
  if (!graph.FindPart(name)) return name;
  for (int i = 1;; ++i) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, " %04d", i);
    if (!graph.FindPart(name + suffix)) return name + suffix;
  }
}

void HaveType(GstElement* typefind, guint, GstCaps* caps, gpointer self) {
  static_cast<Graph*>(self)->HandleType(typefind, caps);
}
}  // namespace

HResult Graph::Render(Part& source) {
  if (source.graph_ != this || !source.Element()) return kFail;
  knownDuration_ = -1;  // another source can make the song longer
  knownPosition_ = -1;
  GstPad* output = gst_element_get_static_pad(source.Element(), "src");
  if (!output) return kFail;
  const bool linked = gst_pad_is_linked(output);
  if (linked) {
    gst_object_unref(output);
    return kFail;
  }
  // With a switcher, its renderer is made here on the caller's thread, so that it changes state
  // with the pipeline instead of joining it from a streaming thread while data already flows.
  if (AudioSwitcher* switcher = Switcher(); switcher && !FindPart("Audio Renderer")) {
    std::lock_guard lock(mutex_);
    auto renderer = std::make_shared<AudioRenderer>(renderers_);
    AddPart(renderer, "Audio Renderer");
    GstPad* out = switcher->Output();
    GstPad* in = gst_element_get_static_pad(renderer->Element(), "sink");
    gst_pad_link(out, in);
    gst_object_unref(in);
    gst_object_unref(out);
    gst_element_sync_state_with_parent(renderer->Element());
  }
  GstElement* typefind;
  {
    std::lock_guard lock(mutex_);
    ++pendingChains_;
    typefind = AddHelper("typefind");
    char serial[16];
    std::snprintf(serial, sizeof serial, "%03d:", ++renderSerial_);
    typefindOrigins_.emplace_back(typefind, serial);
    Connect(typefind, "have-type", G_CALLBACK(HaveType), this);
  }
  GstPad* input = gst_element_get_static_pad(typefind, "sink");
  const bool ok = gst_pad_link(output, input) == GST_PAD_LINK_OK;
  gst_object_unref(input);
  gst_object_unref(output);
  if (!ok) return kFail;
  gst_element_sync_state_with_parent(typefind);
  gst_element_set_locked_state(source.Element(), FALSE);
  gst_element_sync_state_with_parent(source.Element());
  return Preroll();
}

HResult Graph::RenderFile(const std::string& path) {
  auto source = std::make_shared<FileSource>(path);
  if (!Succeeded(AddPart(source, FreeName(*this, path)))) return kFail;
  return Render(*source);
}

void Graph::HandleType(GstElement* typefind, GstCaps* caps) {
  std::lock_guard lock(mutex_);
  const GstStructure* structure = gst_caps_get_structure(caps, 0);
  const std::string type = gst_structure_get_name(structure);
  std::shared_ptr<Part> next;
  gboolean system = FALSE;
  std::string prefix;
  for (const auto& [element, origin] : typefindOrigins_)
    if (element == typefind) prefix = origin;
  const auto add = [&](std::shared_ptr<Splitter> splitter, const char* name) {
    splitter->SetOriginPrefix(prefix);
    AddPart(splitter, FreeName(*this, name));
    return splitter;
  };
  if (type == "video/x-msvideo") {
    // A splitter the engine put in the graph for this stream is used first.
    auto named = std::dynamic_pointer_cast<Splitter>(FindPart("AVI Splitter"));
    if (named && !named->Used()) {
      next = named;
    } else {
      next = add(std::make_shared<Splitter>("avidemux"), "Avi Splitter");
    }
  } else if (type == "video/mpeg" && gst_structure_get_boolean(structure, "systemstream", &system) && system) {
    int version = 1;
    gst_structure_get_int(structure, "mpegversion", &version);
    next = add(std::make_shared<Splitter>("mpegpsdemux"), version >= 2 ? "Mpeg2 Splitter" : "Mpeg Splitter");
  } else if (type == "audio/x-wav") {
    // Parsed straight into the switcher: little is buffered, so a change of the bytes under
    // the stream (a container's track switch) is heard at once.
    next = add(std::make_shared<Splitter>("wavparse", true), "Wave Parser");
  } else {
    next = std::make_shared<Decoder>(prefix + "stream");
    AddPart(next, FreeName(*this, "Decoder"));
  }
  if (auto* splitter = dynamic_cast<Splitter*>(next.get())) {
    splitter->MarkUsed();
    splitter->SetOriginPrefix(prefix);
  }
  ++pendingChains_;
  if (!gst_element_link(typefind, next->Element())) renderFailed_ = true;
  else gst_element_sync_state_with_parent(next->Element());
  ChainDone();  // the typefinder's part is done
}

void Graph::ChainDone() {
  {
    std::lock_guard lock(mutex_);
    if (pendingChains_ > 0) --pendingChains_;
  }
  chainsSettled_.notify_all();
}

void Graph::RouteDemuxedPad(GstPad* pad, const std::string& origin) {
  const std::string name = PadName(pad);
  if (!StartsWith(name, "video") && !StartsWith(name, "audio")) {
    LinkToNothing(pad);
    return;
  }
  std::lock_guard lock(mutex_);
  // A queue per stream keeps one stream's full sink from starving the others at preroll.
  GstElement* queue = AddHelper("queue");
  g_object_set(queue, "max-size-buffers", 0u, "max-size-bytes", 0u, "max-size-time",
               static_cast<guint64>(3 * GST_SECOND), nullptr);
  auto decoder = std::make_shared<Decoder>(origin);
  ++pendingChains_;
  AddPart(decoder, FreeName(*this, "Decoder"));
  gst_element_link(queue, decoder->Element());
  gst_pad_add_probe(pad, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                    StartAtJump, this, nullptr);
  GstPad* queueInput = gst_element_get_static_pad(queue, "sink");
  gst_pad_link(pad, queueInput);
  gst_object_unref(queueInput);
  gst_element_sync_state_with_parent(decoder->Element());
  gst_element_sync_state_with_parent(queue);
}

void Graph::RouteParsedPad(GstPad* pad, const std::string& origin) {
  if (StartsWith(CapsName(pad), "audio/x-raw")) {
    RouteDecodedPad(pad, origin);
    return;
  }
  std::lock_guard lock(mutex_);
  auto decoder = std::make_shared<Decoder>(origin);
  ++pendingChains_;
  AddPart(decoder, FreeName(*this, "Decoder"));
  GstPad* input = gst_element_get_static_pad(decoder->Element(), "sink");
  gst_pad_link(pad, input);
  gst_object_unref(input);
  gst_element_sync_state_with_parent(decoder->Element());
}

void Graph::RouteDecodedPad(GstPad* pad, const std::string& origin) {
  const std::string type = CapsName(pad);
  if (StartsWith(type, "audio/x-raw")) {
    LinkToAudio(pad, origin);
  } else if (StartsWith(type, "video/x-raw")) {
    LinkToVideo(pad);
  } else {
    LinkToNothing(pad);
  }
}

void Graph::LinkToAudio(GstPad* pad, const std::string& origin) {
  std::lock_guard lock(mutex_);
  auto renderer = FindPart("Audio Renderer");
  AudioSwitcher* switcher = Switcher();
  if (!renderer) {
    renderer = std::make_shared<AudioRenderer>(renderers_);
    AddPart(renderer, "Audio Renderer");
    if (switcher) {
      GstPad* out = switcher->Output();
      GstPad* in = gst_element_get_static_pad(renderer->Element(), "sink");
      gst_pad_link(out, in);
      gst_object_unref(in);
      gst_object_unref(out);
    }
    gst_element_sync_state_with_parent(renderer->Element());
  } else if (!switcher) {
    LinkToNothing(pad);  // without a switcher only the first audio stream plays
    return;
  }
  GstPad* input = switcher ? switcher->AddInput(origin) : gst_element_get_static_pad(renderer->Element(), "sink");
  if (gst_pad_link(pad, input) != GST_PAD_LINK_OK) renderFailed_ = true;
  if (!switcher) gst_object_unref(input);
}

void Graph::LinkToVideo(GstPad* pad) {
  std::lock_guard lock(mutex_);
  if (FindPart("Video Renderer")) {
    LinkToNothing(pad);
    return;
  }
  auto renderer = std::make_shared<VideoRenderer>(renderers_, windowOwner_ ? windowOwner_ : renderers_.videoOwner);
  AddPart(renderer, "Video Renderer");
  GstPad* input = gst_element_get_static_pad(renderer->Element(), "sink");
  if (gst_pad_link(pad, input) != GST_PAD_LINK_OK) renderFailed_ = true;
  gst_object_unref(input);
  gst_element_sync_state_with_parent(renderer->Element());
}

void Graph::LinkToNothing(GstPad* pad) {
  std::lock_guard lock(mutex_);
  GstElement* sink = MakeDiscardSink();
  gst_bin_add(GST_BIN(pipeline_), sink);
  GstPad* input = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(pad, input);
  gst_object_unref(input);
  gst_element_sync_state_with_parent(sink);
}

HResult Graph::Preroll() {
  GstState current = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
  gst_element_get_state(pipeline_, &current, &pending, 0);
  if (current < GST_STATE_PAUSED || pending != GST_STATE_VOID_PENDING) {
    if (gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE) return kFail;
  }
  {
    // Streams appear on streaming threads; wait until every splitter and decoder has shown
    // its streams (or something failed), then for the renderers to preroll.
    std::unique_lock lock(mutex_);
    chainsSettled_.wait_for(lock, std::chrono::seconds(10), [&] { return pendingChains_ == 0 || renderFailed_; });
    if (renderFailed_) return kFail;
  }
  // A switcher that got no audio at all would keep its renderer waiting for data forever.
  if (AudioSwitcher* switcher = Switcher(); switcher && switcher->Count() == 0) {
    if (auto renderer = FindPart("Audio Renderer")) RemovePart(*renderer);
  }
  const GstStateChangeReturn result = gst_element_get_state(pipeline_, &current, nullptr, kPrerollTimeout);
  if (result == GST_STATE_CHANGE_FAILURE || result == GST_STATE_CHANGE_ASYNC) return kFail;
  std::lock_guard lock(mutex_);
  if (renderFailed_) return kFail;
  return FindPart("Audio Renderer") || FindPart("Video Renderer") ? kOk : kFail;
}

// A splitter that reads its stream as it is pushed (the AVI splitter over our source) starts
// every stream at the key frame before the place jumped to and says so in the segment it sends:
// the picture and the video's own audio would then run as far behind the tracks, which start
// where they were asked to, as that key frame lies before it (up to a group of pictures, half a
// second). The segment after a jump starts where the jump was asked to go; what lies before it
// is decoded and left out, as after any other accurate jump.
GstPadProbeReturn Graph::StartAtJump(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
  auto* self = static_cast<Graph*>(data);
  static const GQuark flushed = g_quark_from_static_string("zr-flushed");
  GstEvent* event = GST_PAD_PROBE_INFO_EVENT(info);
  if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
    g_object_set_qdata(G_OBJECT(pad), flushed, GINT_TO_POINTER(1));
    return GST_PAD_PROBE_OK;
  }
  if (GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT || !g_object_get_qdata(G_OBJECT(pad), flushed))
    return GST_PAD_PROBE_OK;
  g_object_set_qdata(G_OBJECT(pad), flushed, nullptr);
  const gint64 target = self->jumpTarget_.load();
  GstSegment segment;
  gst_event_copy_segment(event, &segment);
  if (target < 0 || segment.format != GST_FORMAT_TIME || segment.rate <= 0 ||
      static_cast<guint64>(target) <= segment.start ||
      (GST_CLOCK_TIME_IS_VALID(segment.stop) && static_cast<guint64>(target) >= segment.stop))
    return GST_PAD_PROBE_OK;
  const guint64 late = static_cast<guint64>(target) - segment.start;
  segment.start += late;
  if (GST_CLOCK_TIME_IS_VALID(segment.time)) segment.time += late;
  segment.position = segment.start;
  GstEvent* corrected = gst_event_new_segment(&segment);
  gst_event_set_seqnum(corrected, gst_event_get_seqnum(event));
  gst_event_unref(event);
  GST_PAD_PROBE_INFO_DATA(info) = corrected;
  return GST_PAD_PROBE_OK;
}

gint64 Graph::StandingAt() const {
  gint64 at = 0;
  if (!gst_element_query_position(pipeline_, GST_FORMAT_TIME, &at) || at < 0)
    at = std::max<ReferenceTime>(0, knownPosition_.load()) * kNanosecondsPerUnit;
  return at;
}

bool Graph::Jump(gint64 to) {
  jumpTarget_ = to;
  return gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), to) == TRUE;
}

// ---- media control ----

HResult Graph::Run() {
  std::lock_guard control(controlMutex_);
  if (shutDown_) return kFail;
  stopped_ = false;
  return gst_element_set_state(pipeline_, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE ? kFail : kOk;
}

HResult Graph::Pause() {
  std::lock_guard control(controlMutex_);
  if (shutDown_) return kFail;
  stopped_ = false;
  return gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? kFail : kOk;
}

HResult Graph::Stop() {
  // Going below paused would tear down the splitters' streams; the graph stays built instead.
  std::lock_guard control(controlMutex_);
  stopped_ = true;
  return gst_element_set_state(pipeline_, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE ? kFail : kOk;
}

HResult Graph::GetState(long timeoutMs, GraphState* state) {
  GstState current = GST_STATE_NULL, pending = GST_STATE_VOID_PENDING;
  const GstStateChangeReturn result =
      gst_element_get_state(pipeline_, &current, &pending, static_cast<GstClockTime>(timeoutMs) * GST_MSECOND);
  if (result == GST_STATE_CHANGE_FAILURE) return kFail;
  GstState shown = result == GST_STATE_CHANGE_ASYNC && pending != GST_STATE_VOID_PENDING ? pending : current;
  if (state) {
    if (stopped_ || shown < GST_STATE_PAUSED) *state = GraphState::Stopped;
    else if (shown == GST_STATE_PAUSED) *state = GraphState::Paused;
    else *state = GraphState::Running;
  }
  return result == GST_STATE_CHANGE_ASYNC ? kFalse : kOk;
}

// ---- keeping the state ----

namespace {

struct ElementState {
  GstState current = GST_STATE_VOID_PENDING, pending = GST_STATE_VOID_PENDING, target = GST_STATE_VOID_PENDING;
};

ElementState StateOf(GstElement* element) {
  ElementState state;
  gst_element_get_state(element, &state.current, &state.pending, 0);
  GST_OBJECT_LOCK(element);
  state.target = GST_STATE_TARGET(element);
  GST_OBJECT_UNLOCK(element);
  return state;
}

}  // namespace

// A flushing jump makes every sink give up its state and preroll again, and the pipeline follows
// them back to the state it was asked for once they all have. Jumps, pauses and resumes that
// follow one another within the few tenths of a second that takes can leave the pipeline waiting
// for a sink that has already prerolled (its news was lost between two flushes), or a sink left
// behind in paused under a playing pipeline: either way nothing would ever change again, and the
// room would stay silent with the picture frozen. Both are plain to see from the states.
bool Graph::Wedged() const {
  const ElementState pipeline = StateOf(pipeline_);
  bool sinksSettled = true, sinkBehind = false, anySink = false;
  GstIterator* sinks = gst_bin_iterate_sinks(GST_BIN(pipeline_));
  GValue item = G_VALUE_INIT;
  while (gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
    const ElementState sink = StateOf(GST_ELEMENT(g_value_get_object(&item)));
    anySink = true;
    if (sink.pending != GST_STATE_VOID_PENDING || sink.current < GST_STATE_PAUSED) sinksSettled = false;
    if (pipeline.target == GST_STATE_PLAYING && pipeline.current == GST_STATE_PLAYING &&
        sink.target != GST_STATE_PLAYING)
      sinkBehind = true;
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(sinks);
  if (!anySink) return false;
  const bool waitsForNothing = pipeline.pending != GST_STATE_VOID_PENDING && pipeline.current >= GST_STATE_PAUSED &&
                               pipeline.target >= GST_STATE_PAUSED && sinksSettled;
  return waitsForNothing || sinkBehind;
}

void Graph::Watch() {
  constexpr auto kLook = std::chrono::milliseconds(100);
  constexpr int kLooksBeforeMending = 3;  // a state change in its last steps is not wedged
  int wedgedLooks = 0;
  std::unique_lock lock(watchMutex_);
  while (!watchWake_.wait_for(lock, kLook, [&] { return watchStop_; })) {
    lock.unlock();
    {
      std::lock_guard control(controlMutex_);
      if (!shutDown_ && Wedged()) {
        if (++wedgedLooks >= kLooksBeforeMending) {
          wedgedLooks = 0;
          const gint64 at = StandingAt();
          // The pipeline has nothing left to wait for, yet still waits: its prerolled state is
          // taken as reached. A flushing jump to where the song stands then prerolls every sink
          // once more, the ordinary way (the sinks' time starting again from the jump), and the
          // pipeline goes on to the state it was asked for.
          GST_STATE_LOCK(pipeline_);
          GST_OBJECT_LOCK(pipeline_);
          const GstState target = GST_STATE_TARGET(pipeline_);
          const bool waiting = GST_STATE_PENDING(pipeline_) != GST_STATE_VOID_PENDING;
          GST_OBJECT_UNLOCK(pipeline_);
          if (waiting) gst_element_continue_state(pipeline_, GST_STATE_CHANGE_SUCCESS);
          GST_STATE_UNLOCK(pipeline_);
          Jump(at);
          gst_element_set_state(pipeline_, target);
        }
      } else {
        wedgedLooks = 0;
      }
    }
    lock.lock();
  }
}

// ---- events ----

GstBusSyncReply Graph::BusSync(GstBus*, GstMessage* message, gpointer data) {
  auto* self = static_cast<Graph*>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      // Parsers end their streams after an error: that end is not a song played to its end.
      if (!self->aborted_) self->Queue({kEventComplete, 0, 0});
      break;
    case GST_MESSAGE_ERROR: {
      self->aborted_ = true;
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      // A video sink whose own window was closed reports it as a missing resource.
      GstElement* sink = self->VideoSink();
      const bool fromSink = sink && GST_MESSAGE_SRC(message) == GST_OBJECT(sink);
      const bool closed = fromSink && error && error->domain == GST_RESOURCE_ERROR &&
                          error->code == GST_RESOURCE_ERROR_NOT_FOUND;
      self->Queue({closed ? kEventUserAbort : kEventErrorAbort, error ? error->code : 0, 0});
      {
        std::lock_guard lock(self->mutex_);
        self->renderFailed_ = true;  // only Render looks at it
      }
      self->chainsSettled_.notify_all();
      if (error) g_error_free(error);
      break;
    }
    case GST_MESSAGE_ELEMENT:
      if (gst_is_video_overlay_prepare_window_handle_message(message)) {
        std::lock_guard lock(self->mutex_);
        IOwnerWindow* owner = self->windowOwner_ ? self->windowOwner_ : self->renderers_.videoOwner;
        if (owner && owner->NativeWindow() != 0)
          gst_video_overlay_set_window_handle(GST_VIDEO_OVERLAY(GST_MESSAGE_SRC(message)), owner->NativeWindow());
      }
      break;
    default:
      break;
  }
  // A sync handler that drops a message owns it. Each message holds its source, so a message left
  // unfreed kept its element, and the pipeline with all it held, alive after the song.
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void Graph::Queue(Event event) {
  IOwnerWindow* owner;
  unsigned message;
  std::intptr_t instance;
  {
    std::lock_guard lock(eventMutex_);
    events_.push_back(event);
    owner = notifyOwner_;
    message = notifyMessage_;
    instance = notifyInstance_;
  }
  eventArrived_.notify_all();
  if (owner) owner->PostMessage(message, static_cast<std::uintptr_t>(event.code), instance);
}

HResult Graph::SetNotifyWindow(IOwnerWindow* owner, unsigned message, std::intptr_t instance) {
  std::vector<Event> waiting;
  {
    std::lock_guard lock(eventMutex_);
    notifyOwner_ = owner;
    notifyMessage_ = message;
    notifyInstance_ = instance;
    if (owner) waiting.assign(events_.begin(), events_.end());
  }
  // Events already queued are announced too, so none waits unseen.
  for (const Event& event : waiting) owner->PostMessage(message, static_cast<std::uintptr_t>(event.code), instance);
  return kOk;
}

HResult Graph::GetEvent(long* code, std::intptr_t* param1, std::intptr_t* param2, long timeoutMs) {
  std::unique_lock lock(eventMutex_);
  if (!eventArrived_.wait_for(lock, std::chrono::milliseconds(std::max(0L, timeoutMs)),
                              [&] { return !events_.empty(); }))
    return kFalse;
  const Event event = events_.front();
  events_.pop_front();
  if (code) *code = event.code;
  if (param1) *param1 = event.param1;
  if (param2) *param2 = event.param2;
  return kOk;
}

// ---- seeking ----

HResult Graph::GetDuration(ReferenceTime* duration) {
  if (!duration) return kFail;
  gint64 value = 0;
  if (gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &value) && value >= 0) {
    knownDuration_ = value / kNanosecondsPerUnit;
  } else if (knownDuration_ < 0) {
    return kFail;
  }
  // A song's length does not change while it plays: while the sinks preroll again after a jump
  // and cannot answer, the length they gave before still holds.
  *duration = knownDuration_;
  return kOk;
}

HResult Graph::GetCurrentPosition(ReferenceTime* position) {
  if (!position) return kFail;
  gint64 value = 0;
  if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &value) && value >= 0) {
    knownPosition_ = value / kNanosecondsPerUnit;
  } else if (knownPosition_ < 0) {
    return kFail;
  }
  // Sinks that preroll again after a jump may not answer for a moment; the place they last gave,
  // or the one jumped to, is where the song stands.
  *position = knownPosition_;
  return kOk;
}

HResult Graph::SetCurrentPosition(ReferenceTime position) {
  std::lock_guard control(controlMutex_);
  if (position < 0) position = 0;
  const auto jump = [&] { return Jump(position * kNanosecondsPerUnit); };
  // Every sink must take a jump, and one that is still prerolling after the last state change or
  // jump can turn it down. A jump is synchronous for the caller: once the pipeline has settled
  // (within a bound) it is tried again.
  const bool jumped = jump() || (gst_element_get_state(pipeline_, nullptr, nullptr, kSettleTimeout) !=
                                     GST_STATE_CHANGE_FAILURE && jump());
  if (!jumped) return kFail;
  knownPosition_ = position;
  return kOk;
}

HResult Graph::GetDurationSeconds(double* seconds) {
  ReferenceTime value = 0;
  if (!seconds || !Succeeded(GetDuration(&value))) return kFail;
  *seconds = static_cast<double>(value) / kUnitsPerSecond;
  return kOk;
}

HResult Graph::GetCurrentSeconds(double* seconds) {
  ReferenceTime value = 0;
  if (!seconds || !Succeeded(GetCurrentPosition(&value))) return kFail;
  *seconds = static_cast<double>(value) / kUnitsPerSecond;
  return kOk;
}

HResult Graph::PutCurrentSeconds(double seconds) {
  return SetCurrentPosition(static_cast<ReferenceTime>(seconds * kUnitsPerSecond));
}

bool Graph::CanSeekBackward() {
  GstQuery* query = gst_query_new_seeking(GST_FORMAT_TIME);
  gboolean seekable = FALSE;
  if (gst_element_query(pipeline_, query)) gst_query_parse_seeking(query, nullptr, &seekable, nullptr, nullptr);
  gst_query_unref(query);
  return seekable;
}

// ---- basic audio and video ----

HResult Graph::PutVolume(long volume) {
  if (volume < kVolumeSilent || volume > kVolumeFull) return kFail;
  std::lock_guard lock(mutex_);
  volume_ = volume;
  auto* renderer = dynamic_cast<AudioRenderer*>(FindPart("Audio Renderer").get());
  if (!renderer) return kFail;
  renderer->SetVolume(volume);
  return kOk;
}

HResult Graph::GetVolume(long* volume) {
  std::lock_guard lock(mutex_);
  if (!volume || !FindPart("Audio Renderer")) return kFail;
  *volume = volume_;
  return kOk;
}

HResult Graph::GetVideoSize(long* width, long* height) {
  auto* renderer = dynamic_cast<VideoRenderer*>(FindPart("Video Renderer").get());
  if (!renderer || !width || !height) return kFail;
  return renderer->GetSize(width, height) ? kOk : kFail;
}

GstElement* Graph::VideoSink() const {
  auto* renderer = dynamic_cast<VideoRenderer*>(FindPart("Video Renderer").get());
  return renderer ? renderer->Sink() : nullptr;
}

// ---- video window ----

HResult Graph::ChangeWindow(const std::function<void(VideoRenderer&, VideoWindowState&)>& change) {
  auto* renderer = dynamic_cast<VideoRenderer*>(FindPart("Video Renderer").get());
  if (!renderer) return kFail;  // a graph without video has no video window
  IOwnerWindow* owner;
  VideoWindowState state;
  {
    std::lock_guard lock(mutex_);
    change(*renderer, window_);
    owner = windowOwner_;
    state = window_;
  }
  if (owner) owner->VideoWindowChanged(state);
  return kOk;
}

HResult Graph::PutOwner(IOwnerWindow* owner) {
  return ChangeWindow([&](VideoRenderer& renderer, VideoWindowState&) {
    windowOwner_ = owner;
    renderer.SetOwner(owner);
  });
}

HResult Graph::PutAutoShow(bool on) {
  return ChangeWindow([&](VideoRenderer&, VideoWindowState&) { autoShow_ = on; });
}

HResult Graph::SetWindowPosition(long left, long top, long width, long height) {
  return ChangeWindow([&](VideoRenderer& renderer, VideoWindowState& window) {
    window.left = left;
    window.top = top;
    window.width = width;
    window.height = height;
    renderer.SetRectangle(left, top, width, height);
  });
}

HResult Graph::PutVisible(bool visible) {
  return ChangeWindow([&](VideoRenderer& renderer, VideoWindowState& window) {
    window.visible = visible;
    renderer.SetVisible(visible);
  });
}

HResult Graph::HideCursor(bool hide) {
  return ChangeWindow([&](VideoRenderer&, VideoWindowState& window) { window.cursorHidden = hide; });
}

HResult Graph::PutFullScreenMode(bool on) {
  return ChangeWindow([&](VideoRenderer&, VideoWindowState& window) { window.fullScreen = on; });
}

HResult Graph::GetFullScreenMode(bool* on) {
  if (!on || !FindPart("Video Renderer")) return kFail;
  std::lock_guard lock(mutex_);
  *on = window_.fullScreen;
  return kOk;
}

HResult Graph::SetWindowForeground() {
  return ChangeWindow([](VideoRenderer&, VideoWindowState&) {});
}

VideoWindowState Graph::State() const {
  std::lock_guard lock(mutex_);
  return window_;
}


}  // namespace media
