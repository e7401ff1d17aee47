/*
 * Runs the simulated card's command table under one mutex and gives each open stream its own
 * thread. Command splits the word into command, code and stream id; Open creates a CardStream and
 * starts RunStream. For a pushed stream, Open waits until that thread has raised the create event.
 * RunStream loops on the stream's condition variable, applying seeks, run changes and settings,
 * pulling data through fill/hand-over events or from the file, and feeding CardPlayback. Events
 * are raised with the mutex released, so callbacks can send commands back to the card.
 */
#include "platform/card/card_state.h"
#include "platform/card/card_osd_state.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/system/text_codec.h"

namespace zr::card {
namespace {

using namespace std::chrono_literals;

// The card takes at most one buffer of the pushed protocol per hand-over.
constexpr std::intptr_t kMaxHandOver = 32770;
// A file stream is read in pieces of this size.
constexpr std::size_t kFilePiece = 32768;
constexpr std::size_t kPathBuffer = 512;

// These codes live once for the whole card in card_properties, whatever stream byte the command
// word carries.
bool CardWide(std::uint16_t code) {
  return code == kPropVolume || code == kPropMixLeft || code == kPropMixRight || code == kPropGeneration;
}

// One output channel's mix property: the weight of the left input in the low half, of the right
// input in the high half, in percent.
void MixWeights(std::intptr_t value, double& from_left, double& from_right) {
  // Example: 0x00320064 gives 100 / 100.0 = 1.0 from left and 0x32 = 50 / 100.0 = 0.5 from right.
  const auto bits = static_cast<std::uint32_t>(value);
  from_left = (bits & 0xFFFF) / 100.0;
  from_right = (bits >> 16) / 100.0;
}

}  // namespace

CardState::CardState(SimulatedCardOptions card_options) : options(card_options) {
  // The clamped volume is stored in both 16-bit halves: 80 * 65537 = 0x00500050. ApplySettings
  // reads only the low half.
  const std::intptr_t volume = std::min<std::uint32_t>(options.volume, 100);
  card_properties[kPropVolume] = volume * 65537;
  card_properties[kPropGeneration] = options.generation;
  decoder_volume = volume;
  if (options.osd) osd = std::make_unique<OsdSimulation>(options.osd_width, options.osd_height, options.osd_complete_ms);
}

CardState::~CardState() = default;

// Returns the lowest unused id from 1 to 255. 0 means all are taken, and Open refuses on it.
std::uint8_t CardState::FreeStreamId() const {
  for (int id = 1; id <= 255; ++id)
    if (!streams.contains(static_cast<std::uint8_t>(id))) return static_cast<std::uint8_t>(id);
  return 0;
}

// The whole command runs under the mutex. The stream may be null when the id is unknown. Every
// call is recorded with its answer, including refusals answered 0.
std::intptr_t CardState::Command(const void* owner, std::uint32_t word, std::intptr_t parameter) {
  std::unique_lock lock(mutex);
  const std::uint8_t command = CommandOf(word);
  const std::uint16_t code = CodeOf(word);
  std::shared_ptr<CardStream> stream;
  if (auto found = streams.find(StreamOf(word)); found != streams.end()) stream = found->second;
  std::intptr_t answer = 0;
  switch (command) {
    case kCmdOpen:
      answer = Open(owner, code, parameter, lock);
      break;
    case kCmdClose:
      if (stream) {
        CloseStream(stream, lock);
        answer = 1;
      }
      break;
    case kCmdPlay:
    case kCmdPause:
    case kCmdStop:
      if (stream) {
        // The run state is only stored here; the stream's thread applies it on its next pass, and
        // the notify cuts short its 10 ms wait.
        stream->run = command == kCmdPlay    ? CardStream::Run::kPlaying
                      : command == kCmdPause ? CardStream::Run::kPaused
                                             : CardStream::Run::kStopped;
        stream->wake.notify_all();
        answer = 1;
      }
      break;
    case kCmdSet:
      // Parameter 2 selects stream 0 and 3 selects stream 1; anything else is refused. Bumping
      // settings_version makes every stream thread reapply its settings.
      if (code == kSetAudioChannel && (parameter == 2 || parameter == 3)) {
        audio_stream = static_cast<int>(parameter - 2);
        ++settings_version;
        answer = 1;
      }
      break;
    case kCmdSetProperty:
      // A null stream still reaches card-wide codes; stream codes then answer 0.
      answer = SetProperty(stream.get(), code, parameter);
      break;
    case kCmdGetProperty:
      answer = GetProperty(stream.get(), code);
      break;
    case kCmdRegisterCallback:
      // Replaces the stream's callback. Raise reads it under the mutex, so the new one serves the
      // next event.
      if (stream && code == kRegisterEventCallback) {
        stream->callback = reinterpret_cast<DriverEventCallback>(parameter);
        answer = 1;
      }
      break;
    default:
      break;
  }
  driver_calls.push_back({word, parameter, answer});
  recorded.notify_all();
  return answer;
}

std::intptr_t CardState::Open(const void* owner, std::uint16_t code, std::intptr_t parameter,
                              std::unique_lock<std::mutex>& lock) {
  // A zero parameter is refused for both stream kinds.
  if (parameter == 0) return 0;
  const std::uint8_t id = FreeStreamId();
  if (id == 0) return 0;
  auto stream = std::make_shared<CardStream>();
  stream->owner = owner;
  stream->id = id;
  if (code == kOpenFileStream) {
    // The path must end within its 512-byte buffer.
    const char* text = reinterpret_cast<const char*>(parameter);
    const void* end = std::memchr(text, 0, kPathBuffer);
    if (!end) return 0;
    stream->path = text::GbkToUtf8(std::string_view(text, static_cast<const char*>(end) - text));
    std::error_code error;
    // Failing checks return before the stream is registered, so nothing has to be undone.
    if (!std::filesystem::is_regular_file(stream->path, error)) return 0;
    stream->file_size = std::filesystem::file_size(stream->path, error);
    if (error) return 0;
  } else if (code == kOpenPushedStream) {
    // The record is read at once for its callback; its address is kept to pass with the create
    // event.
    const auto* record = reinterpret_cast<const DriverOpenRecord*>(parameter);
    stream->pushed = true;
    stream->record = parameter;
    stream->callback = record->callback;
    if (!stream->callback) return 0;
  } else {
    return 0;
  }
  // Registering and clearing received data before the thread starts means a reused id never shows
  // an earlier stream's bytes.
  streams[id] = stream;
  received[id].clear();
  // The thread holds a shared_ptr to the card, so the state outlives its stream threads. This
  // needs CardState to be owned by a shared_ptr.
  stream->thread = std::thread([self = shared_from_this(), stream] { self->RunStream(stream); });
  if (!stream->pushed) return id;
  // The stream exists once its creation event has been answered.
  stream->wake.wait(lock, [&] { return stream->created; });
  if (stream->create_answer == kCallbackDone) return id;
  // The thread still holds the mutex when it sets created, so the join happens unlocked. The id is
  // then freed again.
  lock.unlock();
  stream->thread.join();
  lock.lock();
  streams.erase(id);
  return 0;
}

std::intptr_t CardState::SetProperty(CardStream* stream, std::uint16_t code, std::intptr_t value) {
  if (CardWide(code)) {
    // Generation is read-only: the write is refused and the value is left alone.
    if (code == kPropGeneration) return 0;  // read-only
    card_properties[code] = value;
    ++settings_version;
    return 1;
  }
  if (!stream) return 0;
  // The length must already be set on the same stream. A zero address, or a length below 0 or
  // above 32770, is refused and not stored. The bytes are copied at once, so the thread later
  // works on the copy.
  if (code == kPropBufferAddress) {
    // The callback hands over the buffer whose length it has just set.
    const std::intptr_t length = stream->properties[kPropBufferLength];
    if (value == 0 || length < 0 || length > kMaxHandOver) return 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(value);
    stream->handed.assign(bytes, bytes + length);
    stream->bytes_received += static_cast<std::uint64_t>(length);
    if (options.keep_data) received[stream->id].insert(received[stream->id].end(), bytes, bytes + length);
  }
  // Any other stream code is stored as given; the buffer address is also stored after its copy.
  stream->properties[code] = value;
  return 1;
}

std::intptr_t CardState::GetProperty(const CardStream* stream, std::uint16_t code) const {
  if (CardWide(code)) {
    auto found = card_properties.find(code);
    return found == card_properties.end() ? 0 : found->second;
  }
  if (!stream) return 0;
  switch (code) {
    case kPropVideoSize: {
      // The measured size wins once playback has seen a frame. Before that the options are packed
      // the same way: 720x576 gives 720 + 576 * 65536.
      const std::uint32_t size = meters.video_size.load();
      if (size != 0) return size;
      return static_cast<std::intptr_t>(options.video_width | (static_cast<std::uint32_t>(options.video_height) << 16));
    }
    case kPropFilePosition:
      // Seeks reset bytes_received to the target, so this follows them.
      return static_cast<std::intptr_t>(stream->bytes_received);
    case kPropFileLength:
      return static_cast<std::intptr_t>(stream->file_size);
    default: {
      auto found = stream->properties.find(code);
      return found == stream->properties.end() ? 0 : found->second;
    }
  }
}

// Must be called with the lock held; it may release and retake it.
void CardState::CloseStream(std::shared_ptr<CardStream> stream, std::unique_lock<std::mutex>& lock) {
  stream->quit = true;
  stream->wake.notify_all();
  // A thread cannot join itself.
  if (stream->thread.get_id() == std::this_thread::get_id()) {
    // Closed from its own callback: the thread ends when the callback returns.
    stream->thread.detach();
  } else if (stream->thread.joinable()) {
    // The thread still raises the free event, whose callback asks for the stream's context.
    lock.unlock();
    stream->thread.join();
    lock.lock();
  }
  // The CardStream itself stays alive while the thread lambda still holds it.
  streams.erase(stream->id);
}

void CardState::CloseStreamsOf(const void* owner) {
  std::unique_lock lock(mutex);
  // The streams are collected first, because CloseStream erases from the map and unlocks.
  std::vector<std::shared_ptr<CardStream>> mine;
  for (auto& [id, stream] : streams)
    if (stream->owner == owner) mine.push_back(stream);
  for (auto& stream : mine) CloseStream(stream, lock);
}

void CardState::RecordInterfaceCall(InterfaceCall call) {
  std::lock_guard lock(mutex);
  interface_calls.push_back(std::move(call));
  recorded.notify_all();
}

// The callback is copied under the lock and called without it. The call is recorded only after it
// returns, with its answer. With no callback the answer is kCallbackFailed and nothing is
// recorded.
std::uint16_t CardState::Raise(CardStream& stream, std::uint32_t event, std::intptr_t parameter) {
  DriverEventCallback callback;
  {
    std::lock_guard lock(mutex);
    callback = stream.callback;
  }
  if (!callback) return kCallbackFailed;
  const std::uint16_t answer = callback(event, stream.id, parameter);
  std::lock_guard lock(mutex);
  callback_calls.push_back({event, stream.id, parameter, answer});
  recorded.notify_all();
  return answer;
}

void CardState::ApplySettings(CardPlayback& playback) {
  // This is the identity mix, used while no mix property was ever set.
  double l2l = 1, r2l = 0, l2r = 0, r2r = 1;
  std::intptr_t volume;
  int audio;
  {
    std::lock_guard lock(mutex);
    if (auto left = card_properties.find(kPropMixLeft); left != card_properties.end()) MixWeights(left->second, l2l, r2l);
    if (auto right = card_properties.find(kPropMixRight); right != card_properties.end()) MixWeights(right->second, l2r, r2r);
    // Only the low half counts, clamped to 100 and scaled: 0x00500050 gives 80, so 0.8.
    volume = card_properties[kPropVolume] & 0xFFFF;
    audio = audio_stream;
  }
  // Playback is driven outside the mutex.
  playback.SetMix(l2l, r2l, l2r, r2r);
  playback.SetVolume(std::min<std::intptr_t>(volume, 100) / 100.0);
  playback.SelectAudioStream(audio);
}

void CardState::RunStream(std::shared_ptr<CardStream> stream) {
  if (stream->pushed) {
    const std::uint16_t answer = Raise(*stream, kEventCreate, stream->record);
    std::lock_guard lock(mutex);
    stream->created = true;
    stream->create_answer = answer;
    stream->wake.notify_all();
    // After a refused create the thread returns without a free event; Open joins it.
    if (answer != kCallbackDone) return;
  }
  std::ifstream file;
  if (!stream->pushed) file.open(stream->path, std::ios::binary);
  std::unique_ptr<CardPlayback> playback;
  // Starting from stopped, a new stream does nothing until a play or pause command.
  auto applied = CardStream::Run::kStopped;
  std::uint32_t applied_settings = 0;
  bool ended = false;     // the data has run out
  bool notified = false;  // the end has been reported
  for (;;) {
    CardStream::Run run;
    std::deque<std::uint32_t> seeks;
    std::uint32_t settings;
    {
      std::unique_lock lock(mutex);
      auto busy = [&] {
        return stream->quit || !stream->seeks.empty() || stream->run != applied ||
               (playback && settings_version != applied_settings) ||
               (applied == CardStream::Run::kPlaying && !ended && (!playback || playback->WantsData()));
      };
      // Woken by commands; the short period keeps the queue and the bus watched while playing.
      stream->wake.wait_for(lock, 10ms, busy);
      if (stream->quit) break;
      run = stream->run;
      // All queued seeks are taken in one swap.
      seeks.swap(stream->seeks);
      settings = settings_version;
    }
    // Each seek drops the playback and marks the stream stopped. The run check below then rebuilds
    // the playback if the stream is still playing or paused, and a later end is reported again.
    for (const std::uint32_t position : seeks) {
      if (stream->pushed) {
        Raise(*stream, kEventSeek, position);
      } else {
        // Reading to the end sets eofbit and failbit, which would make seekg fail.
        file.clear();
        file.seekg(position);
        std::lock_guard lock(mutex);
        stream->bytes_received = position;
      }
      playback.reset();  // what was queued belongs to the old position
      applied = CardStream::Run::kStopped;
      ended = notified = false;
    }
    if (run != applied) {
      if (run == CardStream::Run::kStopped) {
        playback.reset();
        ended = notified = false;
      } else {
        // With no output, data is still read, counted and dropped.
        if (!playback && options.output != CardOutput::kNone) {
          playback = std::make_unique<CardPlayback>(options.output, meters);
          if (!playback->Valid()) playback.reset();  // data is taken and dropped
          // settings - 1 always differs from settings, even when it wraps at 0, so a new playback
          // always receives the settings below.
          applied_settings = settings - 1;  // apply below
        }
        if (playback) run == CardStream::Run::kPlaying ? playback->Play() : playback->Pause();
      }
      applied = run;
    }
    if (playback && settings != applied_settings) {
      ApplySettings(*playback);
      applied_settings = settings;
    }
    // At most one piece is pulled per pass. It is pulled only while playing and not ended, and
    // only when the playback wants data or there is no playback.
    if (applied == CardStream::Run::kPlaying && !ended && (!playback || playback->WantsData())) {
      std::vector<std::uint8_t> data;
      if (stream->pushed) {
        // The hand-over callback is expected to set the length and then the address. That copy
        // lands in handed, and the swap leaves handed empty for the next round.
        Raise(*stream, kEventFill, 0);
        Raise(*stream, kEventHandOver, 0);
        std::lock_guard lock(mutex);
        data.swap(stream->handed);
      } else if (file) {
        data.resize(kFilePiece);
        file.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
        // gcount keeps a short last piece; at the end of the file it is 0.
        data.resize(static_cast<std::size_t>(file.gcount()));
        std::lock_guard lock(mutex);
        stream->bytes_received += data.size();
        if (options.keep_data) received[stream->id].insert(received[stream->id].end(), data.begin(), data.end());
      }
      if (data.empty()) {
        ended = true;
        if (playback) playback->EndOfData();
      } else if (playback) {
        playback->Push(data);
      }
    }
    // A pipeline that fails has played out as far as the card is concerned.
    if (playback && playback->Finished()) ended = true;
    // The end is reported once per run. When a playback exists, the report waits until it has
    // played out.
    if (ended && !notified && (!playback || playback->Finished())) {
      notified = true;
      Raise(*stream, kEventNotify, kNotifyEnd);
    }
  }
  // The playback is destroyed before the free event is raised.
  playback.reset();
  Raise(*stream, kEventFree, 0);
}

}  // namespace zr::card
