#include "scanner/export/song_list_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/dbf/dbf_file.h"
#include "song_tree.h"

namespace fs = std::filesystem;
using namespace zr::scanner;
using zr::scanner::testing::SongTree;

namespace {

std::string Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

SongEntry Entry(int index, std::string title, std::string singer, std::string path) {
  SongEntry entry;
  entry.Index = index;
  entry.Title = std::move(title);
  entry.Singer = std::move(singer);
  entry.WordNum = 3;
  entry.PY = "ABC";
  entry.FilePath = std::move(path);
  return entry;
}

constexpr std::size_t kHeader = 481, kRecord = 289;

TEST(SongListWriter, WritesTheScannersHeaderAndRecords) {
  SongTree tree("zrs");
  const fs::path file = tree.Path() / "out.zrs";
  const std::vector<SongEntry> entries = {Entry(0, "月亮", "邓丽君", "/srv/ktv/邓丽君/月亮.mpg"),
                                          Entry(1, "B", "S", "/b.mpg"), Entry(2, "C", "S", "/c.mpg")};
  ASSERT_EQ(WriteSongList(file, entries, 900001), SongListResult::kWritten);
  const std::string bytes = Bytes(file);
  ASSERT_EQ(bytes.size(), kHeader + 3 * kRecord + 1);
  EXPECT_EQ(bytes.substr(0, 12), std::string("\x03\x06\x0a\x1c\x03\x00\x00\x00\xe1\x01\x21\x01", 12));
  EXPECT_EQ(bytes.substr(12, 20), std::string(20, '\0'));
  EXPECT_EQ(bytes.substr(32, 32), std::string("SONGID\0\0\0\0\0C\0\0\0\0\x0a", 17) + std::string(15, '\0'));
  EXPECT_EQ(bytes[kHeader - 1], 0x0D);
  EXPECT_EQ(bytes.back(), 0x1A);
  for (int i = 0; i < 3; ++i) {
    const std::string record = bytes.substr(kHeader + i * kRecord, kRecord);
    EXPECT_EQ(record.substr(0, 11), "x90000" + std::to_string(i + 1) + "    ");
  }
  const std::string first = bytes.substr(kHeader, kRecord);
  EXPECT_EQ(first.substr(11, 50), zr::text::Utf8ToGbk("月亮") + std::string(46, ' '));
  EXPECT_EQ(first.substr(91, 6 * 4), "     1     0     0     3");
  EXPECT_EQ(first.substr(115, 16), "ABC" + std::string(13, ' '));
  EXPECT_EQ(first.substr(131, 30), "     0     0     1     0     0");
}

TEST(SongListWriter, CutsLongTextAtWholeCharacters) {
  SongTree tree("cut");
  const fs::path file = tree.Path() / "cut.zrs";
  // 51 ASCII bytes, and 25 Chinese characters after one ASCII byte (51 bytes in GBK). A path is
  // never cut: cut, it would name another file, so its entry is left out instead.
  const std::vector<SongEntry> entries = {Entry(0, std::string(51, 'a'), "S", "/" + std::string(127, 'p')),
                                          Entry(1, "a" + [] { std::string s; for (int i = 0; i < 25; ++i) s += "歌"; return s; }(), "S", "/y"),
                                          Entry(2, "long", "S", "/" + std::string(200, 'q'))};
  std::vector<LeftOutFile> leftOut;
  ASSERT_EQ(WriteSongList(file, entries, 900001, &leftOut), SongListResult::kWritten);
  EXPECT_EQ(leftOut, (std::vector<LeftOutFile>{{"/" + std::string(200, 'q'), zr::records::SongListPathFit::kTooLong}}));
  const std::string bytes = Bytes(file);
  ASSERT_EQ(bytes.size(), kHeader + 2 * kRecord + 1);
  EXPECT_EQ(bytes.substr(kHeader + 11, 50), std::string(50, 'a'));
  EXPECT_EQ(bytes.substr(kHeader + 161, 128), "/" + std::string(127, 'p'));
  // The 25th character would need bytes 50 and 51: it is left out rather than split.
  std::string song;
  for (int i = 0; i < 24; ++i) song += "歌";
  EXPECT_EQ(bytes.substr(kHeader + kRecord + 11, 50), zr::text::Utf8ToGbk("a" + song) + " ");
}

// Names the scan took as bytes: GBK ones go in unchanged, UTF-8 ones as their GBK text.
TEST(SongListWriter, GbkNamesKeepTheirBytes) {
  SongTree tree("gbk_list");
  const fs::path file = tree.Path() / "gbk.zrs";
  const std::string gbkTitle = "\xD4\xC2\xC1\xC1";  // 月亮 as it was on a Windows disk
  const std::vector<SongEntry> entries = {Entry(0, gbkTitle, "歌手", "/歌/" + gbkTitle + ".mpg")};
  ASSERT_EQ(WriteSongList(file, entries, 900001), SongListResult::kWritten);
  const std::string bytes = Bytes(file);
  EXPECT_EQ(bytes.substr(kHeader + 11, 4), gbkTitle);
  EXPECT_EQ(bytes.substr(kHeader + 61, 4), "\xB8\xE8\xCA\xD6");
  EXPECT_EQ(bytes.substr(kHeader + 161, 12), "/\xB8\xE8/" + gbkTitle + ".mpg");
}

// A song list carries a path as GBK in 128 bytes: a file whose path it cannot carry would come
// back as a row naming a file that does not exist. Such a file is left out of the list and named
// with the reason; every record written names its file again as the import reads it, under the
// number the scan gave it.
TEST(SongListWriter, LeavesOutFilesWhosePathTheListCannotCarry) {
  using zr::records::SongListPathFit;
  SongTree tree("odd_paths");
  const std::size_t room = 128 - tree.Root().size() - std::string("S/.mpg").size();
  ASSERT_GT(room, 20u) << "a temporary folder this long leaves no room for names";
  const struct {
    std::string file;  // below the root
    SongListPathFit fit;
  } cases[] = {
      {"S/月亮代表我的心.mpg", SongListPathFit::kFits},
      {"S/\xD4\xC2\xC1\xC1.mpg", SongListPathFit::kFits},               // GBK bytes: 月亮
      {"S/" + std::string(room, 'a') + ".mpg", SongListPathFit::kFits},  // 128 bytes exactly
      {"S/" + std::string(room + 1, 'b') + ".mpg", SongListPathFit::kTooLong},
      // Counted in GBK bytes: "歌" is three bytes of UTF-8 but two of GBK.
      {"S/" + std::string(room - 2, 'c') + "歌.mpg", SongListPathFit::kFits},
      {"S/" + std::string(room - 1, 'd') + "歌.mpg", SongListPathFit::kTooLong},
      {"S/\xF0\x9F\x98\x80.mpg", SongListPathFit::kNotGbk},  // an emoji
      {"S/\xE0\xB8\x81.mpg", SongListPathFit::kNotGbk},       // Thai
      {"S/\xFF\xFE.mpg", SongListPathFit::kNotGbk},            // neither UTF-8 nor GBK
      {"\xF0\x9F\x8E\xA4/a.mpg", SongListPathFit::kNotGbk},   // in the singer's name
  };
  std::vector<LeftOutFile> expectedLeftOut;
  std::vector<std::string> expectedWritten;
  for (const auto& c : cases) {
    tree.File(c.file);
    if (c.fit == SongListPathFit::kFits) {
      expectedWritten.push_back(tree.Root() + c.file);
    } else {
      expectedLeftOut.push_back({tree.Root() + c.file, c.fit});
    }
  }
  CKTVDir scan(tree.Root());
  ASSERT_TRUE(scan.Scan());
  ASSERT_EQ(scan.SongCount(), static_cast<int>(std::size(cases)));
  const fs::path file = tree.Path() / "odd.zrs";
  std::vector<LeftOutFile> leftOut;
  ASSERT_EQ(WriteSongList(file, scan.Entries(), 900001, &leftOut), SongListResult::kWritten);
  const auto byPath = [](const LeftOutFile& a, const LeftOutFile& b) { return a.path < b.path; };
  std::sort(leftOut.begin(), leftOut.end(), byPath);
  std::sort(expectedLeftOut.begin(), expectedLeftOut.end(), byPath);
  EXPECT_EQ(leftOut, expectedLeftOut);

  zr::CDbfFile dbf;
  ASSERT_EQ(dbf.Open(file, zr::CDbfFile::kReadOnly), 1);
  ASSERT_EQ(dbf.GetRecordCount(), static_cast<long>(expectedWritten.size()));
  std::vector<std::string> written;
  for (long n = 1; n <= dbf.GetRecordCount(); ++n) {
    ASSERT_EQ(dbf.GoTo(n), 1);
    // As the import stores it, and as the programs then look the file up.
    const std::u16string stored = zr::text::GbkToUtf16(dbf.GetRawField("FILENAME").value_or(""));
    const zr::system::PathLookup found = zr::system::LookUpIgnoringCase(zr::text::Utf16ToFileName(stored));
    EXPECT_TRUE(found.IsFile()) << zr::text::Utf16ToUtf8(stored);
    written.push_back(found.path.string());
    const auto entry = std::find_if(scan.Entries().begin(), scan.Entries().end(),
                                    [&](const SongEntry& e) { return e.FilePath == found.path.string(); });
    ASSERT_NE(entry, scan.Entries().end());
    EXPECT_EQ(dbf.GetRawField("SONGID"), std::to_string(900001 + entry->Index));
  }
  std::sort(written.begin(), written.end());
  std::sort(expectedWritten.begin(), expectedWritten.end());
  EXPECT_EQ(written, expectedWritten);
}

// The check itself, also on paths a scan never makes (the reader trims blanks at either end).
TEST(SongListPath, WhatTheFieldCanCarry) {
  using zr::records::SongListPathFit;
  const std::pair<std::string, SongListPathFit> cases[] = {
      {"/s/a.mpg", SongListPathFit::kFits},
      {"/s/a b.mpg", SongListPathFit::kFits},
      {"", SongListPathFit::kFits},
      {" /s/a.mpg", SongListPathFit::kBlankAtEnd},
      {"/s/a.mpg ", SongListPathFit::kBlankAtEnd},
      {"/s/" + std::string(125, 'x'), SongListPathFit::kFits},
      {"/s/" + std::string(126, 'x'), SongListPathFit::kTooLong},
      {"/s/\xC3\xA9.mpg", SongListPathFit::kFits},         // é is in GBK
      {"/s/\xEA\xB0\x80.mpg", SongListPathFit::kNotGbk},  // Hangul 가
  };
  for (const auto& [path, fit] : cases) EXPECT_EQ(zr::records::CheckSongListPath(path), fit) << path;
  for (const auto fit : {SongListPathFit::kNotGbk, SongListPathFit::kTooLong, SongListPathFit::kBlankAtEnd})
    EXPECT_FALSE(zr::records::SongListPathFitText(fit).empty());
}

TEST(SongListWriter, RefusesNumbersThatDoNotFitSixCharacters) {
  SongTree tree("wide");
  const fs::path file = tree.Path() / "wide.zrs";
  const std::vector<SongEntry> entries = {Entry(0, "A", "S", "/a"), Entry(1, "B", "S", "/b")};
  EXPECT_EQ(WriteSongList(file, entries, 999999), SongListResult::kNumberTooWide);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_EQ(WriteSongList(file, entries, 999998), SongListResult::kWritten);
  EXPECT_EQ(WriteSongList(tree.Path() / "no" / "such.zrs", entries, 1), SongListResult::kCannotWrite);
}

TEST(SongListWriter, FileNameGetsTheZrsEnding) {
  const std::pair<const char*, const char*> cases[] = {
      {"/a/list.zrs", "/a/list.zrs"}, {"/a/LIST.ZRS", "/a/LIST.ZRS"}, {"/a/list", "/a/list.zrs"},
      {"/a/list.zrs.txt", "/a/list.zrs.txt.zrs"}, {"zrs", "zrs.zrs"}};
  for (auto [chosen, saved] : cases) EXPECT_EQ(SongListFileName(chosen), saved) << chosen;
}

// The file of a real scan, read back by our dBase reader and by an outside one (python3-dbf).
class ScannedSongList : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeVenue();
    CKTVDir scan(tree_.Root());
    ASSERT_TRUE(scan.Scan());
    entries_ = scan.Entries();
    file_ = tree_.Path() / "venue.zrs";
    ASSERT_EQ(WriteSongList(file_, entries_, 900001), SongListResult::kWritten);
  }

  // Each record as the values of its 14 fields, UTF-8, in field order.
  std::vector<std::vector<std::string>> Expected() const {
    std::vector<std::vector<std::string>> rows;
    for (const SongEntry& e : entries_) {
      rows.push_back({std::to_string(900001 + e.Index), e.Title, e.Singer, std::to_string(e.Type),
                      std::to_string(e.Lang), std::to_string(e.HC), std::to_string(e.WordNum), e.PY,
                      std::to_string(e.DBCount), std::to_string(e.WavCount), std::to_string(e.WavType),
                      std::to_string(e.WavValue), std::to_string(e.WavSpeed), e.FilePath});
    }
    return rows;
  }

  SongTree tree_{"readback"};
  std::vector<SongEntry> entries_;
  fs::path file_;
};

