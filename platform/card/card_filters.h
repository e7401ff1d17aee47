// The decoder card's graph filters and their private interfaces. The vendor's interfaces are known
// only by method position (1 = the first method after the three IUnknown ones), so they are offered
// here as one call by index with the arguments as machine words; out-values are written back into
// the arguments.
//
// Without a card (the normal case on Linux) no filter can be created. With a simulated card the
// filters exist, record every call and answer the volume, display and audio-channel calls. They
// carry no media element of their own: a graph keeps them by name and decodes with its own parts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace zr::card {

/// Filter names and class identifiers.
inline constexpr std::string_view kHardwareDecoderName = "Sigma Designs MPEG-2 hardware decoder";
inline constexpr std::string_view kHardwareDecoderClsid = "{4E3ABD41-458E-11D1-917E-00001B4F006F}";
inline constexpr std::string_view kSwapperName = "XCard Swapper";
inline constexpr std::string_view kSwapperClsid = "{1236F6AF-1A72-4A62-9B2B-C5F7B62C6B1C}";
inline constexpr std::string_view kCardAudioDecoderName = "MPEG/AC3/DTS/LPCM Audio Decoder";
inline constexpr std::string_view kCardAudioDecoderClsid = "{3D446B6F-71DE-4437-BE15-8CE47174340F}";
inline constexpr std::string_view kCardStreamSplitterName = "Sigma Designs MPEG Stream Splitter";
inline constexpr std::string_view kCardStreamSplitterClsid = "{BD6FD780-B1DC-11D1-8BE4-00A0768008A8}";

/// Private interfaces of the hardware decoder.
inline constexpr std::string_view kDecoderVolumeIid = "{FFECE3A0-09A8-11D4-9FEA-0090272CFCC9}";
inline constexpr std::string_view kDecoderDisplayIid = "{7425EEB6-FE67-4984-875D-2B3D939F8773}";
inline constexpr std::string_view kDecoderAudioChannelIid = "{AEB23DA0-54BB-11D2-BD98-0080ADB67301}";

/// Methods by position.
enum : int {
  kVolumeGet = 15,         // args[0] <- volume 0..100
  kVolumeSetA = 16,        // args[0] = level; the engine calls 16, 13, 14 with the same level
  kVolumeSetB = 13,
  kVolumeSetC = 14,
  kDisplaySetTvSystem = 2, // args[0] = 1 NTSC, 3 PAL, 9 PAL60
  kDisplaySetShape = 11,   // args[0] = screen height/width in ten-thousandths (5625, 7500)
  kChannelGet = 3,         // args[0] <- channel 1 or 2
  kChannelSet = 4,         // args[0] = channel 1 or 2
};

/// COM-style results of the positional calls.
inline constexpr std::int32_t kCallOk = 0;
inline constexpr std::int32_t kCallNotImplemented = static_cast<std::int32_t>(0x80004001u);
inline constexpr std::int32_t kCallInvalidArgument = static_cast<std::int32_t>(0x80070057u);

/// A private interface called by method position.
class PositionalInterface {
 public:
  virtual ~PositionalInterface() = default;
  /// Calls method `method` with `args`; out-values are written into `args`. kCallOk on success.
  virtual std::int32_t Call(int method, std::span<std::intptr_t> args) = 0;
};

/// One of the card's filters.
class CardFilter {
 public:
  virtual ~CardFilter() = default;
  virtual std::string_view Name() const = 0;
  virtual std::string_view ClassId() const = 0;
  /// The private interface `iid` ("{...}", any case), or null when the filter has none.
  virtual std::shared_ptr<PositionalInterface> QueryInterface(std::string_view iid) = 0;
};

/// Creates the card's filter of class `clsid`; null when the card's software is not installed
/// or the class is not one of the card's.
std::shared_ptr<CardFilter> CreateCardFilter(std::string_view clsid);

}  // namespace zr::card
