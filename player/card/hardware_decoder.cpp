/*
 * Probes the decoder card, rewrites the merits of its filters in the registry and drives the
 * card's on-screen display through its OSD pin. ProbeHardwareDecoder sets the mode flags that the
 * OSD methods check, and OpenOsdPin must succeed before any picture can be sent. SendPictureToOsd
 * holds one card buffer at a time; a buffer whose submit the card has not yet finished moves to
 * late_ and goes back once its completion is signalled. ReleaseOsd, also run by the destructor,
 * waits on every outstanding submit before giving its buffer back and dropping the interfaces.
 */
#include "player/card/hardware_decoder.h"

#include <cctype>

#include "platform/card/card_filters.h"
#include "platform/system/byte_order.h"
#include "platform/system/registry.h"
#include "player/card/osd_bitmap.h"
#include "shared/engine/decoder_driver.h"

namespace {

// A FilterData value longer than this many bytes is left unchanged by SetFilterMerit.
constexpr std::size_t kFilterDataLimit = 16800;
constexpr std::string_view kFilterCategory = "{083863F1-70DE-11d0-BD40-00A0C911CE86}";
constexpr std::string_view kExtraDecoderClsid = "{DFD5043E-B0C1-4406-BF29-3275573EAEEF}";

}  // namespace

CHardwareDecoder::~CHardwareDecoder() { ReleaseOsd(); }

// With ForceSoftwareDecoding set it returns at once, leaving the found flags as an earlier call
// left them. The driver check alone never makes the result 1: when the driver opens but no filter
// can be made, hardware_ stays 1 and the call still returns 0.
int CHardwareDecoder::ProbeHardwareDecoder(const zr::records::OtherSettings& other) {
  hardware_ = 0;
  if (other.ForceSoftwareDecoding) return 0;
  driverFound_ = 0;
  filterFound_ = 0;
  if (other.ThirdGenCardCompat && CDecoderDriver::Open()) {
    CDecoderDriver::Close();
    hardware_ = 1;
    driverFound_ = 1;
  }
  std::shared_ptr<zr::card::CardFilter> filter = zr::card::CreateCardFilter(zr::card::kHardwareDecoderClsid);
  if (!filter) return 0;
  if (auto display = filter->QueryInterface(zr::card::kDecoderDisplayIid)) {
    // Maps the setting to the value the card takes: CardTvSystem 1 gives 3, 2 gives 9, anything
    // else gives 1.
    std::intptr_t tv = other.CardTvSystem == 1 ? 3 : other.CardTvSystem == 2 ? 9 : 1;
    display->Call(zr::card::kDisplaySetTvSystem, std::span<std::intptr_t>(&tv, 1));
  }
  hardware_ = 1;
  filterFound_ = 1;
  return 1;
}

void CHardwareDecoder::DemoteDecoderFilters() {
  // The swapper gets 0x200000, one more than the other three filters.
  SetFilterMerit(zr::card::kHardwareDecoderClsid, 0x1FFFFF);
  SetFilterMerit(zr::card::kSwapperClsid, 0x200000);
  SetFilterMerit(kExtraDecoderClsid, 0x1FFFFF);
  SetFilterMerit(zr::card::kCardStreamSplitterClsid, 0x1FFFFF);
}

std::string CHardwareDecoder::FilterInstanceKey(std::string_view clsid) {
  std::string upper(clsid);
  // Upper-cased so that the same clsid in any letter case gives the same key.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "CLSID\\" + std::string(kFilterCategory) + "\\Instance\\" + upper;
}

int CHardwareDecoder::SetFilterMerit(std::string_view clsid, std::uint32_t merit) {
  using zr::system::RegistryRoot;
  const std::string key = FilterInstanceKey(clsid);
  std::optional<zr::system::RegistryValue> value =
      zr::system::ReadRegistryValue(RegistryRoot::kClassesRoot, key, "FilterData");
  // Only a binary value that fits the read buffer, and holds the merit word, is rewritten.
  if (!value || value->type != zr::system::RegistryType::kBinary || value->bytes.size() > kFilterDataLimit ||
      value->bytes.size() < 8)
    return 0;
  // The merit is stored little-endian in bytes 4 to 7; every other byte of the value is written
  // back as read. The size check above keeps this write inside the value.
  zr::system::StoreLe32(value->bytes.data() + 4, merit);
  return zr::system::WriteRegistryBinary(RegistryRoot::kClassesRoot, key, "FilterData", value->bytes) ? 1 : 0;
}

int CHardwareDecoder::OpenOsdPin() {
  if (!hardware_) return 0;
  std::shared_ptr<zr::card::CardPinFinder> finder = zr::card::CreatePinFinder();
  if (!finder) return 0;
  std::shared_ptr<zr::card::CardOsdPin> pin;
  const std::int32_t found =
      finder->FindPin(0, -2, zr::card::kOsdPinCategoryName, zr::card::kOsdPinCategoryGuid, pin);
  // Only the pin is kept; the finder is dropped as soon as the search returns.
  finder.reset();
  if (found != zr::card::kCallOk || !pin) return 0;
  // The fourth pin method runs before the interfaces are queried, the first only once both exist.
  // When either is missing nothing is stored, so PinOpen stays false.
  pin->Call(zr::card::kOsdPinFourth);
  std::shared_ptr<zr::card::PositionalInterface> property = pin->QueryInterface(zr::card::kOsdPropertyIid);
  std::shared_ptr<zr::card::PositionalInterface> buffers = pin->QueryInterface(zr::card::kOsdBufferIid);
  if (!property || !buffers) return 0;
  pin->Call(zr::card::kOsdPinFirst);
  pin_ = std::move(pin);
  property_ = std::move(property);
  buffers_ = std::move(buffers);
  return 1;
}

