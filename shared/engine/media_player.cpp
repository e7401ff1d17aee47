/*
 * Plays one song, either through a media graph or directly on the decoder card via CDecoderDriver.
 * Play stores the song's settings, closes the previous song and advances m_songTag. It then opens
 * the song with m_reader to learn whether it is a .zrv, a .zrd or a plain file, and either hands
 * it to PlayOnCard or builds a graph with BuildSourceFilters, RenderSources and SetupInterfaces.
 * After that it chooses a stream and track, sets the volume and runs. m_cardActive decides which
 * path Run, Pause, the track, volume and position methods take. Graph notices and card-end notices
 * carry song tags, so IsCurrentNotice drops those of a previous song. Close ends the card stream
 * before ReleaseGraph tears down the graph, sources and streams, and closes the reader.
 */
#include "shared/engine/media_player.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

namespace {

using zr::card::PositionalInterface;

// Blocks the calling thread; Play uses it to give the graph and the card time between steps.
void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Track 2 gives "伴 唱"; any other value, including 1, gives "原 唱".
const char16_t* CaptionOf(int track) { return track == 2 ? u"伴 唱" : u"原 唱"; }

constexpr std::string_view kHardwareDecoderName = zr::card::kHardwareDecoderName;
constexpr std::string_view kSwapperName = zr::card::kSwapperName;
constexpr std::string_view kCardAudioDecoderName = zr::card::kCardAudioDecoderName;
constexpr std::string_view kCardStreamSplitterName = zr::card::kCardStreamSplitterName;

// Passes `value` as the single positional argument and returns the call's result.
int CallWith(PositionalInterface& target, int method, std::intptr_t value) {
  std::intptr_t args[1] = {value};
  return target.Call(method, args);
}

}  // namespace

// Wraps a card filter as a graph part, so that DecoderInterface can find it by name and cast back
// to reach the filter's interfaces.
class CMediaPlayer::CardFilterPart : public media::Part {
 public:
  explicit CardFilterPart(std::shared_ptr<zr::card::CardFilter> filter) : media::Part(nullptr), filter_(std::move(filter)) {}
  zr::card::CardFilter& Filter() const { return *filter_; }

 private:
  std::shared_ptr<zr::card::CardFilter> filter_;
};

CMediaPlayer::CMediaPlayer() = default;

// Close ends any card stream first; ReleaseGraph then finds the members already reset if Close
// released them.
CMediaPlayer::~CMediaPlayer() {
  Close();
  ReleaseGraph();
}

void CMediaPlayer::SetOwnerWindow(media::IOwnerWindow* owner) { m_owner = owner; }

void CMediaPlayer::SetVideoRect(long x, long y, long width, long height) {
  m_videoX = x;
  m_videoY = y;
  m_videoWidth = width;
  m_videoHeight = height;
  // Applied at once only while a video window exists; otherwise SetupInterfaces uses the stored
  // rectangle when the next graph is built.
  if (m_videoWindow) m_videoWindow->SetWindowPosition(x, y, width, height);
}

void CMediaPlayer::SetTrackPreference(int preferredTrack, int follow) {
  m_preferredTrack = preferredTrack;
  m_follow = follow != 0;
  // The reader gets the same preference, so a container's own tracks follow it too.
  m_reader.SetTrackPreference(preferredTrack, m_follow);
}

// ---- Play ----

