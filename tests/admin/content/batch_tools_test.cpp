/*
 * Tests CBatchTools on a made venue database and a scratch songs folder: prefix renames, renames
 * between SongID and SrcCode, the old-code table (import, count, export, clear), container checks,
 * song dates, the picture-size scan, the missing-singer list and volumes read from a workbook,
 * plus the free helpers VolumeKey, IsPlainFileName and SongVolume. Most folder tools return an
 * optional that is empty when the folder is missing or holds nothing they handle, and a count or a
 * result struct otherwise. Each test file's contents equal its original name, so after a rename
 * the contents show which file a name now holds. For the dBase and Excel formats, python3 scripts
 * using the dbf and xlwt packages read or write the files.
 */
#include "admin/content/batch_tools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "admin_venue.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "platform/system/text_codec.h"
#include "shared/container/zrv_writer.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using testing::AdminVenue;
using Names = std::vector<std::string>;

// Each file holds its own name as text, so Contents can tell after a rename which original file a
// name now holds.
void MakeFiles(const fs::path& folder, const Names& names) {
  fs::create_directories(folder);
  for (const auto& name : names) std::ofstream(folder / name) << name;
}

// Lists files and folders directly inside, sorted, so comparisons do not depend on directory
// order.
Names Listing(const fs::path& folder) {
  Names names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Binary mode keeps the bytes as written, which the UTF-16 and dBase checks rely on.
std::string Contents(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

/// A UTF-16LE file as UTF-8 text.
std::string Utf16File(const fs::path& file) {
  const std::string bytes = Contents(file);
  return text::Utf16ToUtf8(text::LeBytesToUtf16({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}));
}

class BatchToolsTest : public ::testing::Test {
 protected:
  // Each test starts with a fresh venue and an empty songs folder.
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    folder_ = venue_.Base() / "songs";
    fs::create_directories(folder_);
  }
  /// Adds AllSong rows: SongID, SrcCode, Name, Singer (a null pointer stores NULL).
  void AddSongs(const std::vector<std::array<const char*, 4>>& rows) {
    // One insert per row; the first failing statement fails the test.
    for (const auto& row : rows) {
      std::u16string values;
      for (const char* value : row) {
        if (!values.empty()) values += u",";
        // SqlQuote keeps values holding commas or quotes as one value.
        values += value ? SqlQuote(text::Utf8ToUtf16(value)) : u"NULL";
      }
      ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,Name,Singer) values (" + values + u")"));
    }
  }
  Names Column(const char* sql, const char16_t* column) { return venue_.Column(text::Utf8ToUtf16(sql), column); }

  AdminVenue venue_{"batch_tools"};
  fs::path folder_;
  // Declared after venue_, so it is built after the venue and its database.
  CBatchTools tools_{venue_.Database()};
};

// Strip: AQ_1 becomes 1; AQ_2 would take the name of the existing 2.mp2, so both stay; 2 and 3
// lack the prefix. Add: 1 becomes AQ_1, AQ_2 already has it, and AQ_3 blocks 3. A slash prefix or
// a name that is all prefix moves nothing.
TEST_F(BatchToolsTest, PrefixesNeverReplaceATakenName) {
  struct Case {
    const char* what;
    bool add;
    const char16_t* prefix;
    Names files;
    int moved;
    Names after;
  };
  const Case cases[] = {
      {"strip: a file without the prefix stays, a taken name leaves both files", false, u"AQ_",
       {"AQ_1.mp2", "AQ_2.mp2", "2.mp2", "3.mp2"}, 1, {"1.mp2", "2.mp2", "3.mp2", "AQ_2.mp2"}},
      {"add: a file with the prefix stays, a taken name leaves both files", true, u"AQ_",
       {"1.mp2", "AQ_2.mp2", "3.mp2", "AQ_3.mp2"}, 1, {"AQ_1.mp2", "AQ_2.mp2", "AQ_3.mp2", "3.mp2"}},
      {"add: Chinese prefix on a Chinese name", true, u"新_", {"歌.mpg"}, 1, {"新_歌.mpg"}},
      {"add: a prefix holding a slash would leave the folder", true, u"x/", {"1.mp2"}, 0, {"1.mp2"}},
      {"strip: the whole name is the prefix", false, u"AQ_", {"AQ_"}, 0, {"AQ_"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an empty folder.
    fs::remove_all(folder_);
    MakeFiles(folder_, c.files);
    fs::create_directories(folder_ / "AQ_sub");  // folders are never treated
    const auto moved = c.add ? tools_.AddPrefix(folder_, c.prefix) : tools_.StripPrefix(folder_, c.prefix);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, c.moved);
    Names expected = c.after;
    // The folder made above is in every expected listing, unchanged by the run.
    expected.push_back("AQ_sub");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(folder_), expected);
  }
  // A taken name keeps its own contents.
  EXPECT_EQ(Contents(folder_ / "AQ_"), "AQ_");
  fs::remove_all(folder_);
  fs::create_directories(folder_);
  // An empty folder and a missing folder both give no value rather than zero.
  EXPECT_FALSE(tools_.AddPrefix(folder_, u"AQ_").has_value());
  EXPECT_FALSE(tools_.StripPrefix(venue_.Base() / "missing", u"AQ_").has_value());
}

