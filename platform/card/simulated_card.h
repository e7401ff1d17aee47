// A simulated decoder card: its driver "reeldrv" and its graph filters, for tests and for running
// the players by hand on a PC without the card.
//
// Installing: construct a SimulatedCard (tests; it is installed while the object lives), or set the
// environment variable ZR_SIMULATED_CARD before the first open, e.g. ZR_SIMULATED_CARD=1 or
// ZR_SIMULATED_CARD="generation=2,output=auto,filters=0" (keys: driver, filters = 0/1, generation,
// width, height, output = none/fake/auto). An installed SimulatedCard object wins over the variable.
//
// The driver answers the command table, keeps the properties it is given and runs one thread per
// stream that raises the stream's events: kEventCreate when a pushed stream opens, then
// kEventFill / kEventHandOver alternately while it plays, kEventSeek on a seek (Seek below), and
// kEventNotify with kNotifyEnd once the data has run out (a zero-length buffer) and played, and
// kEventFree on close. A file stream reads its file itself; its events (end and free) reach the
// callback registered with kRegisterEventCallback. The data is played by GStreamer (appsrc into
// decodebin) to fake sinks that keep clock time, to the desktop's sinks, or not at all.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zr::card {

/// Where the simulated card plays what it is handed.
enum class CardOutput {
  kNone,       // no decoding: buffers are taken as fast as the callback fills them
  kFakeSinks,  // decoded to fakevideosink / fakeaudiosink at clock speed
  kAutoSinks,  // decoded to the desktop's video window and sound device
};

struct SimulatedCardOptions {
  bool driver = true;            // "reeldrv" can be opened
  bool filters = true;           // the hardware filters can be created
  std::uint32_t generation = 3;  // the card generation (property 1538)
  std::uint16_t video_width = 720;   // video size reported before the stream's own is known
  std::uint16_t video_height = 576;
  std::uint32_t volume = 80;     // the card's volume percent at power-on
  CardOutput output = CardOutput::kFakeSinks;
  bool keep_data = false;        // keep every byte handed to each stream (ReceivedData)
};

/// Parses the ZR_SIMULATED_CARD form ("1", or "key=value,..."); unknown keys are ignored.
SimulatedCardOptions ParseSimulatedCardOptions(std::string_view text);

/// One driver message as the card received it.
struct DriverCall {
  std::uint32_t word = 0;       // the command word
  std::intptr_t parameter = 0;
  std::intptr_t answer = 0;
  std::uint8_t command() const { return static_cast<std::uint8_t>(word & 0xFF); }
  std::uint8_t stream() const { return static_cast<std::uint8_t>((word >> 8) & 0xFF); }
  std::uint16_t code() const { return static_cast<std::uint16_t>(word >> 16); }
};

/// One event the card raised to a callback.
struct CallbackCall {
  std::uint32_t event = 0;
  std::uint32_t stream = 0;
  std::intptr_t parameter = 0;
  std::uint16_t answer = 0;
};

/// One call of a filter's private interface.
struct InterfaceCall {
  std::string iid;
  int method = 0;
  std::vector<std::intptr_t> args;  // as passed in
  std::int32_t result = 0;
};

struct CardState;

/// The simulated card, installed for the whole process while this object lives.
class SimulatedCard {
 public:
  explicit SimulatedCard(SimulatedCardOptions options = {});
  ~SimulatedCard();
  SimulatedCard(const SimulatedCard&) = delete;
  SimulatedCard& operator=(const SimulatedCard&) = delete;

  std::vector<DriverCall> DriverCalls() const;
  std::vector<CallbackCall> CallbackCalls() const;
  std::vector<InterfaceCall> InterfaceCalls() const;
  /// Forgets what was recorded so far.
  void ClearRecords();

  /// Waits until `count` events `event` have been raised in all; false when `timeout` passed first.
  bool WaitForEvent(std::uint32_t event, std::chrono::milliseconds timeout, std::size_t count = 1) const;

  /// Seeks a pushed stream: its thread raises kEventSeek with `position` and plays on from there.
  /// False when the stream is not open.
  bool Seek(std::uint8_t stream, std::uint32_t position);

  /// A property as the card holds it (0 when never set). Card-wide properties (volume, mix,
  /// generation) ignore the stream.
  std::intptr_t Property(std::uint8_t stream, std::uint16_t code) const;
  /// Bytes of data the stream has been handed (pushed) or has read (file) so far.
  std::uint64_t BytesReceived(std::uint8_t stream) const;
  /// With keep_data: the bytes the stream last opened under this id received, in order, also
  /// after it closed.
  std::vector<std::uint8_t> ReceivedData(std::uint8_t stream) const;
  /// Whether the driver is open at the moment, and how many streams are open on it.
  bool DriverOpen() const;
  std::size_t OpenStreams() const;
  /// Decoded audio and video buffers that reached the sinks (0 without decoding).
  std::uint64_t AudioBuffersPlayed() const;
  std::uint64_t VideoFramesPlayed() const;
  /// The audio stream now heard: 0 first, 1 second (set by kCmdSet kSetAudioChannel 2 / 3 or the
  /// decoder's channel interface).
  int AudioStream() const;
  /// Frequency in Hz of what the last decoded audio buffer carried on the left (0) or right (1)
  /// channel after the mix and the volume; 0 before any audio, while silent and once the stream
  /// has played out.
  double HeardFrequency(int channel) const;
  /// RMS level (0..1, full scale 1) of the last decoded audio buffer, after the card's volume;
  /// 0 once the stream has played out.
  double HeardLevel() const;

 private:
  std::shared_ptr<CardState> state_;
  std::shared_ptr<CardState> previous_;
};

}  // namespace zr::card
