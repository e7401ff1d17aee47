// The main window with the simulated decoder card: hardware-decoder mode, the backdrops on the
// card's on-screen display, and the display's clean-up at the end.
#include <gtest/gtest.h>

#include <QImage>

#include "app/player_fakes.h"
#include "platform/card/card_osd.h"
#include "platform/card/simulated_card.h"
#include "player/app/zr_player_dlg.h"
#include "platform/system/message_box.h"
#include "player/card/osd_bitmap.h"

using namespace zr::player::testing;

namespace {

// The OSD bitmap as the card holds it, turned back into a picture (palette YCbCr to RGB).
QImage DecodeOsd(const std::vector<std::uint8_t>& bitmap) {
  if (bitmap.size() < 8 + 1024) return {};
  const int width = bitmap[4] << 8 | bitmap[5], height = bitmap[6] << 8 | bitmap[7];
  if (bitmap.size() != 8 + 1024 + static_cast<std::size_t>(width) * height) return {};
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const std::size_t entry = 8 + 4 * std::size_t{bitmap[8 + 1024 + static_cast<std::size_t>(y) * width + x]};
      const double Y = bitmap[entry + 1] - 16.0, cb = bitmap[entry + 2] - 128.0, cr = bitmap[entry + 3] - 128.0;
      image.setPixel(x, y, qRgb(std::clamp(static_cast<int>(1.164 * Y + 1.596 * cr), 0, 255),
                                std::clamp(static_cast<int>(1.164 * Y - 0.392 * cb - 0.813 * cr), 0, 255),
                                std::clamp(static_cast<int>(1.164 * Y + 2.017 * cb), 0, 255)));
    }
  return image;
}

zr::records::SongRecord Song(std::u16string id) {
  zr::records::SongRecord record;
  record.SongID = std::move(id);
  return record;
}

TEST(PlayerCard, BackdropsReachTheOsdWhichFollowsTheVideo) {
  TestVenue venue("card");
  ASSERT_TRUE(venue.Made());
  venue.Touch("ZRBack.zrv");
  venue.Touch("Song/100001.zrd");
  // The one backdrop: red on the left, blue on the right.
  QImage picture(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) picture.setPixel(x, y, x < 320 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  ASSERT_TRUE(picture.save(QString::fromStdString((venue.Path() / "Back" / "one.png").string())));

  ::setenv("XDG_CONFIG_HOME", (venue.Path() / "config").c_str(), 1);  // the registry the merits go to
  zr::card::SimulatedCardOptions options;
  options.output = zr::card::CardOutput::kNone;
  zr::card::SimulatedCard card(options);
  zr::system::RecordingMessageBoxes boxes;  // the big menu's screen advice
  PlayerRig rig(venue.Folder());
  rig.engine.videoWidth = 720;  // the background music has video
  rig.engine.videoHeight = 576;
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  EXPECT_TRUE(rig.dialog->BigMenu());
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "engine.SetDecoderOptions 1111"), rig.log.end());

  // The backdrop went to the OSD at its size; the video of the music then hid it.
  zr::card::OsdSnapshot osd = card.Osd();
  EXPECT_EQ(osd.completed, 1u);
  EXPECT_FALSE(osd.shown);
  EXPECT_EQ(osd.rectangle, (std::array<std::int32_t, 4>{0, 0, 720, 576}));
  const QImage shown = DecodeOsd(osd.lastBitmap);
  ASSERT_EQ(shown.size(), QSize(720, 576));
  shown.save(QString::fromStdString(std::string(ZR_TEST_BINARY_DIR) + "/osd_backdrop.png"));
  const auto near = [](QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 && std::abs(qBlue(a) - qBlue(b)) < 24;
  };
  EXPECT_TRUE(near(shown.pixel(100, 300), qRgb(255, 0, 0)));
  EXPECT_TRUE(near(shown.pixel(620, 300), qRgb(0, 0, 255)));

  // An audio-only song shows the OSD, a video song hides it.
  rig.select->queue.push_back(Song(u"100001"));
  rig.engine.videoWidth = 0;
  ASSERT_EQ(rig.dialog->PlayNext(), 1);
  EXPECT_TRUE(card.Osd().shown);
  rig.engine.events = {1};
  rig.dialog->OnGraphNotify(0, rig.engine.tag);
  rig.select->queue.push_back(Song(u"100001"));
  rig.engine.videoWidth = 720;
  ASSERT_EQ(rig.dialog->PlayNext(), 1);
  EXPECT_FALSE(card.Osd().shown);

  // A picture the card never confirms gives up after the wait; the next one gets through.
  rig.dialog->DecoderCard().SetSubmitWait(std::chrono::milliseconds(100));
  card.SetOsdDelay(-1);
  rig.dialog->ShowRandomBackground();
  EXPECT_EQ(card.Osd().completed, 1u);
  card.SetOsdDelay(5);
  rig.dialog->DecoderCard().SetSubmitWait(std::chrono::milliseconds(30000));
  rig.dialog->ShowRandomBackground();
  osd = card.Osd();
  EXPECT_EQ(osd.submits, 3u);
  EXPECT_EQ(osd.completed, 2u);
  EXPECT_TRUE(osd.shown);

  // At the end: the engine first, then the pin's third method and the buffers back.
  rig.log.clear();
  card.ClearRecords();
  rig.dialog->OnDestroy();
  EXPECT_EQ(rig.log.front(), "engine.Close");
  const auto calls = card.InterfaceCalls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(calls[0].iid, zr::card::kOsdPinName);
  EXPECT_EQ(calls[0].method, zr::card::kOsdPinThird);
  for (std::size_t i = 1; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].iid, zr::card::kOsdBufferIid);
    EXPECT_EQ(calls[i].method, zr::card::kOsdBufferRelease);
  }
  osd = card.Osd();
  EXPECT_EQ(osd.buffersBack, osd.buffersGiven);
  EXPECT_EQ(osd.badGiveBacks, 0u);
  ::unsetenv("XDG_CONFIG_HOME");
}

TEST(PlayerCard, SoftwareDecodingForcedKeepsTheCardOut) {
  TestVenue venue("card_forced");
  ASSERT_TRUE(venue.Made());
  venue.Touch("ZRBack.zrv");
  zr::records::OtherSettings other;
  other.ForceSoftwareDecoding = 1;
  ASSERT_TRUE(zr::records::SaveOtherSettings(venue.Database(), other));
  venue.CloseDatabase();
  zr::card::SimulatedCardOptions options;
  options.output = zr::card::CardOutput::kNone;
  zr::card::SimulatedCard card(options);
  PlayerRig rig(venue.Folder());
  ASSERT_TRUE(rig.dialog->OnInitDialog());
  EXPECT_FALSE(rig.dialog->BigMenu());
  EXPECT_NE(std::find(rig.log.begin(), rig.log.end(), "engine.SetDecoderOptions 0001"), rig.log.end());
  EXPECT_EQ(card.Osd().submits, 0u);
  EXPECT_TRUE(card.InterfaceCalls().empty());
}

}  // namespace