int CMediaPlayer::Play(const std::string& path, int fixedTrack, int swapFlag, int delayMs, int volumeValue) {
  // 1. The song's settings; the upper-cased path is only compared (file names keep their case).
  m_previousVolumeValue = m_volumeValue;
  m_fixedTrack = fixedTrack;
  m_swapFlag = swapFlag;
  m_delayMs = delayMs;
  m_volumeValue = volumeValue;
  // The upper-cased copy serves only the ".ZRV" test below.
  std::string upper = path;
  std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });

  // 2. Containers need the decoder filter in hardware-decoder mode.
  if (m_hardwareDecoder && !m_decoderFilterFound && upper.find(".ZRV") != std::string::npos) return 0;

  // 3. A new graph, from a fully closed state: the last song may have been on the card.
  Close();
  // Changed before the graph registers its notify window, so notices still queued from the
  // previous song carry an older tag.
  ++m_songTag;
  media::Renderers renderers = m_renderers;
  if (!renderers.videoOwner) renderers.videoOwner = m_owner;
  m_graph = std::make_unique<media::Graph>(renderers);
  // Silent from the graph's first sound: rendering prerolls the graph, which hands the sink its
  // first sound before the track is chosen (step 7 below lifts the silence once it is).
  if (!m_hardwareDecoder && !m_volumeLocked) m_graph->PutVolume(media::kVolumeSilent);

  // 4. Open the song.
  int dvdFlag = 0;
  // 1 gives kZrv, 2 gives kZrd and any other answer gives kPlain; a nonzero dvdFlag keeps the card
  // stream splitter out in BuildSourceFilters.
  const int opened = m_reader.Open(path, fixedTrack, swapFlag, &dvdFlag);
  m_kind = opened == 1 ? kZrv : opened == 2 ? kZrd : kPlain;
  // Checked again after opening, because the reader can report a container whose path lacks
  // ".ZRV".
  if (m_kind == kZrv && m_hardwareDecoder && !m_decoderFilterFound) {
    ReleaseGraph();
    return 0;
  }

  // 5. The card plays .zrd and plain files itself when told to.
  if ((m_kind == kZrd || m_kind == kPlain) && m_hardwareDecoder && m_useCardDriver) {
    // When the card refuses, the song falls through to the graph built below.
    if (PlayOnCard(path)) return 1;
  }

  // 6. The graph.
  bool ok = BuildSourceFilters(dvdFlag) && RenderSources(path);
  if (ok && m_hardwareDecoder) {
    // In hardware-decoder mode the song plays only if the decoder filter is still in the graph
    // after rendering.
    if (!m_graph->FindPart(kHardwareDecoderName)) {
      Close();
      return 0;
    }
    m_decoderVolume = DecoderInterface(zr::card::kDecoderVolumeIid);
    m_decoderDisplay = DecoderInterface(zr::card::kDecoderDisplayIid);
    m_decoderChannel = DecoderInterface(zr::card::kDecoderAudioChannelIid);
    if (m_decoderDisplay) CallWith(*m_decoderDisplay, zr::card::kDisplaySetShape, m_wideScreen ? 5625 : 7500);
    if (auto renderer = m_graph->FindPart("Video Renderer")) m_graph->RemovePart(*renderer);
  }
  // SetupInterfaces as written always returns 1; it points every control pointer at the graph.
  if (ok) ok = SetupInterfaces() != 0;
  Sleep(100);
  if (!ok) {
    ReleaseGraph();
    return 0;
  }

  // Stream selection on the first splitter found.
  bool rewindAfterRun = false;
  // The first name found wins. Index 0 marks the card's own splitter for ApplyTrack, and indices 0
  // and 1 request a rewind after running in hardware mode: a part named "Avi Splitter" (index 2)
  // gives stream selection but no rewind.
  const std::string_view splitters[] = {kCardStreamSplitterName, "Mpeg Splitter", "Avi Splitter", "Mpeg2 Splitter"};
  for (std::size_t i = 0; i < std::size(splitters); ++i) {
    if (auto splitter = m_graph->FindPart(splitters[i])) {
      m_streamSelect = splitter->As<media::IStreamSelect>();
      m_streamSelectIsCardSplitter = i == 0;
      rewindAfterRun = i < 2;
      break;
    }
  }

  // Applies the preferred track before the graph runs; a fixed track of 1 or 2 overrides it inside
  // SwitchTrack.
  SwitchTrack(m_preferredTrack);

  // Milliseconds are scaled by 10000 and negated: a delay of 250 ms shifts the audio by
  // -2,500,000.
  if (!m_hardwareDecoder && m_delayMs != 0 && m_audioSwitcher) {
    if (auto* control = m_audioSwitcher->As<media::IAudioSwitcherControl>())
      control->SetTimeShift(-static_cast<media::ReferenceTime>(m_delayMs) * 10000);  // the audio plays earlier
  }

  // Hardware mode mutes for the start; the mute is lifted afterwards only if the user had not
  // muted before.
  bool mutedBefore = m_muted;
  if (m_hardwareDecoder) {
    SetMute(1);
  } else if (!m_volumeLocked && m_basicAudio) {
    // What the preroll handed on went through a silent graph and may be of the other track: the
    // sink holds one 10 ms piece of it, and the selector keeps the rest back. Everything that
    // reaches the volume from now on is of the track chosen, so the song's volume applies before
    // the graph runs: muting the running graph for a while instead, as a timer would, cost the
    // room the song's first second.
    m_basicAudio->PutVolume(SongVolume());
  }

  Sleep(100);
  m_control->Run();
  // GetWindowsVersion always returns 0, so this 350 ms wait always happens.
  if (GetWindowsVersion() < 6) Sleep(350);
  // The song is heard from the start; a rewind while it runs would be heard too.
  if (rewindAfterRun && m_hardwareDecoder) {
    Sleep(350);
    Rewind();
  }
  m_reader.SetStreaming(true);
  Sleep(500);

  if (m_hardwareDecoder) {
    if (!mutedBefore) SetMute(0);
    if (m_decoderVolume && !m_muted) {
      // -100 marks a level never read: StepVolume(+1) reads the decoder's level and stores it
      // raised by 2. The level then moves by the change in volume value: 60 with previous value 8
      // and new value 10 gives 62, clamped to 0..100.
      if (m_cardPercent == -100) StepVolume(+1);
      m_cardPercent = std::clamp(m_cardPercent + (m_volumeValue - m_previousVolumeValue), 0, 100);
      ApplyLevel(m_cardPercent);
    }
  }
  return 1;
}

