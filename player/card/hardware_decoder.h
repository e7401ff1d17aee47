// The decoder card as the main window uses it: the start-up probe (and the TV system it sets),
// the merits of the card's filters, and the card's on-screen display (OSD), where the backdrop
// pictures go in hardware-decoder mode.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/card/card_osd.h"
#include "player/playback/picture.h"
#include "shared/records/settings_records.h"

class CHardwareDecoder {
 public:
  CHardwareDecoder() = default;
  ~CHardwareDecoder();
  CHardwareDecoder(const CHardwareDecoder&) = delete;
  CHardwareDecoder& operator=(const CHardwareDecoder&) = delete;

  /// Finds the card's driver or its decoder filter; 1 when the filter was found. Sets the flags.
  int ProbeHardwareDecoder(const zr::records::OtherSettings& other);
  /// Lowers the merit of the card's four filters, so that graph building never picks them.
  void DemoteDecoderFilters();
  /// Puts `merit` into bytes 4 to 7 of the filter's registered "FilterData"; 1 when written.
  static int SetFilterMerit(std::string_view clsid, std::uint32_t merit);
  /// Finds the OSD pin and its two interfaces (hardware-decoder mode only); 1 when all were found.
  int OpenOsdPin();
  /// Shows or hides the OSD; the property write's result, 0 without the pin.
  int ShowOsd();
  int HideOsd();
  /// Sends the picture to the OSD at the OSD's size and shows it; 1 when the OSD confirmed it.
  int SendPictureToOsd(const CPicture& picture);
  /// The main window's clean-up: ends the pin's work, gives the buffers back, releases the pin.
  void ReleaseOsd();

  bool HardwareMode() const { return hardware_ != 0; }
  bool FilterFound() const { return filterFound_ != 0; }
  bool DriverFound() const { return driverFound_ != 0; }
  bool PinOpen() const { return pin_ != nullptr; }
  /// How long a submit may take before it counts as failed (10 s; tests make it short).
  void SetSubmitWait(std::chrono::milliseconds wait) { wait_ = wait; }

  /// The registry key of a filter's registration under the DirectShow filter category.
  static std::string FilterInstanceKey(std::string_view clsid);

 private:
  // A submit the card may still be reading: its record, event and buffer stay alive until then.
  struct Submit {
    std::array<std::uint8_t, zr::card::kOsdSubmitSize> record{};
    std::shared_ptr<zr::card::OsdCompletion> done;
    std::intptr_t buffer = 0;
  };
  int WriteProperty(std::intptr_t code, std::intptr_t value);
  std::intptr_t ReadProperty(std::intptr_t code);
  void GiveBack(std::intptr_t buffer);
  void GiveBackFinished();

  int hardware_ = 0, filterFound_ = 0, driverFound_ = 0;
  std::shared_ptr<zr::card::CardOsdPin> pin_;
  std::shared_ptr<zr::card::PositionalInterface> property_, buffers_;
  std::intptr_t buffer_ = 0;            // the held OSD buffer
  std::unique_ptr<Submit> current_;     // the held buffer's submit
  std::vector<std::unique_ptr<Submit>> late_;  // earlier submits that timed out, still being read
  std::chrono::milliseconds wait_{10000};
};