int CHardwareDecoder::WriteProperty(std::intptr_t code, std::intptr_t value) {
  std::array<std::intptr_t, 2> args{code, value};
  // Both property helpers expect property_ to be set; their callers check it. ReadProperty gives 0
  // on a failed call, so the bitmap is then built for a zero size.
  return property_->Call(zr::card::kOsdPropertySet, args) == zr::card::kCallOk ? 1 : 0;
}

std::intptr_t CHardwareDecoder::ReadProperty(std::intptr_t code) {
  std::array<std::intptr_t, 2> args{code, 0};
  return property_->Call(zr::card::kOsdPropertyGet, args) == zr::card::kCallOk ? args[1] : 0;
}

int CHardwareDecoder::ShowOsd() { return hardware_ && property_ ? WriteProperty(zr::card::kOsdShow, 1) : 0; }

int CHardwareDecoder::HideOsd() { return hardware_ && property_ ? WriteProperty(zr::card::kOsdHide, 1) : 0; }

void CHardwareDecoder::GiveBack(std::intptr_t buffer) {
  std::array<std::intptr_t, 1> args{buffer};
  buffers_->Call(zr::card::kOsdBufferRelease, args);
}

void CHardwareDecoder::GiveBackFinished() {
  // Each late submit whose completion is signalled gives its buffer back and leaves the list; the
  // rest wait for a later call.
  std::erase_if(late_, [this](const std::unique_ptr<Submit>& submit) {
    if (!submit->done->Signalled()) return false;
    GiveBack(submit->buffer);
    return true;
  });
}

int CHardwareDecoder::SendPictureToOsd(const CPicture& picture) {
  if (!hardware_ || !picture.IsLoaded() || !pin_ || !property_ || !buffers_) return 0;
  if (buffer_) {
    // A buffer the card may still read goes back only once it has finished with it.
    if (current_ && !current_->done->Signalled())
      late_.push_back(std::move(current_));
    else
      GiveBack(buffer_);
    buffer_ = 0;
    current_.reset();
  }
  GiveBackFinished();
  // The OSD size is read again for every picture.
  const int width = static_cast<int>(ReadProperty(zr::card::kOsdWidth));
  const int height = static_cast<int>(ReadProperty(zr::card::kOsdHeight));
  COsdBitmap bitmap;
  if (!bitmap.Build(picture, width, height)) return 0;
  std::array<std::intptr_t, 3> request{static_cast<std::intptr_t>(bitmap.GetLength()), 0, 0};
  if (buffers_->Call(zr::card::kOsdBufferGet, request) != zr::card::kCallOk || request[1] == 0) return 0;
  buffer_ = request[1];
  std::size_t length = bitmap.GetLength();
  int shownWidth = 0, shownHeight = 0;
  // When the copy fails, buffer_ stays held with no submit, so the next call gives it back
  // directly.
  if (!bitmap.CopyTo(reinterpret_cast<std::uint8_t*>(buffer_), length, shownWidth, shownHeight)) return 0;

  current_ = std::make_unique<Submit>();
  current_->buffer = buffer_;
  current_->done = std::make_shared<zr::card::OsdCompletion>();
  std::uint8_t* record = current_->record.data();
  // Submit record: its size at offset 0, 1 at 4, 48 at 8, the bitmap length at the extent offset,
  // and the buffer address as eight little-endian bytes at the data offset.
  zr::system::StoreLe32(record + 0, zr::card::kOsdSubmitSize);
  zr::system::StoreLe32(record + 4, 1);
  zr::system::StoreLe32(record + 8, 48);
  zr::system::StoreLe32(record + zr::card::kOsdSubmitExtent, static_cast<std::uint32_t>(length));
  const auto address = static_cast<std::uint64_t>(buffer_);
  for (int i = 0; i < 8; ++i) record[zr::card::kOsdSubmitData + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(address >> (8 * i));
  pin_->Submit(current_->record, current_->done);
  // On a timeout current_ stays held; the next picture moves it to late_ if it is still
  // unsignalled.
  if (!current_->done->Wait(wait_)) return 0;
  std::array<std::int32_t, 4> rectangle{0, 0, shownWidth, shownHeight};
  WriteProperty(zr::card::kOsdRectangle, reinterpret_cast<std::intptr_t>(rectangle.data()));
  ShowOsd();
  return 1;
}

void CHardwareDecoder::ReleaseOsd() {
  if (!pin_) return;
  // The pin's third method first; the card then finishes what it still reads.
  pin_->Call(zr::card::kOsdPinThird);
  // Each wait lasts at most wait_, and the buffer goes back whether or not the completion came.
  if (current_) current_->done->Wait(wait_);
  if (buffer_) GiveBack(buffer_);
  buffer_ = 0;
  current_.reset();
  for (const std::unique_ptr<Submit>& submit : late_) {
    submit->done->Wait(wait_);
    GiveBack(submit->buffer);
  }
  late_.clear();
  property_.reset();
  buffers_.reset();
  pin_.reset();
}