// For example, a value of 7 gives 700 - 1000 = -300, that is -3 dB; values below 0 clamp at
// kVolumeSilent.
long CMediaPlayer::SongVolume() const {
  // Volume value 10 or more plays at 0 dB, 0 at -10 dB.
  return std::clamp(static_cast<long>(m_volumeValue) * 100 - 1000, media::kVolumeSilent, media::kVolumeFull);
}

// Stops and closes a stream left on an open driver and reopens the driver, so each song starts on
// a fresh handle; when the driver cannot be opened, Play builds a graph instead.
int CMediaPlayer::PlayOnCard(const std::string& path) {
  if (CDecoderDriver::IsOpen()) {
    if (m_streamId) {
      CDecoderDriver::Send(zr::card::kCmdStop, m_streamId, 0, 0);
      CDecoderDriver::Send(zr::card::kCmdClose, m_streamId, 0, 0);
      m_streamId = 0;
    }
    CDecoderDriver::Close();
  }
  if (!CDecoderDriver::Open()) return 0;

  m_callbackRegistered = false;
  m_bytesFed.store(0);
  std::intptr_t answer = 0;
  // Pushed stream: the open record on the stack outlives the open command, as MakeDriverOpenRecord
  // requires. The low byte of the answer is the stream id, and 0 means the open failed.
  if (m_kind == kZrd) {
    m_reader.SetStreaming(true);
    zr::card::DriverOpenRecord record = MakeDriverOpenRecord(this);
    answer = CDecoderDriver::Send(zr::card::kCmdOpen, 0, zr::card::kOpenPushedStream, reinterpret_cast<std::intptr_t>(&record));
    m_streamId = static_cast<std::uint8_t>(answer & 0xFF);
  } else if (auto buffer = MakeDriverPathBuffer(path)) {
    answer = CDecoderDriver::Send(zr::card::kCmdOpen, 0, zr::card::kOpenFileStream, reinterpret_cast<std::intptr_t>(buffer->data()));
    m_streamId = static_cast<std::uint8_t>(answer & 0xFF);
    if (m_streamId) {
      // The buffer-less context lets DriverCallback tell a file stream apart; if it cannot be
      // allocated, none is registered.
      if (auto context = MakeDriverStreamContext(this)) {
        // The stream's free event deletes the context.
        SendCard(zr::card::kCmdSetProperty, zr::card::kPropContext, reinterpret_cast<std::intptr_t>(context.release()));
      }
      // With the callback registered, GetPosition and GetDuration read the card's file properties
      // instead of m_bytesFed and the reader's size.
      SendCard(zr::card::kCmdRegisterCallback, zr::card::kRegisterEventCallback, reinterpret_cast<std::intptr_t>(&DriverCallback));
      m_callbackRegistered = true;
    }
  }
  if (!m_streamId) {
    CDecoderDriver::Close();
    return 0;
  }
  // Records which song owns the card's stream; PostGraphNotify stamps card-end notices with it.
  m_cardStreamTag.store(m_songTag.load());
  SendCard(zr::card::kCmdSetProperty, zr::card::kPropDisplayB, 4);
  SendCard(zr::card::kCmdSetProperty, zr::card::kPropDisplayA, 0);
  SendCard(zr::card::kCmdSetProperty, zr::card::kPropStreamMode, 2);
  // ApplyTrack uses this to choose: generations below 3 use the two mix properties, later ones the
  // audio-channel set command.
  m_cardGeneration = static_cast<std::uint32_t>(SendCard(zr::card::kCmdGetProperty, zr::card::kPropGeneration, 0));
  const auto size = static_cast<std::uint32_t>(SendCard(zr::card::kCmdGetProperty, zr::card::kPropVideoSize, 0));
  // Width is in the low 16 bits and height in the high 16: 0x024002D0 gives 720 x 576.
  m_nativeWidth = size & 0xFFFF;
  m_nativeHeight = size >> 16;

  m_playing = true;
  m_cardActive = true;
  if (m_muted) SetMute(1);
  SwitchTrack(m_preferredTrack);
  // Run needs m_graph, which Play made earlier; with m_cardActive set it sends the card's play
  // command.
  Run();

  if (m_cardPercent == -100) StepVolume(+1);
  m_cardPercent = std::clamp(m_cardPercent + (m_volumeValue - m_previousVolumeValue), 0, 100);
  // Multiplying by 65537 puts the percent in both 16-bit halves: 60 becomes 0x003C003C. StepVolume
  // reads back the low half.
  if (!m_muted) SendCard(zr::card::kCmdSetProperty, zr::card::kPropVolume, m_cardPercent * 65537);
  return 1;
}

