// The hardware decoder's on-screen display (OSD): a pin of the decoder found through the card's
// pin finder, with a property interface (size, rectangle, show, hide) and a buffer interface
// (buffers the card reads the bitmaps from). The vendor's objects are known by method position;
// the pin's submit takes a 56-byte record and completes through an event object.
//
// Without the card's filters (or with the OSD left out of the simulated card) there is no pin
// finder. The simulated OSD keeps what it was shown; SimulatedCard reports it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "platform/card/card_filters.h"

namespace zr::card {

inline constexpr std::string_view kPinFinderClsid = "{5E91AF27-24D3-47AC-9C55-132F04C98281}";
inline constexpr std::string_view kPinFinderIid = "{27128970-797A-460E-92EE-B63F98D755BF}";
inline constexpr std::string_view kOsdPinCategoryName = "CATEGORY_PIN_OSD";
inline constexpr std::string_view kOsdPinCategoryGuid = "{4757FEB1-883D-41D4-990B-2E7E9018B73A}";
inline constexpr std::string_view kOsdPropertyIid = "{5D896824-4239-4DDB-AF13-C80936C246BD}";
inline constexpr std::string_view kOsdBufferIid = "{9CB7F9A8-0AE5-4A2C-99DB-9B4D58967B45}";
/// The name under which the OSD pin's own calls are recorded.
inline constexpr std::string_view kOsdPinName = "OSD pin";

/// Methods by position.
enum : int {
  kPinFinderFind = 2,     // (0, -2, category name, category GUID) -> pin
  kOsdPinFirst = 1,       // no arguments; called last when the pin is opened
  kOsdPinThird = 3,       // no arguments; called first at the clean-up (ends pending submits)
  kOsdPinFourth = 4,      // no arguments; called first when the pin is opened
  kOsdPinSubmit = 10,     // submit record, completion
  kOsdPropertySet = 4,    // args: code, value (or the address of four int32 for 822)
  kOsdPropertyGet = 5,    // args: code, <- value
  kOsdBufferGet = 3,      // args: length, <- buffer address, <- second value
  kOsdBufferRelease = 4,  // args: buffer address
};

/// OSD property codes.
enum : std::intptr_t { kOsdWidth = 809, kOsdHeight = 810, kOsdRectangle = 822, kOsdShow = 824, kOsdHide = 825 };

/// The submit record's size, and the offsets the card reads.
inline constexpr std::size_t kOsdSubmitSize = 56;
inline constexpr std::size_t kOsdSubmitExtent = 40;  // the bitmap's length
inline constexpr std::size_t kOsdSubmitData = 48;    // the buffer's address

/// The completion of a submit (the OVERLAPPED's manual-reset event).
class OsdCompletion {
 public:
  void Signal();
  /// True when signalled within `timeout`.
  bool Wait(std::chrono::milliseconds timeout);
  bool Signalled() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool signalled_ = false;
};

/// The decoder's OSD pin.
class CardOsdPin {
 public:
  virtual ~CardOsdPin() = default;
  /// Methods 1, 3 and 4 (no arguments).
  virtual std::int32_t Call(int method) = 0;
  /// Method 10: hands the record (and the buffer it names) to the card; the card signals `done`
  /// when it has read the buffer. The record must stay alive until then.
  virtual std::int32_t Submit(std::span<const std::uint8_t> record, std::shared_ptr<OsdCompletion> done) = 0;
  /// The property or the buffer interface; null for any other.
  virtual std::shared_ptr<PositionalInterface> QueryInterface(std::string_view iid) = 0;
};

/// The card's pin finder.
class CardPinFinder {
 public:
  virtual ~CardPinFinder() = default;
  /// Method 2: the pin of the category; kCallOk with `pin` set, else a failure.
  virtual std::int32_t FindPin(std::intptr_t first, std::intptr_t second, std::string_view categoryName,
                               std::string_view categoryGuid, std::shared_ptr<CardOsdPin>& pin) = 0;
};

/// Creates the pin finder; null when the card's filters (or their OSD) are not there.
std::shared_ptr<CardPinFinder> CreatePinFinder();

}  // namespace zr::card
