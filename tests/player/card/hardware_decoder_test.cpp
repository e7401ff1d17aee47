/*
 * Tests CHardwareDecoder's card probe against a simulated card, the filter merits the probe
 * rewrites in the registry, and the OSD picture path. Each test isolates the registry through
 * RegistryFolder and builds a SimulatedCard whose options decide which parts exist. It then drives
 * the decoder in the player's order: probe, demote the filters, open the OSD pin, then send, show,
 * hide and release. The simulated card records its interface calls and OSD buffer traffic, which
 * the tests read back to check argument values and the clean-up order.
 */
#include "player/card/hardware_decoder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/card/card_filters.h"
#include "platform/card/simulated_card.h"
#include "platform/system/registry.h"

namespace {

namespace fs = std::filesystem;
using zr::card::SimulatedCard;
using zr::card::SimulatedCardOptions;
using zr::system::RegistryRoot;

// The registry in a folder of this test's own.
class RegistryFolder {
 public:
  RegistryFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder name joins the process id and the test name, so parallel runs and successive
    // tests do not share a registry. Anything left there from an earlier run is removed before the
    // variable points at it.
    folder_ = fs::temp_directory_path() / ("zr_card_" + std::to_string(::getpid()) + "_" + info->name());
    fs::remove_all(folder_);
    ::setenv("XDG_CONFIG_HOME", folder_.c_str(), 1);
  }
  ~RegistryFolder() {
    ::unsetenv("XDG_CONFIG_HOME");
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }

 private:
  fs::path folder_;
};

// Packs the three settings the probe reads. In the table below, a non-zero force makes the probe
// fail whatever the card has.
zr::records::OtherSettings Settings(int force, int thirdGen, int tv) {
  zr::records::OtherSettings other;
  other.ForceSoftwareDecoding = force;
  other.ThirdGenCardCompat = thirdGen;
  other.CardTvSystem = tv;
  return other;
}

// Bytes 4 to 7 hold the merit, low byte first. These are the only bytes the merit writes below
// change.
std::vector<std::uint8_t> FilterData() { return {2, 0, 0, 0, 0x00, 0x00, 0x60, 0x00, 1, 0, 0, 0, 0xAA}; }

