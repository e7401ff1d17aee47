/*
 * Simulates the decoder's on-screen display. CreatePinFinder yields a finder whose FindPin hands
 * out an OSD pin, and the pin exposes a property interface and a buffer interface, all working on
 * the card's shared OsdSimulation under its mutex. Buffers are zeroed byte vectors keyed by their
 * own data address. Each accepted submit starts a thread that waits for the configured delay or a
 * cancellation, copies the named buffer into lastBitmap and signals the caller's OsdCompletion.
 * Each call is recorded on the card with its result.
 */
#include "platform/card/card_osd.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "platform/card/card_installed.h"
#include "platform/card/card_osd_state.h"
#include "platform/card/card_state.h"
#include "platform/system/byte_order.h"

namespace zr::card {

// Once set, the flag is never cleared, so every later Wait returns true at once.
void OsdCompletion::Signal() {
  std::lock_guard lock(mutex_);
  signalled_ = true;
  changed_.notify_all();
}

bool OsdCompletion::Wait(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The predicate guards against spurious wake-ups; false means the timeout elapsed unsignalled.
  return changed_.wait_for(lock, timeout, [this] { return signalled_; });
}

bool OsdCompletion::Signalled() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

OsdSimulation::~OsdSimulation() {
  // Cancelling first wakes threads that wait with no timeout (completeMs below zero); joining them
  // before that would block forever.
  CancelPending();
  for (std::thread& thread : completions)
    if (thread.joinable()) thread.join();
}

void OsdSimulation::CancelPending() {
  std::lock_guard lock(mutex);
  // Each submit thread compares the epoch it captured with the current one, so bumping it ends
  // every waiting submit, while submits made afterwards capture the new value and are unaffected.
  ++cancelEpoch;
  changed.notify_all();
}

namespace {

bool SameId(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

class SimulatedOsdProperty final : public PositionalInterface {
 public:
  explicit SimulatedOsdProperty(std::shared_ptr<CardState> card) : card_(std::move(card)) {}
  std::int32_t Call(int method, std::span<std::intptr_t> args) override {
    InterfaceCall call{std::string(kOsdPropertyIid), method, std::vector<std::intptr_t>(args.begin(), args.end()), 0};
    call.result = Answer(method, args);
    const std::int32_t result = call.result;
    card_->RecordInterfaceCall(std::move(call));
    return result;
  }

 private:
  std::int32_t Answer(int method, std::span<std::intptr_t> args) {
    OsdSimulation& osd = *card_->osd;
    // Checked before the method is looked at, so a call with fewer than two arguments is invalid
    // even for an unknown method.
    if (args.size() < 2) return kCallInvalidArgument;
    std::lock_guard lock(osd.mutex);
    if (method == kOsdPropertyGet) {
      if (args[0] == kOsdWidth) args[1] = osd.width;
      else if (args[0] == kOsdHeight) args[1] = osd.height;
      else return kCallInvalidArgument;
      return kCallOk;
    }
    if (method != kOsdPropertySet) return kCallNotImplemented;
    switch (args[0]) {
      case kOsdShow: osd.shown = true; return kCallOk;
      case kOsdHide: osd.shown = false; return kCallOk;
      case kOsdRectangle: {
        // For the rectangle, args[1] is the address of four int32 values, copied in order into
        // rectangle.
        const auto* values = reinterpret_cast<const std::int32_t*>(args[1]);
        if (!values) return kCallInvalidArgument;
        std::copy_n(values, 4, osd.rectangle.begin());
        return kCallOk;
      }
      default: return kCallInvalidArgument;
    }
  }

  std::shared_ptr<CardState> card_;
};

class SimulatedOsdBuffers final : public PositionalInterface {
 public:
  explicit SimulatedOsdBuffers(std::shared_ptr<CardState> card) : card_(std::move(card)) {}
  std::int32_t Call(int method, std::span<std::intptr_t> args) override {
    InterfaceCall call{std::string(kOsdBufferIid), method, std::vector<std::intptr_t>(args.begin(), args.end()), 0};
    call.result = Answer(method, args);
    const std::int32_t result = call.result;
    call.args.assign(args.begin(), args.end());  // with the buffer handed out
    card_->RecordInterfaceCall(std::move(call));
    return result;
  }

 private:
  std::int32_t Answer(int method, std::span<std::intptr_t> args) {
    OsdSimulation& osd = *card_->osd;
    std::lock_guard lock(osd.mutex);
    if (method == kOsdBufferGet) {
      if (args.size() < 3 || args[0] <= 0) return kCallInvalidArgument;
      // The zero-filled vector's data address becomes both the map key and the handed-out address;
      // moving the vector into the map keeps the same heap block, so the address stays valid until
      // it is released.
      std::vector<std::uint8_t> buffer(static_cast<std::size_t>(args[0]), 0);
      const auto address = reinterpret_cast<std::uintptr_t>(buffer.data());
      osd.buffers.emplace(address, std::move(buffer));
      ++osd.buffersGiven;
      args[1] = static_cast<std::intptr_t>(address);
      args[2] = 0;
      return kCallOk;
    }
    if (method == kOsdBufferRelease) {
      if (args.empty()) return kCallInvalidArgument;
      const auto address = static_cast<std::uintptr_t>(args[0]);
      auto found = osd.buffers.find(address);
      // An address never handed out, or already given back, is rejected.
      if (found == osd.buffers.end()) return kCallInvalidArgument;
      ++osd.buffersBack;
      if (osd.reading[address] > 0) {
        // Given back while a submit still reads it: noted, and kept until the read is over.
        ++osd.badGiveBacks;
        osd.kept.emplace(address, std::move(found->second));
      }
      osd.buffers.erase(found);
      return kCallOk;
    }
    return kCallNotImplemented;
  }

  std::shared_ptr<CardState> card_;
};

class SimulatedOsdPin final : public CardOsdPin {
 public:
  explicit SimulatedOsdPin(std::shared_ptr<CardState> card)
      : card_(std::move(card)),
        property_(std::make_shared<SimulatedOsdProperty>(card_)),
        buffers_(std::make_shared<SimulatedOsdBuffers>(card_)) {}

  std::int32_t Call(int method) override {
    const std::int32_t result =
        method == kOsdPinFirst || method == kOsdPinThird || method == kOsdPinFourth ? kCallOk : kCallNotImplemented;
    // Method 3 completes all pending submits at once through the cancel epoch.
    if (method == kOsdPinThird) card_->osd->CancelPending();
    card_->RecordInterfaceCall({std::string(kOsdPinName), method, {}, result});
    return result;
  }

  std::int32_t Submit(std::span<const std::uint8_t> record, std::shared_ptr<OsdCompletion> done) override {
    InterfaceCall call{std::string(kOsdPinName), kOsdPinSubmit, {}, kCallOk};
    // Accepted only when the record is at least 56 bytes, a completion is given, and its first
    // three little-endian words are 56, 1 and 48.
    if (record.size() < kOsdSubmitSize || !done || system::LoadLe32(record.data()) != kOsdSubmitSize ||
        system::LoadLe32(record.data() + 4) != 1 || system::LoadLe32(record.data() + 8) != 48) {
      call.result = kCallInvalidArgument;
      card_->RecordInterfaceCall(std::move(call));
      return call.result;
    }
    const std::uint32_t length = system::LoadLe32(record.data() + kOsdSubmitExtent);
    std::uint64_t address = 0;
    // The buffer address is the eight bytes at offset 48 read little-endian: bytes 00 10 00 00 00
    // 00 00 00 give 0x1000.
    for (int i = 7; i >= 0; --i) address = (address << 8) | record[kOsdSubmitData + static_cast<std::size_t>(i)];
    call.args = {static_cast<std::intptr_t>(length), static_cast<std::intptr_t>(address)};
    card_->RecordInterfaceCall(std::move(call));

    OsdSimulation& osd = *card_->osd;
    std::lock_guard lock(osd.mutex);
    ++osd.submits;
    // Counted before the thread starts, so a release during the delay moves the buffer into kept
    // instead of freeing it.
    ++osd.reading[static_cast<std::uintptr_t>(address)];
    // Epoch and delay are taken under the mutex at submit time; changing completeMs later does not
    // affect submits already started.
    const std::uint64_t epoch = osd.cancelEpoch;
    const int delay = osd.completeMs;
    osd.completions.emplace_back([&osd, epoch, delay, length, address, done] {
      std::unique_lock wait(osd.mutex);
      const auto cancelled = [&] { return osd.cancelEpoch != epoch; };
      // With a delay the thread wakes after it or on cancellation, whichever comes first; with a
      // negative delay only cancellation ends the wait.
      if (delay >= 0)
        osd.changed.wait_for(wait, std::chrono::milliseconds(delay), cancelled);
      else
        osd.changed.wait(wait, cancelled);
      const auto key = static_cast<std::uintptr_t>(address);
      // A cancelled submit leaves lastBitmap as it was; otherwise it copies at most length bytes,
      // taken from kept when the buffer was given back meanwhile.
      if (!cancelled()) {
        const std::vector<std::uint8_t>* buffer = nullptr;
        if (auto found = osd.buffers.find(key); found != osd.buffers.end()) buffer = &found->second;
        if (auto found = osd.kept.find(key); found != osd.kept.end()) buffer = &found->second;
        if (buffer) osd.lastBitmap.assign(buffer->begin(), buffer->begin() + std::min<std::size_t>(length, buffer->size()));
      }
      // The last reader of an address removes its count and frees any buffer kept for it.
      if (--osd.reading[key] == 0) {
        osd.reading.erase(key);
        osd.kept.erase(key);
      }
      ++osd.completed;
      osd.changed.notify_all();
      // The OSD mutex is released before Signal takes the completion's own mutex.
      wait.unlock();
      done->Signal();
    });
    return kCallOk;
  }

  std::shared_ptr<PositionalInterface> QueryInterface(std::string_view iid) override {
    if (SameId(iid, kOsdPropertyIid)) return property_;
    if (SameId(iid, kOsdBufferIid)) return buffers_;
    return nullptr;
  }

 private:
  std::shared_ptr<CardState> card_;
  std::shared_ptr<PositionalInterface> property_, buffers_;
};

class SimulatedPinFinder final : public CardPinFinder {
 public:
  explicit SimulatedPinFinder(std::shared_ptr<CardState> card) : card_(std::move(card)) {}
  std::int32_t FindPin(std::intptr_t first, std::intptr_t second, std::string_view categoryName,
                       std::string_view categoryGuid, std::shared_ptr<CardOsdPin>& pin) override {
    // The category name must match exactly, the GUID in any case.
    const bool found = categoryName == kOsdPinCategoryName && SameId(categoryGuid, kOsdPinCategoryGuid);
    // A successful call makes a new pin each time; a failed one sets pin to null.
    pin = found ? std::make_shared<SimulatedOsdPin>(card_) : nullptr;
    const std::int32_t result = found ? kCallOk : kCallInvalidArgument;
    card_->RecordInterfaceCall({std::string(kPinFinderIid), kPinFinderFind, {first, second}, result});
    return result;
  }

 private:
  std::shared_ptr<CardState> card_;
};

}  // namespace

std::shared_ptr<CardPinFinder> CreatePinFinder() {
  std::shared_ptr<CardState> card = InstalledCard();
  if (!card || !card->options.filters || !card->osd) return nullptr;
  return std::make_shared<SimulatedPinFinder>(std::move(card));
}

}  // namespace zr::card
