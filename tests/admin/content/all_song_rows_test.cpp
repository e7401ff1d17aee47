// The master table's row operations on a venue made by the installer's stand-in.
#include "admin/content/all_song_rows.h"

#include <gtest/gtest.h>

#include <fstream>

#include "admin_venue.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/setup_table.h"

namespace zr::admin {
namespace {

using records::AllSongRecord;
using testing::AdminVenue;
using Texts = std::vector<std::string>;

// venue_ is declared before rows_, so the database exists by the time rows_ is constructed from
// it.
class AllSongRowsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(venue_.Made()); }
  // Every call supplies values in this column order: SongID, SrcCode, Name, Singer, Lang, Type,
  // HC, WordNum, PY, DBCount.
  void Insert(const std::u16string& values) {
    ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount) values " +
                           values));
  }
  Texts Ids(const std::vector<AllSongRecord>& rows) {
    Texts ids;
    for (const AllSongRecord& row : rows) ids.push_back(text::Utf16ToUtf8(row.SongID));
    return ids;
  }
  AdminVenue venue_{"allsong_rows"};
  CAllSongRows rows_{venue_.Database()};
};

TEST_F(AllSongRowsTest, NextNumbersTakeTheNumericMaximumOfTheLanguage) {
  // Language n starts at (n + 1) × 100000, so 6 gives 700000; a negative language falls back to
  // the range of language 0.
  EXPECT_EQ(rows_.NextSongNumber(0), 100000);
  EXPECT_EQ(rows_.NextSongNumber(1), 200000);
  EXPECT_EQ(rows_.NextSongNumber(6), 700000);
  EXPECT_EQ(rows_.NextSongNumber(-3), 100000);
  // Numbers that are not six digits take no part: as text "1999" and "1ABCDE" would rank above
  // "100009" and give a number already in use.
  Insert(u"('100009',NULL,'a',NULL,0,1,0,1,'A',0),('1999',NULL,'b',NULL,0,1,0,1,'B',0),"
         u"('1ABCDE',NULL,'c',NULL,0,1,0,1,'C',0),('200000',NULL,'d',NULL,1,1,0,1,'D',0),"
         u"(NULL,NULL,'e',NULL,0,1,0,1,'E',0)");
  // 100009 is the highest six-digit number of language 0, which gives 100010. The NULL, "1999" and
  // "1ABCDE" IDs are skipped. Language 2 has no rows yet, so it starts at 300000.
  EXPECT_EQ(rows_.NextSongNumber(0), 100010);
  EXPECT_EQ(rows_.NextSongNumber(1), 200001);
  EXPECT_EQ(rows_.NextSongNumber(2), 300000);
  // The last number of a range is used: nothing is left, and the next language is not entered.
  Insert(u"('399999',NULL,'f',NULL,2,1,0,1,'F',0)");
  // 399999 ends the range of language 2, so there is no next number, and 400000 stays with
  // language 3.
  EXPECT_EQ(rows_.NextSongNumber(2), std::nullopt);
  EXPECT_EQ(rows_.NextSongNumber(3), 400000);
}

