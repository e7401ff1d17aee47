// Access to the decoder card's driver "reeldrv": one driver handle for the process, the commands
// sent through it, and the callback through which the driver pulls a pushed `.zrd` stream from
// the song reader.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/card/card_driver.h"

class CSongFileReader;

/// wParam / lParam of the WM_GRAPHNOTIFY posted when the card has played a pushed stream out.
inline constexpr std::uintptr_t kCardEndWParam = 100000;
inline constexpr std::intptr_t kCardEndLParam = 100001;

/// What DriverCallback needs of the engine that opened a stream. The driver calls back on its own
/// thread, so each of these must be safe to call from there.
class DriverEngine {
 public:
  virtual ~DriverEngine() = default;
  /// The reader of the song now playing; the callback reads the restored program stream from it.
  virtual CSongFileReader& DriverSongReader() = 0;
  /// Stores the bytes handed to the card so far (the engine reads it as its position).
  virtual void SetBytesFed(std::uint32_t bytes) = 0;
  /// Posts WM_GRAPHNOTIFY with these values to the owner window; false when there is none.
  virtual bool PostGraphNotify(std::uintptr_t wparam, std::intptr_t lparam) = 0;
};

/// Sizes of the two buffers a pushed stream alternates, and of one fill.
inline constexpr std::size_t kDriverBufferSize = 32770;
inline constexpr std::uint32_t kDriverFillSize = 32768;

/// A stream's context. The system makes it; the driver only keeps its address as the stream's
/// property 520 and DriverCallback frees it on the stream's free event.
struct DriverStreamContext {
  DriverEngine* engine = nullptr;
  std::uint32_t fed_position = 0;   // next byte of the stream to hand to the card
  std::uint32_t buffer_bytes = 0;   // bytes in the current buffer
  std::uint16_t buffer_index = 0;   // 0 or 1
  std::array<std::unique_ptr<std::uint8_t[]>, 2> buffers;  // empty for a file stream
};

/// A context for a file stream of `engine` (no buffers). The caller registers it with
/// kCmdSetProperty kPropContext and then gives up ownership (release()): the free event of the
/// stream deletes it. Null when memory is short.
std::unique_ptr<DriverStreamContext> MakeDriverStreamContext(DriverEngine* engine);

/// The 512-byte zeroed path buffer of a file stream's open command: `utf8_path` in the system
/// ANSI code page (GBK). Empty when the path does not fit with its terminating zero.
std::optional<std::array<char, 512>> MakeDriverPathBuffer(std::string_view utf8_path);

/// The open record of a pushed stream of `engine`, with DriverCallback as its callback. It must
/// live until the open command has returned.
zr::card::DriverOpenRecord MakeDriverOpenRecord(DriverEngine* engine);

/// The driver handle and its commands. All static: there is one driver per process.
class CDecoderDriver {
 public:
  /// Opens "reeldrv" of "Drivers32" into the process handle (closing one already open); 1 when
  /// opened, 0 when the driver is not there.
  static int Open();
  /// 1 when the handle is set.
  static int IsOpen();
  /// Closes the driver (and with it any stream still open) and clears the handle.
  static void Close();
  /// Sends one command; the driver's answer, 0 when the driver is not open.
  static std::intptr_t Send(std::uint8_t command, std::uint8_t stream_id, std::uint16_t code,
                            std::intptr_t parameter);
};

/// The driver's event callback for the streams the engine opens (the address passed in the open
/// record and with kRegisterEventCallback): event in the low byte of `event`, the stream id and a
/// parameter; kCallbackDone, or kCallbackFailed when a created stream cannot get its memory.
std::uint16_t DriverCallback(std::uint32_t event, std::uint32_t stream_id, std::intptr_t parameter);
