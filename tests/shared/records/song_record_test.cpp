/*
 * Tests SongRecord's fixed-size byte form. Texts sit as UTF-16LE units at fixed offsets with zero
 * fill, and the integers follow as 32-bit little-endian values. FromBytes reverses ToBytes, and
 * the tests also cover how over-long texts are cut and how unterminated buffers and short input
 * are read.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/system/byte_order.h"
#include "shared/records/song_record.h"

using zr::records::SongRecord;

namespace {

// Decodes the given number of UTF-16 units from an offset, two little-endian bytes each, without
// stopping at zeros, so the fill stays visible.
std::u16string TextAt(const std::array<std::uint8_t, SongRecord::kSize>& bytes, std::size_t offset,
                      std::size_t units) {
  std::u16string text;
  for (std::size_t i = 0; i < units; ++i) {
    text.push_back(static_cast<char16_t>(zr::system::LoadLe16(&bytes[offset + 2 * i])));
  }
  return text;
}

TEST(SongRecordTest, FieldsSitAtTheirOffsetsZeroFilled) {
  SongRecord record;
  record.SongID = u"012345";
  record.Name = u"月亮代表我的心";
  record.Singer = u"邓丽君";
  record.FileName = u"D:\\Songs\\012345.zrv";
  record.WavCount = 2;
  record.WavType = -1;
  record.WavSpeed = 120;
  record.WavValue = 0x01020304;
  const auto bytes = record.ToBytes();

  // Offsets traced: SongID has 16 units at 0, Name 32 at 32, Singer 32 at 96, and FileName 128 at
  // 160, ending at 416. WavCount, WavType, WavSpeed and WavValue then take four bytes each at 416,
  // 420, 424 and 428.
  EXPECT_EQ(TextAt(bytes, 0, 16), std::u16string(u"012345") + std::u16string(10, u'\0'));
  EXPECT_EQ(TextAt(bytes, 32, 32), std::u16string(u"月亮代表我的心") + std::u16string(25, u'\0'));
  EXPECT_EQ(TextAt(bytes, 96, 32), std::u16string(u"邓丽君") + std::u16string(29, u'\0'));
  EXPECT_EQ(TextAt(bytes, 160, 128),
            std::u16string(u"D:\\Songs\\012345.zrv") + std::u16string(109, u'\0'));
  EXPECT_EQ(zr::system::LoadLe32(&bytes[416]), 2u);
  // WavType −1 is stored as its two's-complement pattern.
  EXPECT_EQ(zr::system::LoadLe32(&bytes[420]), 0xFFFFFFFFu);
  EXPECT_EQ(zr::system::LoadLe32(&bytes[424]), 120u);
  // The first and last bytes of 0x01020304 show little-endian order: 0x04 at 428 and 0x01 at 431.
  EXPECT_EQ(bytes[428], 0x04);
  EXPECT_EQ(bytes[431], 0x01);
  EXPECT_EQ(SongRecord::FromBytes(bytes), record);
}

TEST(SongRecordTest, LongTextsAreCutToTheirBuffersInTheFileForm) {
  struct Case {
    const char* what;
    std::u16string SongRecord::*field;
    std::size_t units;
  };
  const Case cases[] = {
      {"SongID", &SongRecord::SongID, SongRecord::kSongIdUnits},
      {"Name", &SongRecord::Name, SongRecord::kNameUnits},
      {"Singer", &SongRecord::Singer, SongRecord::kSingerUnits},
      {"FileName", &SongRecord::FileName, SongRecord::kFileNameUnits},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongRecord record;
    // A 300-unit text comes back as units−1 units (15 for the 16-unit SongID), leaving the last
    // slot for a terminator.
    record.*c.field = std::u16string(300, u'x');
    const SongRecord back = SongRecord::FromBytes(record.ToBytes());
    EXPECT_EQ(back.*c.field, std::u16string(c.units - 1, u'x'));
    // In memory the text stays whole.
    EXPECT_EQ((record.*c.field).size(), 300u);

    // A surrogate pair that would straddle the cut is left out whole.
    record.*c.field = std::u16string(c.units - 2, u'a') + u"\U0001F3B5";
    // The 'a's fill indexes up to units−3, so the emoji's high surrogate would take units−2 and
    // its low surrogate units−1, the terminator slot. Both halves are dropped rather than leaving
    // a lone high surrogate.
    EXPECT_EQ(SongRecord::FromBytes(record.ToBytes()).*c.field, std::u16string(c.units - 2, u'a'));
  }
}

TEST(SongRecordTest, ReadingStopsAtTheBufferWhenNoTerminatorIsStored) {
  std::array<std::uint8_t, SongRecord::kSize> bytes;
  // With no zero unit anywhere, each text is read to its full buffer length, not units−1.
  std::fill(bytes.begin(), bytes.end(), 0x41);  // 'A' 0x4141 everywhere, no terminator
  const SongRecord record = SongRecord::FromBytes(bytes);
  EXPECT_EQ(record.SongID, std::u16string(16, u'\x4141'));
  EXPECT_EQ(record.Name.size(), 32u);
  EXPECT_EQ(record.Singer.size(), 32u);
  EXPECT_EQ(record.FileName.size(), 128u);
  EXPECT_EQ(record.WavValue, 0x41414141);
  // 431 bytes is one short of WavValue's end, and FromBytes throws instead of reading past the
  // span.
  EXPECT_THROW(SongRecord::FromBytes(std::span(bytes).first(431)), std::out_of_range);
}

}  // namespace