TEST_F(AllSongRowsTest, SaveLoadAndDeleteKeepEveryOtherRow) {
  AllSongRecord song;
  song.SongID = u"100000";
  // The quote in SrcCode must survive the save and the load unchanged.
  song.SrcCode = u"A'01";
  song.Name = std::u16string(60, u'歌');  // longer than the old fixed field: kept whole
  song.Singer = u"";                      // stored as NULL
  song.Lang = 0;
  song.Type = 90;
  song.HC = 1;
  song.WordNum = 9;
  song.PY = u"GGGGGGGGGGGGGGG";
  song.WavCount = 2;
  song.WavType = 1;
  song.WavSpeed = -300;
  song.WavValue = 20;
  song.DBCount = 7;
  song.AddDate = db::DateTime::Now();
  // true asks Save to add a new row; false asks it to overwrite the row with the same SongID.
  ASSERT_TRUE(rows_.Save(song, true));
  EXPECT_EQ(venue_.Column(u"select count(*) as n from AllSong where Singer is null", u"n"), Texts{"1"});
  EXPECT_EQ(venue_.Column(u"select AddDate from AllSong", u"AddDate")[0].size(), 19u);

  std::optional<AllSongRecord> loaded = rows_.Load(u"100000");
  ASSERT_TRUE(loaded);
  AllSongRecord expected = song;
  // Load does not read AddDate, so the expected record has it cleared.
  expected.AddDate = {};  // not read
  EXPECT_EQ(*loaded, expected);

  // An edit writes over the row with the same number and keeps its date.
  loaded->Name = u"新名";
  loaded->DBCount = 8;
  ASSERT_TRUE(rows_.Save(*loaded, false));
  EXPECT_EQ(venue_.Column(u"select Name||DBCount as v from AllSong", u"v"), Texts{"新名8"});
  EXPECT_EQ(venue_.Column(u"select AddDate from AllSong", u"AddDate")[0].size(), 19u);
  loaded->SongID = u"100001";
  // With no row numbered 100001, the edit fails and creates nothing.
  EXPECT_FALSE(rows_.Save(*loaded, false)) << "no row with that number";
  EXPECT_EQ(rows_.Load(u"100001"), std::nullopt);

  // A delete takes its own number and every row without one, never a row of another number.
  Insert(u"(NULL,NULL,'没编号',NULL,0,1,0,1,'M',0),('100002',NULL,'x',NULL,0,1,0,1,'X',0)");
  ASSERT_TRUE(rows_.Delete(u"100000"));
  EXPECT_EQ(venue_.Column(u"select ifnull(SongID,'null') as v from AllSong order by v", u"v"), (Texts{"100002"}));
  Insert(u"(NULL,NULL,'又没编号',NULL,0,1,0,1,'Y',0)");
  // The quoted text is matched as one literal number. No row has that number, so only the row
  // without a number goes and 100002 stays.
  ASSERT_TRUE(rows_.Delete(u"' or 1=1 or SongID='"));
  EXPECT_EQ(venue_.Column(u"select ifnull(SongID,'null') as v from AllSong order by v", u"v"), (Texts{"100002"}));
}

TEST_F(AllSongRowsTest, ARefusedAddWritesNothing) {
  // While the trigger exists, every insert aborts; Save then reports false and the count stays at
  // 0.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse before insert on AllSong begin select raise(abort,'no'); end"));
  AllSongRecord song;
  song.SongID = u"100000";
  song.Name = u"歌";
  EXPECT_FALSE(rows_.Save(song, true));
  EXPECT_EQ(venue_.Column(u"select count(*) as n from AllSong", u"n"), Texts{"0"});
  ASSERT_TRUE(venue_.Run(u"drop trigger refuse"));
  ASSERT_TRUE(rows_.Save(song, true));
  // Adding a number already in the table fails, and the count stays at 1.
  EXPECT_FALSE(rows_.Save(song, true)) << "the number is taken";
  EXPECT_EQ(venue_.Column(u"select count(*) as n from AllSong", u"n"), Texts{"1"});
}