std::intptr_t CMediaPlayer::SendCard(std::uint8_t command, std::uint16_t code, std::intptr_t parameter) {
  return CDecoderDriver::Send(command, m_streamId, code, parameter);
}

// 0 when the filter cannot be created or the graph refuses it.
int CMediaPlayer::AddCardFilter(std::string_view clsid, std::string_view name) {
  auto filter = zr::card::CreateCardFilter(clsid);
  if (!filter) return 0;
  return media::Succeeded(m_graph->AddPart(std::make_shared<CardFilterPart>(std::move(filter)), name)) ? 1 : 0;
}

// Null without a graph, without a part of that name, or when that part is not a CardFilterPart.
std::shared_ptr<PositionalInterface> CMediaPlayer::DecoderInterface(std::string_view iid) {
  auto* part = dynamic_cast<CardFilterPart*>(m_graph ? m_graph->FindPart(kHardwareDecoderName).get() : nullptr);
  return part ? part->Filter().QueryInterface(iid) : nullptr;
}

// `added` holds the result of the last add made; a 0 there fails the whole build. The audio
// switcher that follows is optional.
int CMediaPlayer::BuildSourceFilters(int dvdFlag) {
  if (!m_graph) return 0;
  int added = 1;
  if (m_hardwareDecoder) {
    AddCardFilter(zr::card::kHardwareDecoderClsid, kHardwareDecoderName);
    added = AddCardFilter(zr::card::kSwapperClsid, kSwapperName);
  }
  if (m_kind == kZrv) {
    if (m_reader.HasVideo()) {
      // The player owns the streams the sources read from, so ReleaseGraph drops the sources
      // before the streams.
      m_videoStream = std::make_unique<CSongStream>(m_reader, CSongStream::kVideo);
      m_videoSource = std::make_shared<CSongSource>(*m_videoStream, media::StreamSubtype::Avi);
      added = media::Succeeded(m_graph->AddPart(m_videoSource, "")) ? 1 : 0;
      if (m_reader.HasWav()) {
        m_aviSplitter = media::CreatePart("AVI Splitter");
        added = m_aviSplitter && media::Succeeded(m_graph->AddPart(m_aviSplitter, "AVI Splitter")) ? 1 : 0;
      }
    }
    if (m_reader.HasWav()) {
      m_audioStream = std::make_unique<CSongStream>(m_reader, CSongStream::kAudio);
      // In hardware mode the audio source has no subtype and is followed by the card's audio
      // decoder; otherwise it is wave audio.
      m_audioSource = std::make_shared<CSongSource>(
          *m_audioStream, m_hardwareDecoder ? media::StreamSubtype::None : media::StreamSubtype::Wave);
      added = media::Succeeded(m_graph->AddPart(m_audioSource, "")) ? 1 : 0;
      if (m_hardwareDecoder) added = AddCardFilter(zr::card::kCardAudioDecoderClsid, kCardAudioDecoderName);
    }
  }
  if (m_kind == kZrd) {
    m_zrdStream = std::make_unique<CSongStream>(m_reader, CSongStream::kZrd);
    m_zrdSource = std::make_shared<CSongSource>(*m_zrdStream, media::StreamSubtype::Mpeg2Program);
    added = media::Succeeded(m_graph->AddPart(m_zrdSource, "")) ? 1 : 0;
  }
  if ((m_kind == kZrd || m_kind == kPlain) && m_hardwareDecoder && dvdFlag == 0)
    added = AddCardFilter(zr::card::kCardStreamSplitterClsid, kCardStreamSplitterName);
  if (!added) return 0;
  if (!m_hardwareDecoder) {
    // If the switcher cannot be added it is dropped and the build still succeeds.
    m_audioSwitcher = media::CreatePart("Audio Switcher");
    if (m_audioSwitcher && !media::Succeeded(m_graph->AddPart(m_audioSwitcher, "Audio Switcher"))) m_audioSwitcher.reset();
  }
  return 1;
}