TEST_F(BatchToolsTest, RecodeRenamesByTheOtherCodeAndPassesOverUnsafeNames) {
  // The EVIL and EMPTY rows hold SongIDs that are not plain file names, and 000009 holds ".." as
  // its SrcCode, so renaming any file to them must be passed over.
  AddSongs({{"000001", "ABCD0001", "一", "甲"},
            {"000002", "ABCD0002", "二", "甲"},
            {"000003", "ABCD0003", "三", "甲"},
            {"..", "EVIL0001", "", ""},
            {"a/b", "EVIL0002", "", ""},
            {"a\\b", "EVIL0003", "", ""},
            {"", "EMPTY001", "", ""},
            {"000009", "..", "", ""}});
  struct Case {
    const char* what;
    CodeDirection direction;
    Names files;
    int moved;
    Names after;
  };
  // In 8->6, ABCD0001.mpg, abcd0002.MP2 and the extension-less ABCD0001 are renamed, matching the
  // code without regard to case and keeping the extension as written; ABCD0003.zrv stays because
  // 000003.zrv exists. In 6->8, 000001.a.mpg stays, so its title is everything before the last
  // dot.
  const Case cases[] = {
      {"8->6", CodeDirection::kSrcCodeToSongId,
       {"ABCD0001.mpg", "abcd0002.MP2", "ABCD0003.zrv", "000003.zrv", "EVIL0001.mpg", "EVIL0002.mpg", "EVIL0003.mpg",
        "EMPTY001.mpg", "UNKNOWN1.mpg", "ABCD0001"},
       3,
       {"000001", "000001.mpg", "000002.MP2", "000003.zrv", "ABCD0003.zrv", "EMPTY001.mpg", "EVIL0001.mpg",
        "EVIL0002.mpg", "EVIL0003.mpg", "UNKNOWN1.mpg"}},
      {"6->8", CodeDirection::kSongIdToSrcCode, {"000001.a.mpg", "000002.zrd", "000009.mpg", "999999.mpg"}, 1,
       {"000001.a.mpg", "000009.mpg", "999999.mpg", "ABCD0002.zrd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(folder_);
    MakeFiles(folder_, c.files);
    const auto moved = tools_.Recode(folder_, c.direction);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(*moved, c.moved);
    EXPECT_EQ(Listing(folder_), c.after);
  }
  // The renamed file still holds its original name, which shows it was moved, not recreated.
  EXPECT_EQ(Contents(folder_ / "ABCD0002.zrd"), "000002.zrd");
  EXPECT_EQ(Listing(venue_.Base()), (Names{"config", "songs", "venue"}));  // nothing left the folder
}

TEST_F(BatchToolsTest, OldCodeImportAddsNewCodesAndMarksKnownOnes) {
  // Runs once with known codes given the YY_ prefix and once without.
  for (const bool prefix_known : {true, false}) {
    SCOPED_TRACE(prefix_known ? "check box ticked" : "check box cleared");
    // Clearing first makes each round start from the same two known codes.
    ASSERT_TRUE(tools_.ClearOldCodes());
    ASSERT_TRUE(venue_.Run(u"insert into YYSong (SrcCode) values ('OLD00001')"));
    ASSERT_TRUE(venue_.Run(u"insert into YYSong (SrcCode) values ('OLD00002')"));
    fs::remove_all(folder_);
    // Only the .mp2 files count, with the extension in any case: five are processed. OLD00001 and
    // old00002 match known codes regardless of case, and the other three are new, so the table
    // holds 2 + 3 = 5.
    MakeFiles(folder_, {"OLD00001.mp2", "old00002.MP2", "NEW00001.mp2", "NEW'0002.mp2", "NEW00003.mpg",
                        "YY_old00002.MP2"});
    const auto result = tools_.ImportOldCodes(folder_, prefix_known);
    ASSERT_TRUE(result.has_value());
    // YY_old00002.MP2 is an .mp2 title too: new to the table.
    EXPECT_EQ(result->processed, 5);
    EXPECT_EQ(result->imported, 3);
    EXPECT_EQ(tools_.OldCodeCount(), 5);
    const Names moved = {"NEW'0002.mp2", "NEW00001.mp2", "NEW00003.mpg", "YY_OLD00001.mp2", "YY_old00002.MP2",
                         "old00002.MP2"};
    const Names kept = {"NEW'0002.mp2", "NEW00001.mp2", "NEW00003.mpg", "OLD00001.mp2", "YY_old00002.MP2",
                        "old00002.MP2"};
    // old00002.MP2 is known, but its "YY_" name is taken: it stays.
    EXPECT_EQ(Listing(folder_), prefix_known ? moved : kept);
  }
  // New codes are stored with the case of their file titles, and a quote in a title is stored as
  // written.
  EXPECT_EQ(Column("select * from YYSong order by SrcCode", u"SrcCode"),
            (Names{"NEW'0002", "NEW00001", "OLD00001", "OLD00002", "YY_old00002"}));
  ASSERT_TRUE(tools_.ClearOldCodes());
  EXPECT_EQ(tools_.OldCodeCount(), 0);
  fs::remove_all(folder_);
  MakeFiles(folder_, {"a.mpg"});
  // A folder with no .mp2 file gives no value.
  EXPECT_FALSE(tools_.ImportOldCodes(folder_, true).has_value());
}

TEST_F(BatchToolsTest, OldCodeExportWritesADbaseTableAndAUtf16List) {
  for (const char* code : {"ABCD0001", "老歌0002", "LONGCODE1234"}) {
    ASSERT_TRUE(venue_.Run(u"insert into YYSong (SrcCode) values (" + SqlQuote(text::Utf8ToUtf16(code)) + u")"));
  }
  const fs::path dbf = venue_.Base() / "old.dbf";
  // The return is the number of rows written.
  ASSERT_EQ(tools_.ExportOldCodesDbf(dbf), 3);
  const fs::path reader = venue_.Base() / "read_dbf.py";
  // The script reads the table as cp936 and writes the field names, each field's width and every
  // record's first field, trimmed.
  std::ofstream(reader) << "import dbf, sys\n"
                           "t = dbf.Table(sys.argv[1], codepage='cp936')\n"
                           "t.open(dbf.READ_ONLY)\n"
                           "out = open(sys.argv[2], 'w', encoding='utf-8')\n"
                           "out.write(' '.join(t.field_names) + '\\n')\n"
                           "out.write(' '.join('%s:%d' % (f, t.field_info(f).length) for f in t.field_names) + '\\n')\n"
                           "for r in t: out.write(r[0].strip() + '\\n')\n";
  const fs::path read = venue_.Base() / "read.txt";
  // The paths are passed as quoted arguments; a nonzero exit fails with the hint below.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + reader.string() + "' '" + dbf.string() + "' '" + read.string() + "'").c_str()),
            0)
      << "python3-dbf is needed (scripts/install-deps)";
  // The field is ten bytes wide: a longer code keeps what fits.
  // (the reader shows field names in lower case; the file holds them as written)
  EXPECT_EQ(Contents(read), "srccode\nsrccode:10\nABCD0001\n老歌0002\nLONGCODE12\n");
  // In a dBase file the field descriptors start at byte 32: an 11-byte name padded with zero
  // bytes, then the type byte, here C for character.
  EXPECT_EQ(Contents(dbf).substr(32, 12), std::string("SRCCODE\0\0\0\0C", 12));

  const fs::path list = venue_.Base() / "old.txt";
  // The old file is longer than the export, so an exact match shows it was replaced rather than
  // overwritten in place.
  std::ofstream(list) << "an older, longer file that the export replaces";
  ASSERT_EQ(tools_.ExportOldCodesText(list), 3);
  // The text list keeps LONGCODE1234 whole, unlike the 10-byte dBase field.
  EXPECT_EQ(Utf16File(list), "ABCD0001\r\n老歌0002\r\nLONGCODE1234\r\n");
  // An output in a folder that does not exist gives no value for either format.
  EXPECT_FALSE(tools_.ExportOldCodesDbf(venue_.Base() / "missing" / "x.dbf").has_value());
  EXPECT_FALSE(tools_.ExportOldCodesText(venue_.Base() / "missing" / "x.txt").has_value());
}

TEST_F(BatchToolsTest, ContainerCheckMovesWhatIsNotAWholeMergedContainer) {
  // An AVI large enough for the 10,000,000-byte rule, and a WAV track.
  const fs::path sources = venue_.Base() / "sources";
  fs::create_directories(sources);
  const auto avi = fixtures::BuildAvi({{"00dc", fixtures::Pattern(10'000'000, 1)}, {"01wb", fixtures::Pattern(4000, 2)}});
  ASSERT_TRUE(fixtures::WriteFileBytes(sources / "v.avi", avi.bytes));
  ASSERT_TRUE(fixtures::WriteFileBytes(sources / "t.wav", fixtures::FakeWav(20'000, 3)));
  const auto small_avi = fixtures::BuildAvi({{"00dc", fixtures::Pattern(5000, 4)}});
  ASSERT_TRUE(fixtures::WriteFileBytes(sources / "small.avi", small_avi.bytes));
  const fs::path wav = sources / "t.wav";
  // good.zrv has both tracks; the next three lack a track or have a short video stream, and the
  // return of 1 from each writer call is checked so the fixtures exist.
  ASSERT_EQ(container::WriteZrvContainer(folder_ / "good.zrv", sources / "v.avi", &wav, &wav), 1);
  ASSERT_EQ(container::WriteZrvContainer(folder_ / "one_track.ZRV", sources / "v.avi", &wav, nullptr), 1);
  ASSERT_EQ(container::WriteZrvContainer(folder_ / "video_only.zrv", sources / "v.avi", nullptr, nullptr), 1);
  ASSERT_EQ(container::WriteZrvContainer(folder_ / "small.zrv", sources / "small.avi", &wav, &wav), 1);
  // A whole container whose table was enciphered with another key.
  auto other = fixtures::ReadFileBytes(folder_ / "good.zrv");
  other[8] ^= 0x5A;
  ASSERT_TRUE(fixtures::WriteFileBytes(folder_ / "damaged.zrv", other));
  // Ten million zero bytes: large enough for the size rule but with no container in it.
  std::vector<std::uint8_t> plain(10'000'000, 0);
  ASSERT_TRUE(fixtures::WriteFileBytes(folder_ / "plain.zrv", plain));
  ASSERT_TRUE(fixtures::WriteFileBytes(folder_ / "taken.zrv", plain));
  fs::create_directories(folder_ / "YE_taken.zrv");  // takes the name; folders are never examined
  MakeFiles(folder_, {"notes.txt"});

  // The seven .zrv files are examined: good, one_track, video_only, small, damaged, plain and
  // taken; notes.txt and the YE_taken.zrv folder are not.
  const auto result = tools_.CheckContainers(folder_);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->examined, 7);
  // Five are bad and get the YE_ prefix, except taken.zrv, which stays because the folder holds
  // that name; good and one_track pass.
  EXPECT_EQ(result->bad, 5);
  EXPECT_EQ(Listing(folder_), (Names{"YE_damaged.zrv", "YE_plain.zrv", "YE_small.zrv", "YE_taken.zrv",
                                     "YE_video_only.zrv", "good.zrv", "notes.txt", "one_track.ZRV", "taken.zrv"}));
  // The unchanged size shows the folder did not replace taken.zrv.
  EXPECT_EQ(fs::file_size(folder_ / "taken.zrv"), plain.size());

  fs::remove_all(sources);
  MakeFiles(sources, {"a.zrd"});
  // A folder without .zrv files gives no value.
  EXPECT_FALSE(tools_.CheckContainers(sources).has_value());
}

TEST_F(BatchToolsTest, NewSongDatesPickTheCodeByTitleLength) {
  AddSongs({{"000001", "ABCD0001", "一", "甲"}, {"000002", "ABCD0002", "二", "甲"}, {"000003", "ABCD0003", "三", "甲"}});
  ASSERT_TRUE(venue_.Run(u"update AllSong set AddDate='2001-02-03 04:05:06'"));
  // An 8-character title is looked up as a SrcCode and a 6-character one as a SongID: ABCD0001,
  // 000002 and the extension-less 000003 find rows, 99999999 does not; all five files are tried.
  MakeFiles(folder_, {"ABCD0001.mpg", "000002.zrv", "ABCD0003_x.mpg", "000003", "99999999.mpg"});
  const db::DateParts parts{2026, 12, 16, 9, 30, 15};
  const auto result = tools_.DateNewSongs(folder_, db::DateTime::FromParts(parts));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->tried, 5);
  EXPECT_EQ(result->updated, 3);
  EXPECT_EQ(Column("select * from AllSong order by SongID", u"AddDate"),
            (Names{"2026-12-16 09:30:15", "2026-12-16 09:30:15", "2026-12-16 09:30:15"}));
  ASSERT_TRUE(venue_.Run(u"update AllSong set AddDate='2001-02-03 04:05:06' where SongID='000003'"));
  // The reset covers every row, including the one just set back to 2001.
  ASSERT_TRUE(tools_.ResetDates());
  EXPECT_EQ(Column("select * from AllSong order by SongID", u"AddDate"),
            (Names{"2004-01-01 10:00:00", "2004-01-01 10:00:00", "2004-01-01 10:00:00"}));
}

// An MPEG program stream of `size` bytes: the pack start code, then zeros, with sequence headers
// (code and three size bytes) at the given offsets.
std::vector<std::uint8_t> ProgramStream(std::size_t size, const std::vector<std::pair<std::size_t, std::pair<int, int>>>& headers,
                                        bool pack = true) {
  // With pack set, bytes 0..3 are 00 00 01 BA, the MPEG pack start code.
  std::vector<std::uint8_t> data(size, 0);
  if (pack) {
    data[2] = 0x01;
    data[3] = 0xBA;
  }
  for (const auto& [at, picture] : headers) {
    const auto [w, h] = picture;
    // The 12-bit width and height share three bytes: 720 by 576 gives 0x2D, 0x02, 0x40.
    const std::uint8_t header[] = {0x00, 0x00, 0x01, 0xB3, std::uint8_t(w >> 4), std::uint8_t(((w & 15) << 4) | (h >> 8)),
                                   std::uint8_t(h & 0xFF)};
    std::copy(std::begin(header), std::end(header), data.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return data;
}

TEST_F(BatchToolsTest, PictureSizesTryEveryOffset) {
  AddSongs({{"000001", "ABCD0001", "月亮,代表", "邓,丽君"}, {"000002", "ABCD0002", "二", "乙"}});
  struct File {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  // The sizes found are 720x576 at odd offset 1001 (414720 pixels), 352x288 from a header crossing
  // the 2048-byte block boundary (101376) and 720x480 (345600); the first ABCD0002 header is too
  // narrow and is passed over.
  const File files[] = {
      {"000001.mpg", ProgramStream(8192, {{1001, {720, 576}}})},                  // not 4-aligned
      {"ABCD0002.mpg", ProgramStream(8192, {{100, {100, 576}}, {2046, {352, 288}}})},  // too narrow, then across blocks
      {"unknown.mpg", ProgramStream(4096, {{8, {720, 480}}})},
      {"none.mpg", ProgramStream(8192, {})},
      {"late.mpg", ProgramStream(2'048'000 + 4096, {{2'048'000 + 10, {720, 576}}})},  // past the scanned blocks
      {"short.mpg", ProgramStream(2047, {{8, {720, 576}}})},                         // no full block
      {"nopack.mpg", ProgramStream(4096, {{8, {720, 576}}}, false)},
      {"ab.mpg", ProgramStream(4096, {{8, {720, 576}}})},                            // title too short
  };
  for (const File& f : files) ASSERT_TRUE(fixtures::WriteFileBytes(folder_ / f.name, f.bytes));
  // "x\0" is "x" in UTF-16LE, and its survival shows the scan appends.
  std::ofstream(folder_ / "DVD_Size.csv", std::ios::binary) << std::string("x\0", 2);  // appended to

  std::vector<std::pair<int, int>> progress;
  // Each pair is the number of files with a size found so far and the number of entries visited;
  // the final count, 3, matches the first number.
  const auto counted = tools_.ScanPictureSizes(folder_, [&](int files, int entries) { progress.emplace_back(files, entries); });
  ASSERT_TRUE(counted.has_value());
  EXPECT_EQ(*counted, 3);
  // Commas in names and singers become full-width commas so the fields stay apart; unknown has no
  // AllSong row, so its last two fields are empty.
  EXPECT_EQ(Utf16File(folder_ / "DVD_Size.csv"),
            "x"
            "000001,414720,720*576,月亮，代表,邓，丽君\r\n"
            "ABCD0002,101376,352*288,二,乙\r\n"
            "unknown,345600,720*480,,\r\n");
  // Name order: 000001 ABCD0002 DVD_Size (ab is passed over) late none nopack short unknown; the
  // entries without the pack start code show no progress.
  EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}, {2, 2}, {2, 4}, {2, 5}, {2, 7}, {3, 8}}));
}

// Every song whose singer text is no singer's name: a duet's "A/B" is a name of its own, a song
// without a singer is not listed.
TEST_F(BatchToolsTest, MissingSingersListSongsWhoseSingerTextNamesNoSinger) {
  for (const char* singer : {"('甲')", "('乙')", "('丙/丁')"}) {
    ASSERT_TRUE(venue_.Run(u"insert into Singer (Name) values " + text::Utf8ToUtf16(singer)));
  }
  AddSongs({{"000006", "C6", "六", "甲/乙"},       // both known, the pair is not
            {"000005", "C5", "五", "甲/戊"},
            {"000004", "C4", "四,声", "己,庚"},    // commas
            {"000003", "C3", "三", "甲"},
            {"000002", "C2", "二", nullptr},
            {"000001", "C1", "一", "丙/丁"},       // the pair is a singer row of its own
            {"000007", "C7", "七", "乙/"}});
  const fs::path output = venue_.Base() / "ErrSong.txt";
  const std::string expected = "000004,己，庚,四，声\r\n000005,甲/戊,五\r\n000006,甲/乙,六\r\n000007,乙/,七\r\n";
  // 000004, 000005, 000006 and 000007 have singer texts that match no Singer row; 000002 has no
  // singer and is left out. The lines come out in SongID order, not insert order.
  EXPECT_EQ(tools_.ListMissingSingers(output), 4);
  EXPECT_EQ(Utf16File(output), expected);
  // Appended to; an output that cannot be opened still reports the count.
  EXPECT_EQ(tools_.ListMissingSingers(output), 4);
  EXPECT_EQ(Utf16File(output), expected + expected);
  // Even with an output that cannot be opened, the count is still 4.
  EXPECT_EQ(tools_.ListMissingSingers(venue_.Base() / "missing" / "x.txt"), 4);
}

// A workbook of (name, value) rows under a header row, written with python3-xlwt.
fs::path MakeVolumeBook(const fs::path& folder, const std::string& file, const std::vector<std::pair<std::string, double>>& rows) {
  const fs::path maker = folder / "make_volumes.py";
  std::string script =
      "import xlwt, sys\n"
      "book = xlwt.Workbook(encoding='utf-8')\n"
      "sheet = book.add_sheet('Sheet1')\n"
      "sheet.write(0, 0, 'File')\n"
      "sheet.write(0, 1, 'Value')\n"
      "rows = [\n";
  // Each row goes into the Python source, so a backslash in a name must be doubled: "D:\\\\wav" in
  // C++ becomes the cell text D:\wav.
  for (const auto& [name, value] : rows) script += "  ('" + name + "', " + std::to_string(value) + "),\n";
  script += "]\n"
            "for i, (n, v) in enumerate(rows):\n"
            "  sheet.write(i + 1, 0, n)\n"
            "  sheet.write(i + 1, 1, v)\n"
            "book.save(sys.argv[1])\n";
  std::ofstream(maker) << script;
  const fs::path book = folder / file;
  const int status = std::system(("/usr/bin/python3 '" + maker.string() + "' '" + book.string() + "'").c_str());
  // EXPECT, not ASSERT, so the path is still returned to the caller.
  EXPECT_EQ(status, 0) << "python3-xlwt is needed (scripts/install-deps)";
  return book;
}

TEST_F(BatchToolsTest, VolumesPairRowsAndLeaveTheLastOneWaiting) {
  AddSongs({{"000001", "ABCD0001", "一", "甲"},
            {"000002", "ABCD0002", "二", "甲"},
            {"000003", "ABCD0003", "三", "甲"},
            {"000004", "ABCD0004", "四", "甲"},
            {"000005", "ABCD0005", "五", "甲"},
            {"000006", "ABCD0006", "六", "甲"}});
  ASSERT_TRUE(venue_.Run(u"update AllSong set WavValue=7"));
  // scan 89, base 93: volume = (value - 4) / 93 x 100, cut towards zero.
  const fs::path book = MakeVolumeBook(venue_.Base(), "volumes.xls",
                                       {{"D:\\\\wav\\\\ABCD0001.WAV", 90},   // pair with the next: mean 92 -> 94
                                        {"ABCD0001_1.wav", 94},
                                        {"000002.wav", 80},                  // alone -> 81
                                        {"ABCD0003_1.wav", 85},              // differs from the next in its last
                                        {"ABCD0003_2.wav", 60},              // character: alone, 87 and 60
                                        {"000004.wav", 1},                   // alone, negative: -3
                                        {"ABCD0006.wav", 50}});              // still waiting at the end
  std::vector<std::string> captions;
  // With scan 89 and base 93, 92 gives (92 - 4) / 93 x 100 = 94.6, which becomes 94; 80 gives 81
  // and 1 gives -3.2, which becomes -3.
  const VolumeRun run = tools_.ApplyVolumes(book, 89, 93, [&](const VolumeApplied& a) {
    captions.push_back(std::to_string(a.volume) + "% " + text::Utf16ToUtf8(a.songId) + "," + text::Utf16ToUtf8(a.name));
  });
  EXPECT_EQ(run.status, VolumeStatus::kDone);
  EXPECT_EQ(run.rows, 7);
  // 000003 gets both of its rows in turn, so 60 is left; 000005 and 000006 keep 7 because the last
  // row is still waiting.
  EXPECT_EQ(Column("select * from AllSong order by SongID", u"WavValue"), (Names{"94", "81", "60", "-3", "7", "7"}));
  // The callback fires once for each value written, so 000003 appears twice and the waiting row
  // never does.
  EXPECT_EQ(captions, (Names{"94% 000001,一", "81% 000002,二", "87% 000003,三", "60% 000003,三", "-3% 000004,四"}));

  struct Case {
    const char* what;
    fs::path book;
    double base;
    VolumeStatus status;
  };
  const fs::path not_a_book = venue_.Base() / "plain.xls";
  std::ofstream(not_a_book) << "not a workbook";
  const Case failures[] = {
      {"base 0 divides by zero", book, 0, VolumeStatus::kBadBase},
      {"negative base", book, -93, VolumeStatus::kBadBase},
      {"no workbook", not_a_book, 93, VolumeStatus::kOpenFailed},
      {"missing file", venue_.Base() / "missing.xls", 93, VolumeStatus::kOpenFailed},
      {"header row only", MakeVolumeBook(venue_.Base(), "empty.xls", {}), 93, VolumeStatus::kNoRecords},
  };
  // Resets the values, so the check below shows that no failing run wrote any.
  ASSERT_TRUE(venue_.Run(u"update AllSong set WavValue=7"));
  for (const Case& c : failures) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tools_.ApplyVolumes(c.book, 89, c.base).status, c.status);
  }
  EXPECT_EQ(Column("select * from AllSong order by SongID", u"WavValue"), (Names{"7", "7", "7", "7", "7", "7"}));
}