TEST_F(AllSongRowsTest, ListSortsAndFilters) {
  Insert(u"('100001','S9','Love歌','王菲',0,90,0,3,'LG',5),('100002','s10','小城','邓丽君',1,99,1,2,'XC',50),"
         u"('100003','X1','阿','张学友',2,9,0,1,'A',1),('100004','S11','Bye','王菲',0,1,0,3,'B',9)");
  const SongFindCriteria none;
  const struct {
    int sort_row;
    Texts ids;
  } orders[] = {{0, {"100001", "100002", "100003", "100004"}},
                {2, {"100003", "100002", "100004", "100001"}},  // Name in pinyin order: A (阿), X (小), then B, L
                {6, {"100001", "100003", "100004", "100002"}},  // HC
                {9, {"100002", "100004", "100001", "100003"}}}; // DBCount desc
  for (const auto& order : orders) {
    const auto listed = rows_.List(order.sort_row, none);
    ASSERT_TRUE(listed);
    EXPECT_EQ(Ids(*listed), order.ids) << order.sort_row;
  }
  // Sort row 10 has no order clause.
  EXPECT_EQ(AllSongListQuery(9), u"select * from AllSong order by DBCount desc");
  EXPECT_EQ(AllSongListQuery(10), u"select * from AllSong");

  // Builds a criteria value from a setter lambda, so each filter fits on one table line.
  const auto with = [](auto set) {
    SongFindCriteria c;
    set(c);
    return c;
  };
  const struct {
    const char* what;
    SongFindCriteria criteria;
    Texts ids;
  } filters[] = {
      {"type 90 takes its decade", with([](SongFindCriteria& c) { c.UseType = true; c.Type = 90; }), {"100001", "100002"}},
      {"type 9 only itself", with([](SongFindCriteria& c) { c.UseType = true; c.Type = 9; }), {"100003"}},
      {"source number, upper case", with([](SongFindCriteria& c) { c.UseSrcCode = true; c.SrcCode = u"S1"; }), {"100002", "100004"}},
      {"name holds", with([](SongFindCriteria& c) { c.UseName = true; c.Name = u"LOVE"; }), {"100001"}},
      {"singer and word count", with([](SongFindCriteria& c) { c.UseSinger = true; c.Singer = u"王菲"; c.UseWordNum = true; c.WordNum = 3; }), {"100001", "100004"}},
      {"language", with([](SongFindCriteria& c) { c.UseLang = true; c.Lang = 1; }), {"100002"}},
      {"hit is not applied", with([](SongFindCriteria& c) { c.UseHit = true; c.Hit = 1; }), {"100001", "100002", "100003", "100004"}},
  };
  // Every filter runs with sort row 0, so the expected IDs are in number order.
  for (const auto& f : filters) {
    const auto listed = rows_.List(0, f.criteria);
    ASSERT_TRUE(listed);
    EXPECT_EQ(Ids(*listed), f.ids) << f.what;
  }
  const auto listed = rows_.List(0, none);
  ASSERT_TRUE(listed);
  // Row index 1 shown at position 2 gives: position, number, source code, name, singer, language
  // text, type text, HC as " 是", word count padded to three characters, pinyin and DBCount.
  const std::vector<std::u16string> texts = AllSongListTexts((*listed)[1], 2);
  EXPECT_EQ(texts, (std::vector<std::u16string>{u"2", u"100002", u"s10", u"小城", u"邓丽君", u"粤语", u"电影-其它",
                                                u" 是", u"  2", u"XC", u"50"}));
}

// The Song folder is searched before the configured folders, and extensions match regardless of
// case. 100001 exists in both places, so the copy in the Song folder is returned. An unknown or
// empty number gives an empty path.
TEST_F(AllSongRowsTest, PreviewFileIsFoundFolderByFolderWithoutCase) {
  namespace fs = std::filesystem;
  const fs::path other = venue_.Base() / "More";
  fs::create_directories(other);
  std::ofstream(venue_.Folder() / "Song" / "100001.ZRV") << "v";
  std::ofstream(other / "100002.Zrd") << "d";
  std::ofstream(other / "100001.zrv") << "second";
  // Saves the extra folder in the player settings so ResolvePreviewFile searches it.
  records::PlayerSettings settings = records::LoadPlayerSettings(venue_.Database());
  settings.Folders = {text::Utf8ToUtf16(other.string())};
  ASSERT_TRUE(records::SavePlayerSettings(venue_.Database(), settings));
  EXPECT_EQ(rows_.ResolvePreviewFile(u"100001"), venue_.Folder() / "Song" / "100001.ZRV");
  EXPECT_EQ(rows_.ResolvePreviewFile(u"100002"), other / "100002.Zrd");
  EXPECT_EQ(rows_.ResolvePreviewFile(u"100003"), fs::path());
  EXPECT_EQ(rows_.ResolvePreviewFile(u""), fs::path());
}

TEST(AllSongCodes, LibraryTextsMapFirstMatchWins) {
  const struct {
    std::u16string_view text;
    int language;
    int type;
  } cases[] = {
      {u"国语", 0, 9},   {u"戏曲", 0, 72},  {u"粤国", 1, 9},  {u"台语", 2, 9},   {u"韩语", 5, 9},
      {u"FM", 6, 2},     {u"fm", 6, 9},     {u"FM ", 6, 9},   {u"生日", 6, 5},   {u"生日歌", 6, 5},
      {u"的士高", 6, 81}, {u"舞曲", 6, 89},  {u"相声小品", 6, 79}, {u"", 6, 9}, {u"热门", 6, 1},
  };
  // Matches are exact and case-sensitive: "fm" and "FM " fall to the defaults, language 6 and type
  // 9, as the empty text does. 生日歌 gets the same type as 生日.
  for (const auto& c : cases) {
    EXPECT_EQ(LanguageCodeOf(c.text), c.language) << text::Utf16ToUtf8(c.text);
    EXPECT_EQ(TypeCodeOf(c.text), c.type) << text::Utf16ToUtf8(c.text);
  }
}

}  // namespace
}  // namespace zr::admin