// For a .zrv with both parts, the video render's result overwrites the audio's; a .zrv with
// neither stays kFail.
int CMediaPlayer::RenderSources(const std::string& path) {
  media::HResult result = media::kFail;
  switch (m_kind) {
    case kZrv:
      if (m_reader.HasWav()) result = m_graph->Render(*m_audioSource);
      if (m_reader.HasVideo()) result = m_graph->Render(*m_videoSource);
      break;
    case kZrd: result = m_graph->Render(*m_zrdSource); break;
    case kPlain: result = m_graph->RenderFile(path); break;
  }
  return media::Succeeded(result) ? 1 : 0;
}

// Every interface pointer aliases the graph and is cleared in ReleaseGraph. A failed size query
// leaves 0 x 0.
int CMediaPlayer::SetupInterfaces() {
  media::Graph& graph = *m_graph;
  m_control = &graph;
  m_event = &graph;
  m_basicVideo = &graph;
  m_basicAudio = &graph;
  m_videoWindow = &graph;
  m_seeking = &graph;
  m_position = &graph;
  m_nativeWidth = m_nativeHeight = 0;
  if (!media::Succeeded(m_basicVideo->GetVideoSize(&m_nativeWidth, &m_nativeHeight))) m_nativeWidth = m_nativeHeight = 0;
  if (m_hardwareDecoder) {
    m_videoWindow->PutAutoShow(false);
    m_videoWindow->PutOwner(m_owner);
  } else {
    m_videoWindow->PutOwner(m_owner);
    m_videoWindow->SetWindowPosition(m_videoX, m_videoY, m_videoWidth, m_videoHeight);
    m_videoWindow->HideCursor(true);
    m_videoWindow->PutVisible(true);
  }
  // lParam of every notice is this song's tag, which IsCurrentNotice compares.
  m_event->SetNotifyWindow(m_owner, WM_GRAPHNOTIFY, m_songTag.load());
  m_graphBuilt = true;
  m_playing = true;
  return 1;
}

// ---- control ----

int CMediaPlayer::Run() {
  // A graph that fails to run is stopped and run once more; a second failure clears m_playing.
  if (!m_graph || !m_playing) return 0;
  m_reader.SetStreaming(true);
  if (m_cardActive) {
    SendCard(zr::card::kCmdPlay, zr::card::kPlayCode, 0);
  } else if (m_control && !media::Succeeded(m_control->Run())) {
    m_control->Stop();
    if (!media::Succeeded(m_control->Run())) m_playing = false;
  }
  return m_playing ? 1 : 0;
}

int CMediaPlayer::Pause() {
  // The card pauses whether or not m_playing is set.
  if (m_cardActive && m_streamId) {
    SendCard(zr::card::kCmdPause, 0, 0);
    return 1;
  }
  if (!m_control || !m_playing) return 0;
  return media::Succeeded(m_control->Pause()) ? 1 : 0;
}

int CMediaPlayer::Rewind() {
  if (!m_position || !m_position->CanSeekBackward()) return 0;
  return media::Succeeded(m_position->PutCurrentSeconds(0)) ? 1 : 0;
}

void CMediaPlayer::Stop() {
  if (m_control) {
    media::GraphState state = media::GraphState::Stopped;
    // Only a graph reported as running is stopped; the state query is given a timeout of 10.
    m_control->GetState(10, &state);
    if (state == media::GraphState::Running) m_control->Stop();
  }
  if (m_videoWindow) {
    m_videoWindow->PutVisible(false);
    m_videoWindow->PutOwner(nullptr);
  }
  if (m_event) m_event->SetNotifyWindow(nullptr, 0, 0);
  m_playing = false;
}

void CMediaPlayer::Close() {
  // Whichever is open ends: the card's stream first (its callback reads the reader), then the
  // graph, which also closes the reader.
  if (m_cardActive) {
    if (m_streamId) {
      SendCard(zr::card::kCmdStop, 0, 0);
      SendCard(zr::card::kCmdClose, 0, 0);
      m_streamId = 0;
    }
    CDecoderDriver::Close();
    m_cardActive = false;
    m_playing = false;
    m_callbackRegistered = false;
  }
  ReleaseGraph();
}

