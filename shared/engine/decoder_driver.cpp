/*
 * Keeps the process's one decoder-driver handle behind a mutex and answers the driver's stream
 * events. Open, Close and Send each work on a copy of the shared handle taken under the lock, so a
 * callback sending on the driver's thread keeps the driver object alive while the UI thread closes
 * it. DriverCallback looks up the stream's context with a get-property command on every event. On
 * create it makes the context with two buffers, on fill and hand-over it alternates them with data
 * from the engine's song reader, and on free it deletes the context. The helper functions build
 * the context, path buffer and open record that an engine passes with its open command.
 */
#include "shared/engine/decoder_driver.h"

#include <cstring>
#include <mutex>
#include <new>

#include "platform/system/text_codec.h"
#include "shared/container/song_file_reader.h"

using namespace zr::card;

namespace {

// The process's driver handle. Shared so that the driver's callback thread can send on it while
// the UI thread closes it; Close clears it only after the driver has closed.
std::mutex g_driver_mutex;
// Null when no driver is open; it is only read or replaced while g_driver_mutex is held.
std::shared_ptr<InstallableDriver> g_driver;

// Returns a copy, so the caller can use the driver after the lock is released; the copy keeps the
// object alive even if Close clears the global in the meantime.
std::shared_ptr<InstallableDriver> Handle() {
  std::lock_guard lock(g_driver_mutex);
  return g_driver;
}

}  // namespace

// Only the engine is set and the buffers stay empty, which is how DriverCallback's fill and
// hand-over events tell a file stream from a pushed one.
std::unique_ptr<DriverStreamContext> MakeDriverStreamContext(DriverEngine* engine) {
  try {
    auto context = std::make_unique<DriverStreamContext>();
    context->engine = engine;
    return context;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// The zeroed buffer gives the terminator: a 511-byte GBK path fits with buffer[511] left zero,
// while a 512-byte path is refused.
std::optional<std::array<char, 512>> MakeDriverPathBuffer(std::string_view utf8_path) {
  const std::string ansi = zr::text::Utf8ToGbk(utf8_path);
  std::array<char, 512> buffer{};
  // The driver reads up to the first zero: a longer path, or one with a zero inside, would name
  // another file.
  if (ansi.size() >= buffer.size() || ansi.find('\0') != std::string::npos) return std::nullopt;
  std::memcpy(buffer.data(), ansi.data(), ansi.size());
  return buffer;
}

DriverOpenRecord MakeDriverOpenRecord(DriverEngine* engine) {
  DriverOpenRecord record;
  record.engine = engine;
  record.callback = &DriverCallback;
  return record;
}

// The new driver is opened outside the lock and only published under it; the previous handle is
// closed first, so no two drivers are open at once.
int CDecoderDriver::Open() {
  Close();
  std::shared_ptr<InstallableDriver> opened = OpenInstallableDriver("reeldrv", "Drivers32");
  std::lock_guard lock(g_driver_mutex);
  g_driver = std::move(opened);
  return g_driver ? 1 : 0;
}

int CDecoderDriver::IsOpen() { return Handle() ? 1 : 0; }

// The driver is closed outside the lock so that a callback still sending during the close can take
// the lock and reach it. The handle is cleared only if no Open has replaced it in the meantime.
void CDecoderDriver::Close() {
  std::shared_ptr<InstallableDriver> closing = Handle();
  if (!closing) return;
  closing->Close();
  std::lock_guard lock(g_driver_mutex);
  if (g_driver == closing) g_driver.reset();
}

std::intptr_t CDecoderDriver::Send(std::uint8_t command, std::uint8_t stream_id, std::uint16_t code,
                                   std::intptr_t parameter) {
  std::shared_ptr<InstallableDriver> driver = Handle();
  if (!driver) return 0;
  return driver->SendMessage(kCardCommandMessage, CommandWord(command, stream_id, code), parameter);
}

// The context is fetched before the switch for every event; on create it is not used, and on free
// it is the pointer that gets deleted.
std::uint16_t DriverCallback(std::uint32_t event, std::uint32_t stream_id, std::intptr_t parameter) {
  const auto id = static_cast<std::uint8_t>(stream_id);
  auto* context =
      reinterpret_cast<DriverStreamContext*>(CDecoderDriver::Send(kCmdGetProperty, id, kPropContext, 0));
  switch (event & 0xFF) {
    case kEventCreate: {
      const auto* record = reinterpret_cast<const DriverOpenRecord*>(parameter);
      if (!record || !record->engine) return kCallbackFailed;
      std::unique_ptr<DriverStreamContext> made;
      try {
        // If either buffer cannot be allocated, the unique_ptrs free whatever was already made.
        made = std::make_unique<DriverStreamContext>();
        for (auto& buffer : made->buffers) buffer = std::make_unique<std::uint8_t[]>(kDriverBufferSize);
      } catch (const std::bad_alloc&) {
        return kCallbackFailed;  // what was made is freed on the way out
      }
      made->engine = static_cast<DriverEngine*>(record->engine);
      made->buffer_index = 0;
      made->buffer_bytes = 0;
      // From here the driver keeps the context; the stream's free event deletes it.
      CDecoderDriver::Send(kCmdSetProperty, id, kPropContext, reinterpret_cast<std::intptr_t>(made.release()));
      CDecoderDriver::Send(kCmdSetProperty, id, kPropPushBlock, 0x6000);
      return kCallbackDone;
    }
    case kEventFill: {
      // A file stream's context has no buffers: the card reads such a stream itself.
      if (!context || !context->engine || !context->buffers[context->buffer_index]) return kCallbackFailed;
      std::uint32_t read = 0;
      // Reads at most 32768 bytes into a 32770-byte buffer. On success the position advances by
      // the bytes read; on failure the buffer is marked empty and the position stays. In both
      // cases the engine is told the position.
      if (context->engine->DriverSongReader().GetZrdData(context->fed_position, kDriverFillSize,
                                                         context->buffers[context->buffer_index].get(), &read)) {
        context->fed_position += read;
        context->buffer_bytes = read;
      } else {
        context->buffer_bytes = 0;
      }
      context->engine->SetBytesFed(context->fed_position);
      return kCallbackDone;
    }
    case kEventHandOver: {
      if (!context || !context->buffers[context->buffer_index]) return kCallbackFailed;
      CDecoderDriver::Send(kCmdSetProperty, id, kPropBufferLength, context->buffer_bytes);
      CDecoderDriver::Send(kCmdSetProperty, id, kPropBufferAddress,
                           reinterpret_cast<std::intptr_t>(context->buffers[context->buffer_index].get()));
      // Flips 0 and 1: after buffer 0 is handed to the card, the next fill writes into buffer 1.
      context->buffer_index ^= 1;
      return kCallbackDone;
    }
    case kEventSeek:
      // The seek target becomes the next byte that the fill event reads from the song reader.
      if (context) context->fed_position = static_cast<std::uint32_t>(parameter);
      return kCallbackDone;
    case kEventFree:
      // The temporary deletes the context and both buffers; a null context deletes nothing.
      std::unique_ptr<DriverStreamContext>{context};  // with its buffers
      return kCallbackDone;
    case kEventNotify:
      // Posts the card-end pair that CMediaPlayer::IsCurrentNotice recognises.
      if (parameter == kNotifyEnd && context && context->engine)
        context->engine->PostGraphNotify(kCardEndWParam, kCardEndLParam);
      return kCallbackDone;
    default:
      return kCallbackDone;
  }
}