TEST(HardwareDecoder, ProbeOverTheCardsOptionsAndTheSettings) {
  // Each row gives which simulated parts exist, the three settings, and the expected probe result,
  // mode flags, display argument and pin result. "driver only" still reports hardware mode and a
  // found driver when third-generation compatibility is on, yet returns 0. "filters without OSD"
  // returns 1 with no driver and a pin result of 0. The tv setting maps to the display argument as
  // 0 to 1, 1 to 3 and 2 to 9.
  struct Case {
    const char* name;
    bool card, driver, filters, osd;
    int force, thirdGen, tv;
    int result, hardware, driverFound, filterFound;
    std::intptr_t tvValue;  // 0: no display call
    int pin;
  };
  const Case cases[] = {
      {"no card", false, false, false, false, 0, 1, 0, 0, 0, 0, 0, 0, 0},
      {"whole card, NTSC", true, true, true, true, 0, 1, 0, 1, 1, 1, 1, 1, 1},
      {"whole card, PAL", true, true, true, true, 0, 0, 1, 1, 1, 0, 1, 3, 1},
      {"whole card, PAL60", true, true, true, true, 0, 1, 2, 1, 1, 1, 1, 9, 1},
      {"software forced", true, true, true, true, 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {"driver only", true, true, false, false, 0, 1, 0, 0, 1, 1, 0, 0, 0},
      {"driver only, no third-generation compatibility", true, true, false, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {"filters without OSD", true, false, true, false, 0, 1, 1, 1, 1, 0, 1, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RegistryFolder registry;
    // Every row starts with the same FilterData under the four filter keys, so the merit check
    // below can tell a rewrite from an untouched value.
    for (std::string_view clsid : {zr::card::kHardwareDecoderClsid, zr::card::kSwapperClsid,
                                   std::string_view("{DFD5043E-B0C1-4406-BF29-3275573EAEEF}"),
                                   zr::card::kCardStreamSplitterClsid})
      ASSERT_TRUE(zr::system::WriteRegistryBinary(RegistryRoot::kClassesRoot, CHardwareDecoder::FilterInstanceKey(clsid),
                                                  "FilterData", FilterData()));
    SimulatedCardOptions options;
    options.driver = c.driver;
    options.filters = c.filters;
    options.osd = c.osd;
    options.output = zr::card::CardOutput::kNone;
    // card is declared before decoder, so the decoder is destroyed first while the simulated card
    // still exists. The "no card" row leaves the optional empty.
    std::optional<SimulatedCard> card;
    if (c.card) card.emplace(options);
    CHardwareDecoder decoder;
    const int result = decoder.ProbeHardwareDecoder(Settings(c.force, c.thirdGen, c.tv));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(decoder.HardwareMode(), c.hardware != 0);
    EXPECT_EQ(decoder.DriverFound(), c.driverFound != 0);
    EXPECT_EQ(decoder.FilterFound(), c.filterFound != 0);
    // What the main window does next when the filter was found.
    if (result) {
      decoder.DemoteDecoderFilters();
      EXPECT_EQ(decoder.OpenOsdPin(), c.pin);
    } else {
      EXPECT_EQ(decoder.OpenOsdPin(), 0);
    }
    std::intptr_t tv = 0;
    // If the display interface's SetTvSystem was called more than once, the last call's first
    // argument is the one compared.
    if (card)
      for (const auto& call : card->InterfaceCalls())
        if (call.iid == zr::card::kDecoderDisplayIid && call.method == zr::card::kDisplaySetTvSystem) tv = call.args.at(0);
    EXPECT_EQ(tv, c.tvValue);
    // After a successful probe and demote, three keys hold merit 0x1FFFFF and the swapper key
    // 0x200000, written low byte first: 0x200000 becomes 00 00 20 00 in bytes 4 to 7. A failed
    // probe leaves all four values as written.
    const std::uint32_t expectedMerit[] = {0x1FFFFF, 0x200000, 0x1FFFFF, 0x1FFFFF};
    int i = 0;
    for (std::string_view clsid : {zr::card::kHardwareDecoderClsid, zr::card::kSwapperClsid,
                                   std::string_view("{DFD5043E-B0C1-4406-BF29-3275573EAEEF}"),
                                   zr::card::kCardStreamSplitterClsid}) {
      const auto value =
          zr::system::ReadRegistryValue(RegistryRoot::kClassesRoot, CHardwareDecoder::FilterInstanceKey(clsid), "FilterData");
      ASSERT_TRUE(value);
      std::vector<std::uint8_t> expected = FilterData();
      if (result) {
        const std::uint32_t merit = expectedMerit[i];
        for (int b = 0; b < 4; ++b) expected[4 + b] = static_cast<std::uint8_t>(merit >> (8 * b));
      }
      EXPECT_EQ(value->bytes, expected) << clsid;
      ++i;
    }
    // ShowOsd returns what OpenOsdPin did, so 0 when no pin opened.
    EXPECT_EQ(decoder.ShowOsd(), c.pin);
  }
}

TEST(HardwareDecoder, MeritOnlyIntoBinaryFilterData) {
  RegistryFolder registry;
  // The clsid is uppercased and placed under a fixed category's Instance key.
  const std::string key = CHardwareDecoder::FilterInstanceKey("{aaaaaaaa-0000-0000-0000-000000000001}");
  EXPECT_EQ(key, "CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{AAAAAAAA-0000-0000-0000-000000000001}");
  // With no FilterData value at all the call returns 0.
  EXPECT_EQ(CHardwareDecoder::SetFilterMerit("{aaaaaaaa-0000-0000-0000-000000000001}", 5), 0);  // missing
  ASSERT_TRUE(zr::system::WriteRegistryString(RegistryRoot::kClassesRoot, key, "FilterData", "text"));
  // A string value is refused and left unchanged.
  EXPECT_EQ(CHardwareDecoder::SetFilterMerit("{aaaaaaaa-0000-0000-0000-000000000001}", 5), 0);
  EXPECT_EQ(zr::system::ReadRegistryString(RegistryRoot::kClassesRoot, key, "FilterData"), "text");
  ASSERT_TRUE(zr::system::WriteRegistryBinary(RegistryRoot::kClassesRoot, key, "FilterData", FilterData()));
  // Only a binary value is rewritten: 0x01020304 lands as 04 03 02 01 in bytes 4 to 7, and the
  // other bytes stay as they were.
  EXPECT_EQ(CHardwareDecoder::SetFilterMerit("{aaaaaaaa-0000-0000-0000-000000000001}", 0x01020304), 1);
  std::vector<std::uint8_t> expected = FilterData();
  expected[4] = 4, expected[5] = 3, expected[6] = 2, expected[7] = 1;
  EXPECT_EQ(zr::system::ReadRegistryValue(RegistryRoot::kClassesRoot, key, "FilterData")->bytes, expected);
}

struct OsdRig {
  // Brings a whole card up through a successful probe with tv setting 1 and an open pin. delayMs
  // is how long the simulated card takes to complete an OSD submit.
  explicit OsdRig(int delayMs = 5) {
    SimulatedCardOptions options;
    options.output = zr::card::CardOutput::kNone;
    options.osd_complete_ms = delayMs;
    card.emplace(options);
    EXPECT_EQ(decoder.ProbeHardwareDecoder(Settings(0, 1, 1)), 1);
    EXPECT_EQ(decoder.OpenOsdPin(), 1);
  }
  std::optional<SimulatedCard> card;
  CHardwareDecoder decoder;
};

// Builds a one-colour picture through CPicture's bitmap import.
CPicture Flat(int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  CPicture picture;
  picture.FromBitmap(image);
  return picture;
}

TEST(HardwareDecoder, PictureReachesTheOsdAndIsShown) {
  OsdRig rig;
  ASSERT_EQ(rig.decoder.SendPictureToOsd(Flat(640, 480, Qt::white)), 1);
  const auto osd = rig.card->Osd();
  EXPECT_TRUE(osd.shown);
  EXPECT_EQ(osd.rectangle, (std::array<std::int32_t, 4>{0, 0, 720, 576}));
  // The 640x480 picture is stretched to 720x576. The bitmap is an 8-byte header, then 256
  // four-byte palette entries, then one index byte per pixel: 720 × 576 = 414720.
  ASSERT_EQ(osd.lastBitmap.size(), 8u + 1024u + 414720u);
  const std::uint8_t header[8] = {0x3E, 0x06, 0x58, 0x08, 0x02, 0xD0, 0x02, 0x40};  // 415752; 720, 576 big-endian
  EXPECT_TRUE(std::equal(header, header + 8, osd.lastBitmap.begin()));
  EXPECT_EQ(rig.decoder.HideOsd(), 1);
  EXPECT_FALSE(rig.card->Osd().shown);
  // An empty picture is refused with 0.
  EXPECT_EQ(rig.decoder.SendPictureToOsd(CPicture()), 0);
}

TEST(HardwareDecoder, SubmitThatNeverCompletesKeepsItsBufferUntilTheCardIsDone) {
  OsdRig rig;
  // A 100 ms wait against a card that never completes makes the first submit give up and return 0
  // while the card still holds its buffer.
  rig.decoder.SetSubmitWait(std::chrono::milliseconds(100));
  rig.card->SetOsdDelay(-1);
  EXPECT_EQ(rig.decoder.SendPictureToOsd(Flat(32, 32, Qt::red)), 0);
  EXPECT_FALSE(rig.card->Osd().shown);
  rig.card->SetOsdDelay(5);
  rig.decoder.SetSubmitWait(std::chrono::milliseconds(30000));
  // With completion back at 5 ms and a long wait, the second submit succeeds. Neither buffer comes
  // back until ReleaseOsd.
  ASSERT_EQ(rig.decoder.SendPictureToOsd(Flat(32, 32, Qt::blue)), 1);
  auto osd = rig.card->Osd();
  EXPECT_EQ(osd.submits, 2u);
  EXPECT_EQ(osd.buffersGiven, 2u);
  EXPECT_EQ(osd.buffersBack, 0u);  // the first is still being read
  // Clearing the records before the release leaves only the clean-up calls in the list checked
  // below.
  rig.card->ClearRecords();
  rig.decoder.ReleaseOsd();
  osd = rig.card->Osd();
  EXPECT_EQ(osd.buffersBack, 2u);
  EXPECT_EQ(osd.badGiveBacks, 0u);
  // The clean-up order: the pin's third method, then the buffers back.
  const auto calls = rig.card->InterfaceCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].iid, zr::card::kOsdPinName);
  EXPECT_EQ(calls[0].method, zr::card::kOsdPinThird);
  EXPECT_EQ(calls[1].iid, zr::card::kOsdBufferIid);
  EXPECT_EQ(calls[1].method, zr::card::kOsdBufferRelease);
  // After the release the decoder reports the pin closed.
  EXPECT_FALSE(rig.decoder.PinOpen());
}

}  // namespace