void CMediaPlayer::ReleaseGraph() {
  // Stop first takes the video window from its owner and clears the notify window.
  if (m_playing) Stop();
  if (m_graph) {
    // The streams stop before the sources go: a splitter still pushing would hold its source.
    m_graph->Shutdown();
    for (auto* source : {m_videoSource.get(), m_audioSource.get(), m_zrdSource.get()})
      if (source) m_graph->RemovePart(*source);
  }
  m_control = nullptr;
  m_event = nullptr;
  m_seeking = nullptr;
  m_position = nullptr;
  m_videoWindow = nullptr;
  m_basicVideo = nullptr;
  m_basicAudio = nullptr;
  m_streamSelect = nullptr;
  m_streamSelectIsCardSplitter = false;
  m_decoderVolume.reset();
  m_decoderDisplay.reset();
  m_decoderChannel.reset();
  m_audioSwitcher.reset();
  m_aviSplitter.reset();
  // Graph first, then the sources, then the streams the sources read.
  m_graph.reset();  // the pipeline stops before the streams it reads go
  m_videoSource.reset();
  m_audioSource.reset();
  m_zrdSource.reset();
  m_videoStream.reset();
  m_audioStream.reset();
  m_zrdStream.reset();
  m_graphBuilt = false;
  m_playing = false;
  // The reader closes last, after everything that reads from it is gone.
  m_reader.Close();
}

// ---- tracks ----

int CMediaPlayer::SwitchTrack(int mode, std::u16string* caption) {
  int result;
  // A fixed track 1 or 2 wins over `mode`: nothing is switched and m_currentTrack keeps its value.
  if (m_fixedTrack == 1 || m_fixedTrack == 2) {
    result = m_fixedTrack;
  } else {
    result = ApplyTrack(mode);
    // Following makes the chosen track the preference for later songs as well.
    if (m_follow) {
      m_preferredTrack = result;
      m_reader.SetTrackPreference(result, m_follow);
    }
    m_currentTrack = result;
  }
  if (caption) *caption = CaptionOf(result);
  return result;
}

int CMediaPlayer::ApplyTrack(int mode) {
  const bool swap = m_swapFlag != 0;
  // With swap, 1 maps to 2 and 2 to 1.
  const auto exchanged = [swap](int track) { return swap ? 3 - track : track; };

  // 1. The card mixes or picks the channel.
  if (m_cardActive) {
    // Mode 0 toggles: current 1 gives 2, anything else gives 1. Track 2 with swap set counts as
    // the first channel.
    const int track = mode == 0 ? (m_currentTrack == 1 ? 2 : 1) : mode;
    const bool first = (track == 1) != swap;
    if (m_cardGeneration < 3) {
      // The same value goes to both sides: 100 in the low half for the first channel, in the high
      // half otherwise.
      const std::intptr_t value = first ? 100 : 100 * 65536;
      SendCard(zr::card::kCmdSetProperty, zr::card::kPropMixLeft, value);
      SendCard(zr::card::kCmdSetProperty, zr::card::kPropMixRight, value);
    } else {
      SendCard(zr::card::kCmdSet, zr::card::kSetAudioChannel, first ? 2 : 3);
    }
    return track;
  }

  // 2. The container's own two tracks.
  if (m_kind == kZrv) {
    // kSwitchElsewhere hands the choice on to the stream-selection steps below.
    const int track = m_reader.SelectTrack(mode);
    if (track != CSongFileReader::kSwitchElsewhere) return track;
  }

  // 3. Stream selection: the splitter's, else the audio switcher's own.
  media::IStreamSelect* select = m_streamSelect;
  if (!select && m_audioSwitcher) select = m_audioSwitcher->As<media::IStreamSelect>();
  const long count = select ? select->Count() : 0;
  if (count > 1) {
    if (mode != 0) {
      // Mode 1 without swap enables stream 0; every other case enables stream 1.
      select->Enable((mode == 1) != swap ? 0 : 1);
      return mode;
    }
    if (m_streamSelectIsCardSplitter && select == m_streamSelect) {
      const int next = m_currentTrack == 1 ? 2 : 1;
      const int t = swap ? m_currentTrack : next;
      // Two streams use index t - 1, more use t + count - 3: with 4 streams, current track 1 and
      // no swap, next is 2 and stream 3 is enabled.
      select->Enable(count == 2 ? t - 1 : t + (count - 3));
      return next;
    }
    // Enables the first disabled stream and reports its 1-based index, exchanged; if all are
    // enabled, later steps run.
    for (long i = 0; i < count; ++i) {
      if (!select->IsEnabled(i)) {
        select->Enable(i);
        return exchanged(static_cast<int>(i) + 1);
      }
    }
  }

  // 4. The hardware decoder's audio channel.
  if (m_hardwareDecoder) {
    // Without the channel interface, track 1 is reported and nothing changes.
    if (!m_decoderChannel) return 1;
    int channel;
    if (mode == 0) {
      std::intptr_t args[1] = {0};
      m_decoderChannel->Call(zr::card::kChannelGet, args);
      channel = args[0] == 1 ? 2 : 1;
    } else {
      channel = exchanged(mode);
    }
    CallWith(*m_decoderChannel, zr::card::kChannelSet, channel);
    return exchanged(channel);
  }

  // 5. The audio switcher's speaker map: both speakers play one channel of a stereo input.
  auto* control = m_audioSwitcher ? m_audioSwitcher->As<media::IAudioSwitcherControl>() : nullptr;
  if (!control) return 1;
  long inputs = 0;
  control->GetInputCount(&inputs);
  bool custom = false;
  media::IAudioSwitcherControl::SpeakerMap map{};
  control->GetSpeakerConfig(&custom, &map);
  // Only stereo input is remapped; any other input reports track 1 unchanged.
  if (control->GetNumberOfInputChannels() != 2) return 1;
  int channel;
  if (mode == 0) {
    // Entries 18 and 19 both at 2 mean channel 2 plays now; mode 0 toggles from that.
    const int current = map[18] == 2 && map[19] == 2 ? 2 : 1;
    channel = current == 1 ? 2 : 1;
  } else {
    channel = exchanged(mode);
  }
  map[18] = map[19] = static_cast<std::uint32_t>(channel);
  control->SetSpeakerConfig(true, map);
  return exchanged(channel);
}