TEST(BatchToolHelpers, VolumeKeysAndPlainNames) {
  const std::pair<std::u16string, std::u16string> keys[] = {
      {u"D:\\Wav\\ABCD0001_1.WAV", u"abcd0001_1"}, {u"/x/y/000002.wav", u"000002"}, {u"a.wav.wav", u"a"},
      {u"歌.Wav", u"歌"}, {u"", u""}};
  // The folder part, with either slash, and the extensions go, and the rest is lower-cased; an
  // empty cell gives an empty key.
  for (const auto& [cell, key] : keys) EXPECT_EQ(VolumeKey(cell), key) << text::Utf16ToUtf8(cell);
  const std::pair<std::u16string, bool> names[] = {{u"000001", true}, {u"", false},      {u".", false},
                                                   {u"..", false},    {u"a/b", false}, {u"a\\b", false},
                                                   {u"...", true},    {u"歌", true}};
  // Empty, "." and ".." and any name with a slash or backslash are refused, while "..." passes.
  for (const auto& [name, plain] : names) EXPECT_EQ(IsPlainFileName(name), plain) << text::Utf16ToUtf8(name);
  EXPECT_EQ(SongVolume(92, 89, 93), 94);
  EXPECT_EQ(SongVolume(1, 89, 93), -3);
}

}  // namespace
}  // namespace zr::admin
