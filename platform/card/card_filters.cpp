/*
 * Creates the decoder card's graph filters when a simulated card with filters is installed,
 * matching the requested class identifier case-insensitively against four known classes. Only the
 * hardware decoder class gets private interfaces: three SimulatedInterface objects, one per
 * interface identifier, all sharing the card's CardState. Each positional call is answered under
 * the card's mutex by reading or writing the card's decoder settings, and then recorded with its
 * arguments and result.
 */
#include "platform/card/card_filters.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <strings.h>

#include "platform/card/card_installed.h"
#include "platform/card/card_state.h"

namespace zr::card {
namespace {

// Lengths must match first, so a prefix never matches; the compare ignores case, so the lower-case
// and upper-case forms of one GUID are equal.
bool SameId(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

struct FilterClass {
  std::string_view name;
  std::string_view clsid;
  bool decoder;  // carries the private interfaces
};

constexpr std::array<FilterClass, 4> kFilterClasses = {{
    {kHardwareDecoderName, kHardwareDecoderClsid, true},
    {kSwapperName, kSwapperClsid, false},
    {kCardAudioDecoderName, kCardAudioDecoderClsid, false},
    {kCardStreamSplitterName, kCardStreamSplitterClsid, false},
}};

// One private interface of the simulated hardware decoder.
class SimulatedInterface final : public PositionalInterface {
 public:
  SimulatedInterface(std::shared_ptr<CardState> card, std::string_view iid) : card_(std::move(card)), iid_(iid) {}

  std::int32_t Call(int method, std::span<std::intptr_t> args) override {
    // The arguments are copied before Answer runs, so the recorded call holds the inputs, not the
    // values a get method writes back into args.
    InterfaceCall call{iid_, method, std::vector<std::intptr_t>(args.begin(), args.end()), kCallOk};
    const std::int32_t result = Answer(method, args);
    call.result = result;
    // Recorded after Answer has returned and released the card's mutex.
    card_->RecordInterfaceCall(std::move(call));
    return result;
  }

 private:
  std::int32_t Answer(int method, std::span<std::intptr_t> args) {
    std::lock_guard lock(card_->mutex);
    if (iid_ == kDecoderVolumeIid) {
      if (method != kVolumeGet && method != kVolumeSetA && method != kVolumeSetB && method != kVolumeSetC)
        return kCallNotImplemented;
      if (args.empty()) return kCallInvalidArgument;
      // Get writes the stored volume into args[0]; the three set methods store args[0] clamped to
      // 0..100, so 150 becomes 100 and -5 becomes 0.
      if (method == kVolumeGet)
        args[0] = card_->decoder_volume;
      else
        card_->decoder_volume = std::clamp<std::intptr_t>(args[0], 0, 100);
      return kCallOk;
    }
    if (iid_ == kDecoderDisplayIid) {
      if (method != kDisplaySetShape && method != kDisplaySetTvSystem) return kCallNotImplemented;
      if (args.empty()) return kCallInvalidArgument;
      (method == kDisplaySetShape ? card_->display_shape : card_->tv_system) = args[0];
      return kCallOk;
    }
    if (iid_ == kDecoderAudioChannelIid) {
      if (method != kChannelGet && method != kChannelSet) return kCallNotImplemented;
      if (args.empty()) return kCallInvalidArgument;
      if (method == kChannelGet) {
        args[0] = card_->decoder_channel;
        return kCallOk;
      }
      // Only channels 1 and 2 are accepted; channel 2 stores audio_stream 1, the zero-based stream
      // index, and bumps settings_version to mark the change.
      if (args[0] != 1 && args[0] != 2) return kCallInvalidArgument;
      card_->decoder_channel = args[0];
      card_->audio_stream = static_cast<int>(args[0] - 1);
      ++card_->settings_version;
      return kCallOk;
    }
    return kCallNotImplemented;
  }

  std::shared_ptr<CardState> card_;
  std::string iid_;
};

class SimulatedFilter final : public CardFilter {
 public:
  SimulatedFilter(std::shared_ptr<CardState> card, const FilterClass& kind) : kind_(kind) {
    if (!kind.decoder) return;
    for (std::string_view iid : {kDecoderVolumeIid, kDecoderDisplayIid, kDecoderAudioChannelIid})
      interfaces_.push_back(std::make_shared<SimulatedInterface>(card, iid));
  }
  std::string_view Name() const override { return kind_.name; }
  std::string_view ClassId() const override { return kind_.clsid; }
  std::shared_ptr<PositionalInterface> QueryInterface(std::string_view iid) override {
    static constexpr std::array<std::string_view, 3> kIids = {kDecoderVolumeIid, kDecoderDisplayIid,
                                                              kDecoderAudioChannelIid};
    // interfaces_ is filled in the same order as kIids and is empty for non-decoder filters, so
    // those answer null for every identifier.
    for (std::size_t i = 0; i < interfaces_.size(); ++i)
      if (SameId(iid, kIids[i])) return interfaces_[i];
    return nullptr;
  }

 private:
  // Refers to an element of the static kFilterClasses table, which outlives every filter.
  const FilterClass& kind_;
  std::vector<std::shared_ptr<PositionalInterface>> interfaces_;
};

}  // namespace

std::shared_ptr<CardFilter> CreateCardFilter(std::string_view clsid) {
  std::shared_ptr<CardState> card = InstalledCard();
  // No card, or a card set up without filters, means no filter of any class.
  if (!card || !card->options.filters) return nullptr;
  for (const FilterClass& kind : kFilterClasses)
    if (SameId(clsid, kind.clsid)) return std::make_shared<SimulatedFilter>(std::move(card), kind);
  return nullptr;
}

}  // namespace zr::card