// ---- volume ----

void CMediaPlayer::ApplyLevel(int level) {
  if (m_cardActive) {
    SendCard(zr::card::kCmdSetProperty, zr::card::kPropVolume, static_cast<std::intptr_t>(level) * 65537);
  } else if (m_decoderVolume) {
    for (int method : {zr::card::kVolumeSetA, zr::card::kVolumeSetB, zr::card::kVolumeSetC})
      CallWith(*m_decoderVolume, method, level);
  }
}

void CMediaPlayer::SetMute(int on) {
  int level = 0;
  if (!on) {
    // Unmuting a level never read falls back to 60.
    if (m_cardPercent == -100) m_cardPercent = 60;
    level = m_cardPercent;
  }
  m_muted = on != 0;
  if (m_cardActive) {
    ApplyLevel(level);
  } else if (m_cardPercent != 0 && m_decoderVolume) {
    ApplyLevel(level);
  }
}

int CMediaPlayer::StepVolume(int steps) {
  int current = 0;
  if (m_cardActive) {
    // Only the low 16 bits hold the level, matching the doubled value ApplyLevel writes.
    current = static_cast<int>(SendCard(zr::card::kCmdGetProperty, zr::card::kPropVolume, 0) & 0xFFFF);
  } else if (m_decoderVolume) {
    std::intptr_t args[1] = {0};
    m_decoderVolume->Call(zr::card::kVolumeGet, args);
    current = static_cast<int>(args[0]);
  }
  current = std::min(current, 100);
  // Each step is 2 percent: 50 with +1 gives 52, which is returned as 26.
  const int next = current < 2 && steps < 0 ? 0 : std::clamp(current + 2 * steps, 0, 100);
  m_cardPercent = next;
  // A muted card stays silent; the new level is heard when the mute is lifted.
  if (!m_muted) ApplyLevel(next);
  return m_cardPercent / 2;
}

// ---- position ----

int CMediaPlayer::GetPosition(double* value) {
  if (!value) return 0;
  // The card's file stream reports its own byte position, a pushed stream reports the bytes the
  // callback has fed, and the graph reports seconds.
  if (m_cardActive && m_callbackRegistered) {
    *value = static_cast<double>(static_cast<std::uint32_t>(SendCard(zr::card::kCmdGetProperty, zr::card::kPropFilePosition, 0)));
    return 1;
  }
  if (m_cardActive) {
    *value = static_cast<double>(m_bytesFed.load());
    return 1;
  }
  media::ReferenceTime position = 0;
  if (!m_seeking || !media::Succeeded(m_seeking->GetCurrentPosition(&position))) return 0;
  *value = static_cast<double>(position) / media::kUnitsPerSecond;
  return 1;
}

int CMediaPlayer::GetDuration(double* value) {
  if (!value) return 0;
  if (m_cardActive && m_callbackRegistered) {
    *value = static_cast<double>(static_cast<std::uint32_t>(SendCard(zr::card::kCmdGetProperty, zr::card::kPropFileLength, 0)));
    return 1;
  }
  if (m_cardActive) {
    *value = static_cast<double>(m_reader.GetZrdSize());
    return 1;
  }
  media::ReferenceTime duration = 0;
  if (!m_seeking || !media::Succeeded(m_seeking->GetDuration(&duration))) return 0;
  *value = static_cast<double>(duration) / media::kUnitsPerSecond;
  return 1;
}

void CMediaPlayer::SetPosition(double seconds) {
  // Without a seeking interface, as on the card path, nothing happens.
  if (m_seeking) m_seeking->SetCurrentPosition(static_cast<media::ReferenceTime>(seconds * media::kUnitsPerSecond));
}

