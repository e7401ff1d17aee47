// Inside the simulated card: what the card holds and the threads of its streams. Only the
// stand-in's own files include this.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/card/card_driver.h"
#include "platform/card/card_playback.h"
#include "platform/card/simulated_card.h"

namespace zr::card {

struct CardStream {
  enum class Run { kStopped, kPaused, kPlaying };

  const void* owner = nullptr;  // the driver handle that opened it
  std::uint8_t id = 0;
  bool pushed = false;
  std::intptr_t record = 0;                // address of the open record (pushed)
  DriverEventCallback callback = nullptr;  // the record's, or the registered one (file)
  std::string path;                        // file stream, UTF-8
  std::uint64_t file_size = 0;
  std::map<std::uint16_t, std::intptr_t> properties;
  std::vector<std::uint8_t> handed;  // the buffer handed over by the last kEventHandOver
  std::uint64_t bytes_received = 0;

  // Control: set by commands, applied by the stream's thread.
  Run run = Run::kStopped;
  bool quit = false;
  std::deque<std::uint32_t> seeks;
  bool created = false;  // kEventCreate answered (pushed)
  std::uint16_t create_answer = kCallbackFailed;
  std::condition_variable wake;
  std::thread thread;
};

struct CardState : std::enable_shared_from_this<CardState> {
  explicit CardState(SimulatedCardOptions card_options);
  ~CardState();

  /// The command table: one card command from the driver handle `owner`.
  std::intptr_t Command(const void* owner, std::uint32_t word, std::intptr_t parameter);
  /// Closes every stream `owner` opened (the handle is closing).
  void CloseStreamsOf(const void* owner);
  /// Records a call of a filter's private interface.
  void RecordInterfaceCall(InterfaceCall call);

  const SimulatedCardOptions options;
  mutable std::mutex mutex;
  mutable std::condition_variable recorded;
  std::vector<DriverCall> driver_calls;
  std::vector<CallbackCall> callback_calls;
  std::vector<InterfaceCall> interface_calls;
  std::map<std::uint16_t, std::intptr_t> card_properties;  // volume, mix, generation
  std::map<std::uint8_t, std::shared_ptr<CardStream>> streams;
  std::map<std::uint8_t, std::vector<std::uint8_t>> received;  // with options.keep_data
  int open_drivers = 0;
  int audio_stream = 0;
  std::uint32_t settings_version = 0;  // bumped when volume, mix or audio stream change
  // The hardware decoder filter's private interfaces.
  std::intptr_t decoder_volume = 0;
  std::intptr_t decoder_channel = 1;
  std::intptr_t display_shape = 0;
  std::intptr_t tv_system = 0;
  PlaybackMeters meters;
  std::unique_ptr<struct OsdSimulation> osd;  // with options.osd

 private:
  std::intptr_t Open(const void* owner, std::uint16_t code, std::intptr_t parameter,
                     std::unique_lock<std::mutex>& lock);
  std::intptr_t SetProperty(CardStream* stream, std::uint16_t code, std::intptr_t value);
  std::intptr_t GetProperty(const CardStream* stream, std::uint16_t code) const;
  void CloseStream(std::shared_ptr<CardStream> stream, std::unique_lock<std::mutex>& lock);
  void RunStream(std::shared_ptr<CardStream> stream);
  std::uint16_t Raise(CardStream& stream, std::uint32_t event, std::intptr_t parameter);
  void ApplySettings(CardPlayback& playback);
  std::uint8_t FreeStreamId() const;
};

}  // namespace zr::card
