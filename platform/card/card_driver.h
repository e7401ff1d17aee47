// The decoder card's installable driver "reeldrv": opened by name like any installable driver,
// then driven by one message (DRV_USER + 1) carrying a command word and a parameter.
//
// No real card exists on Linux, so normally the driver is not installed and OpenInstallableDriver
// answers null; the players then decode in software. A simulated card (simulated_card.h) can be
// installed for tests or by the environment variable ZR_SIMULATED_CARD.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace zr::card {

/// The first private message of installable drivers; every card command is sent as the next one.
inline constexpr std::uint32_t kDriverUserMessage = 0x4000;
inline constexpr std::uint32_t kCardCommandMessage = kDriverUserMessage + 1;

/// Commands (bits 0-7 of the command word).
enum CardCommand : std::uint8_t {
  kCmdOpen = 1,
  kCmdClose = 2,
  kCmdPlay = 3,
  kCmdPause = 4,
  kCmdStop = 5,
  kCmdSet = 8,
  kCmdSetProperty = 9,
  kCmdGetProperty = 10,
  kCmdRegisterCallback = 11,
};

/// Codes (bits 16-31 of the command word) the programs use.
enum CardCode : std::uint16_t {
  kOpenFileStream = 1,
  kOpenPushedStream = 2,
  kPlayCode = 768,
  kSetAudioChannel = 36,        // with kCmdSet: 2 or 3
  kPropStreamMode = 517,        // set to 2 after opening
  kPropFilePosition = 518,      // position of a file stream (unit of kPropFileLength)
  kPropContext = 520,           // the stream's context address, kept for the callback
  kPropPushBlock = 770,         // 0x6000 when a pushed stream's context is made
  kPropBufferAddress = 771,     // a filled buffer is handed over ...
  kPropBufferLength = 772,      // ... after its length was set
  kPropFileLength = 531,        // length of a file stream
  kPropVideoSize = 1027,        // width in bits 0-15, height in bits 16-31
  kPropDisplayA = 1037,         // set to 0 after opening
  kPropDisplayB = 1038,         // set to 4 after opening
  kPropVolume = 1283,           // percent in both 16-bit halves
  kPropMixLeft = 1297,          // channel mix of cards before generation 3
  kPropMixRight = 1298,
  kPropGeneration = 1538,
  kRegisterEventCallback = 8192,
};

/// Callback answers.
inline constexpr std::uint16_t kCallbackDone = 0;
inline constexpr std::uint16_t kCallbackFailed = 0x100;

/// Events the driver raises on its own thread (low byte of the callback's first argument).
enum CardEvent : std::uint8_t {
  kEventFill = 1,       // fill the current buffer
  kEventHandOver = 2,   // hand the filled buffer to the card
  kEventSeek = 3,       // the parameter is the new stream position
  kEventCreate = 4,     // the parameter points to the open record
  kEventFree = 5,       // the stream is gone: free its context
  kEventNotify = 7,     // with parameter kNotifyEnd: the stream has played out
};
inline constexpr std::intptr_t kNotifyEnd = 3;

/// The driver's event callback: event (low byte), stream id, parameter; kCallbackDone or
/// kCallbackFailed.
using DriverEventCallback = std::uint16_t (*)(std::uint32_t event, std::uint32_t stream_id,
                                              std::intptr_t parameter);

/// The parameter of a pushed stream's open command. The driver hands its address back with
/// kEventCreate. Four machine words: the engine, the callback, two zero words.
struct DriverOpenRecord {
  void* engine = nullptr;
  DriverEventCallback callback = nullptr;
  std::intptr_t reserved[2] = {0, 0};
};

/// The command word: command in bits 0-7, stream id in bits 8-15, code in bits 16-31.
constexpr std::uint32_t CommandWord(std::uint8_t command, std::uint8_t stream_id, std::uint16_t code) {
  return static_cast<std::uint32_t>(command) | (static_cast<std::uint32_t>(stream_id) << 8) |
         (static_cast<std::uint32_t>(code) << 16);
}
constexpr std::uint8_t CommandOf(std::uint32_t word) { return static_cast<std::uint8_t>(word & 0xFF); }
constexpr std::uint8_t StreamOf(std::uint32_t word) { return static_cast<std::uint8_t>((word >> 8) & 0xFF); }
constexpr std::uint16_t CodeOf(std::uint32_t word) { return static_cast<std::uint16_t>(word >> 16); }

/// One open installable driver (what OpenDriver returned).
class InstallableDriver {
 public:
  /// Closes the driver when that has not been done.
  virtual ~InstallableDriver() = default;
  /// Sends one driver message; the answer is the driver's (0 for what it does not know).
  /// Safe to call from the driver's own callback thread.
  virtual std::intptr_t SendMessage(std::uint32_t message, std::intptr_t param1, std::intptr_t param2) = 0;
  /// Closes the streams still open (their last events are raised while the handle still answers)
  /// and then the driver; later messages answer 0.
  virtual void Close() = 0;
};

/// Opens the installable driver `name` listed in `section` ("reeldrv" in "Drivers32"); null when
/// it is not installed.
std::unique_ptr<InstallableDriver> OpenInstallableDriver(std::string_view name, std::string_view section);

}  // namespace zr::card