int CMediaPlayer::SeekRelative(long ms) {
  // Only a software graph seeks: 1500 ms adds 15,000,000 units. A target before the start becomes
  // 0; one at or past the end returns 0 without seeking.
  if (m_cardActive || m_hardwareDecoder || !m_seeking) return 0;
  media::ReferenceTime duration = 0, position = 0;
  if (!media::Succeeded(m_seeking->GetDuration(&duration)) ||
      !media::Succeeded(m_seeking->GetCurrentPosition(&position)))
    return 0;
  media::ReferenceTime target = position + static_cast<media::ReferenceTime>(ms) * 10000;
  if (target <= 0) target = 0;
  if (target >= duration) return 0;
  return media::Succeeded(m_seeking->SetCurrentPosition(target)) ? 1 : 0;
}

// ---- video window ----

void CMediaPlayer::SetFullScreen(int on) {
  // Leaving full screen also brings the video window and the owner to the foreground.
  if (!m_videoWindow || !m_playing) return;
  bool full = false;
  if (!media::Succeeded(m_videoWindow->GetFullScreenMode(&full))) return;
  if (on && !full) {
    m_videoWindow->PutFullScreenMode(true);
  } else if (!on && full) {
    m_videoWindow->PutFullScreenMode(false);
    m_videoWindow->SetWindowForeground();
    if (m_owner) m_owner->TakeForeground();
  }
}

int CMediaPlayer::GetWindowsVersion() { return 0; }

void CMediaPlayer::GetVideoSize(long* width, long* height) const {
  if (width) *width = m_nativeWidth;
  if (height) *height = m_nativeHeight;
}

void CMediaPlayer::ShowVideoWindow() {
  if (m_graphBuilt && m_videoWindow) m_videoWindow->PutVisible(true);
}

void CMediaPlayer::SetCursorVisible(int show) {
  if (m_videoWindow) m_videoWindow->HideCursor(show == 0);
}

// ---- options ----

void CMediaPlayer::SetDecoderOptions(int hardwareDecoder, int cardDriverFound, int decoderFilterFound, int useCardDriver) {
  m_hardwareDecoder = hardwareDecoder != 0;
  m_cardDriverFound = cardDriverFound != 0;
  m_decoderFilterFound = decoderFilterFound != 0;
  m_useCardDriver = useCardDriver != 0;
}

void CMediaPlayer::SetTvMode(int tvSystem, int wideScreen) {
  m_tvSystem = tvSystem;
  m_wideScreen = wideScreen != 0;
}

int CMediaPlayer::SwitchTvOutput(int mode) {
  if (!m_decoderDisplay) return m_tvOutput;
  // 1 or 2 is taken as given; any other mode toggles between them.
  m_tvOutput = mode == 1 || mode == 2 ? mode : (m_tvOutput == 1 ? 2 : 1);
  std::intptr_t value = 0;
  // Output 1 takes its value from the TV system; output 2 sends 0.
  if (m_tvOutput == 1) value = m_tvSystem == 1 ? 3 : m_tvSystem == 2 ? 1 + 8 : 1;
  CallWith(*m_decoderDisplay, zr::card::kDisplaySetTvSystem, value);
  return m_tvOutput;
}

void CMediaPlayer::SetReadAhead(int on) {
  m_readAhead = on != 0;
  m_reader.SetThreaded(m_readAhead);
}

// ---- events ----

long CMediaPlayer::HandleGraphEvent() {
  if (!m_event) return 0;
  long code = 0;
  std::intptr_t param1 = 0, param2 = 0;
  // Takes one event without waiting; complete or user abort releases the graph, and the code goes
  // back to the caller either way.
  if (m_event->GetEvent(&code, &param1, &param2, 0) != media::kOk) return 0;
  if (code == media::kEventComplete || code == media::kEventUserAbort) ReleaseGraph();
  return code;
}

bool CMediaPlayer::IsCurrentNotice(std::uintptr_t wParam, std::intptr_t lParam) const {
  // The card-end pair counts only while the card plays and its tag is the current song's; any
  // other notice needs a graph and this song's tag in lParam.
  if (wParam == kCardEndWParam && lParam == kCardEndLParam) return m_cardActive && m_cardEndTag.load() == m_songTag.load();
  return m_graph && lParam == m_songTag.load();
}

bool CMediaPlayer::PostGraphNotify(std::uintptr_t wParam, std::intptr_t lParam) {
  if (!m_owner) return false;
  // Tagged with the song whose stream is on the card, not the one that may be starting now.
  m_cardEndTag.store(m_cardStreamTag.load());
  m_owner->PostMessage(WM_GRAPHNOTIFY, wParam, lParam);
  return true;
}