const char* const kFieldNames[] = {"SONGID", "NAME", "SINGER", "TYPE", "LANG", "HC", "WORDNUM",
                                   "PY", "DBCOUNT", "WAVCOUNT", "WAVTYPE", "WAVVALUE", "WAVSPEED", "FILENAME"};

TEST_F(ScannedSongList, ReadsBackThroughCDbfFile) {
  zr::CDbfFile dbf;
  ASSERT_EQ(dbf.Open(file_), 1);
  const auto expected = Expected();
  ASSERT_EQ(dbf.GetRecordCount(), static_cast<long>(expected.size()));
  ASSERT_GT(expected.size(), 10u);
  ASSERT_EQ(dbf.GoTop(), 1);
  for (const auto& row : expected) {
    EXPECT_EQ(dbf.GetRecordFlag(), 'x');
    for (std::size_t f = 0; f < std::size(kFieldNames); ++f) {
      EXPECT_EQ(zr::text::GbkToUtf8(dbf.GetField(kFieldNames[f]).value_or("?")), row[f]) << kFieldNames[f];
    }
    dbf.Skip(1);
  }
}

TEST_F(ScannedSongList, ReadsBackThroughPython3Dbf) {
  if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "python3 is not installed";
  const fs::path script = tree_.Path() / "read.py";
  // python3-dbf insists on a ".dbf" name and on a blank or "*" flag byte; the copy it reads has
  // the flag bytes, checked here to be "x", blanked.
  std::ofstream(script) << "import sys, dbf\n"
                           "data = bytearray(open(sys.argv[1], 'rb').read())\n"
                           "head, size, count = 481, 289, int.from_bytes(data[4:8], 'little')\n"
                           "for i in range(count):\n"
                           "    assert data[head + i * size] == ord('x'), i\n"
                           "    data[head + i * size] = ord(' ')\n"
                           "copy = sys.argv[1] + '.dbf'\n"
                           "open(copy, 'wb').write(data)\n"
                           "t = dbf.Table(copy, codepage='cp936')\n"
                           "t.open(dbf.READ_ONLY)\n"
                           "print(len(t), t.field_names)\n"
                           "for r in t:\n"
                           "    print('\\t'.join(str(v).strip() for v in r))\n"
                           "t.close()\n";
  const std::string command = "/usr/bin/python3 '" + script.string() + "' '" + file_.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_TRUE(pipe);
  std::vector<std::string> lines;
  std::array<char, 4096> buffer{};
  std::string line;
  while (std::fgets(buffer.data(), buffer.size(), pipe.get())) {
    line += buffer.data();
    if (!line.empty() && line.back() == '\n') {
      line.pop_back();
      lines.push_back(line);
      line.clear();
    }
  }
  const auto expected = Expected();
  ASSERT_EQ(lines.size(), expected.size() + 1) << (lines.empty() ? "" : lines[0]);
  EXPECT_EQ(lines[0], std::to_string(expected.size()) +
                          " ['songid', 'name', 'singer', 'type', 'lang', 'hc', 'wordnum', 'py', 'dbcount', "
                          "'wavcount', 'wavtype', 'wavvalue', 'wavspeed', 'filename']");
  for (std::size_t i = 0; i < expected.size(); ++i) {
    std::string joined;
    for (const std::string& value : expected[i]) joined += (joined.empty() ? "" : "\t") + value;
    EXPECT_EQ(lines[i + 1], joined);
  }
}

}  // namespace
