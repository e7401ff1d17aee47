#include "shared/dbf/dbf_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using zr::CDbfFile;
using zr::DbfFieldDescriptor;

namespace {

class DbfFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("zr_dbf_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
            "_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Bytes(const fs::path& file) const {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
};

// A one-byte lock of an open file description, as another dBase program takes it.
bool LockByte(int fd, off_t offset) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

const std::vector<DbfFieldDescriptor> kSongFields = {
    {"songid", 'C', 10, 0}, {"name", 'C', 50, 0}, {"rec_num", 'N', 8, 0}, {"price", 'N', 7, 2}};

TEST_F(DbfFileTest, CreateWritesHeaderDescriptorsAndEndMarks) {
  const fs::path file = dir_ / "a.dbf";
  const std::vector<DbfFieldDescriptor> fields = {{"SONGID", 'C', 10, 0}, {"NAME", 'C', 50, 0}, {"", 'C', 5, 0},
                                                  {"IGNORED", 'C', 5, 0}};
  CDbfFile dbf;
  ASSERT_EQ(dbf.Create(file, fields), 1);
  EXPECT_EQ(dbf.GetRecordCount(), 0);
  EXPECT_EQ(dbf.Header().headerLength, 97);
  EXPECT_EQ(dbf.Header().recordLength, 61);
  ASSERT_EQ(dbf.Fields().size(), 2u);

  const std::string bytes = Bytes(file);
  ASSERT_EQ(bytes.size(), 98u);
  const zr::DbfDate today = zr::GetToday();
  EXPECT_EQ(bytes[0], 3);
  EXPECT_EQ(bytes[1], today.year % 100);
  EXPECT_EQ(bytes[2], today.month);
  EXPECT_EQ(bytes[3], today.day);
  EXPECT_EQ(bytes.substr(32, 11), std::string("SONGID\0\0\0\0\0", 11));
  EXPECT_EQ(bytes[32 + 11], 'C');
  EXPECT_EQ(bytes[32 + 16], 10);
  EXPECT_EQ(bytes[96], 0x0D);
  EXPECT_EQ(bytes[97], 0x1A);
}

TEST_F(DbfFileTest, CreateRefusesFieldsItCannotStore) {
  CDbfFile dbf;
  const std::vector<std::vector<DbfFieldDescriptor>> bad = {
      {{"TWELVECHARSX", 'C', 10, 0}}, {{"WIDE", 'N', 300, 0}}, {{"NONE", 'C', 0, 0}},
      {{"A", 'C', 40000, 0}, {"B", 'C', 40000, 0}}};
  for (const auto& fields : bad) EXPECT_EQ(dbf.Create(dir_ / "bad.dbf", fields), 0) << fields[0].name;
  EXPECT_EQ(dbf.Create(dir_ / "missing" / "a.dbf", kSongFields), 0);
}

TEST_F(DbfFileTest, AppendedRecordsReadBackByNameTrimmed) {
  const fs::path file = dir_ / "songs.dbf";
  {
    CDbfFile dbf;
    ASSERT_EQ(dbf.Create(file, kSongFields), 1);
    EXPECT_EQ(dbf.PutField("900001", "SONGID"), 1);
    EXPECT_EQ(dbf.PutField("  Song  ", "name"), 1);
    EXPECT_EQ(dbf.PutField("12.345", "PRICE"), 1);
    ASSERT_EQ(dbf.AppendRecord(true), 1);
    EXPECT_EQ(dbf.CurrentRecord(), 1);
    dbf.BlankRecord();
    EXPECT_EQ(dbf.PutFieldInt(-500, "price"), 1);
    ASSERT_EQ(dbf.AppendRecord(true), 1);
    EXPECT_EQ(dbf.GetRecordCount(), 2);
  }
  const std::string bytes = Bytes(file);
  const std::size_t headerLength = 32 + 4 * 32 + 1, recordLength = 1 + 10 + 50 + 8 + 7;
  ASSERT_EQ(bytes.size(), headerLength + 2 * recordLength + 1);
  EXPECT_EQ(bytes.back(), 0x1A);
  // REC_NUM holds the record number right-aligned in eight characters; PRICE two decimals.
  EXPECT_EQ(bytes.substr(headerLength + 61, 8), "       1");
  EXPECT_EQ(bytes.substr(headerLength + 69, 7), "  12.35");
  EXPECT_EQ(bytes.substr(headerLength + recordLength + 69, 7), "-500.00");

  CDbfFile dbf;
  ASSERT_EQ(dbf.Open(file, CDbfFile::kReadWrite), 1);
  ASSERT_EQ(dbf.GetRecordCount(), 2);
  ASSERT_EQ(dbf.GoTop(), 1);
  EXPECT_EQ(dbf.GetRecordFlag(), ' ');
  EXPECT_EQ(dbf.GetField("songid"), "900001");
  EXPECT_EQ(dbf.GetField("NAME"), "Song");
  EXPECT_EQ(dbf.GetField("REC_NUM"), "1");
  EXPECT_EQ(dbf.GetField("NOSUCH"), std::nullopt);
  ASSERT_EQ(dbf.Skip(1), 1);
  EXPECT_EQ(dbf.GetField("NAME"), "");  // blanks only
  EXPECT_EQ(dbf.GetField("REC_NUM"), "2");
  // Past the end: refused, and the current record stays.
  EXPECT_EQ(dbf.Skip(1), 0);
  EXPECT_EQ(dbf.CurrentRecord(), 2);
  EXPECT_EQ(dbf.Skip(0), 1);
  EXPECT_EQ(dbf.GoTo(0), 0);
  EXPECT_EQ(dbf.Skip(-1), 1);
  EXPECT_EQ(dbf.GetField("SONGID"), "900001");
}

TEST_F(DbfFileTest, PutFieldFormatsAndLeavesOutWhatDoesNotFit) {
  CDbfFile dbf;
  const std::vector<DbfFieldDescriptor> fields = {{"N4", 'N', 4, 0}, {"T3", 'C', 3, 0}, {"D", 'N', 6, 1}};
  ASSERT_EQ(dbf.Create(dir_ / "f.dbf", fields), 1);
  struct Case {
    const char* field;
    std::string text;
    int result;
    const char* stored;  // what the field reads afterwards
  };
  const Case cases[] = {
      {"N4", "42", 1, "42"},        {"N4", "12345", 1, "42"},  // too wide: unchanged
      {"N4", "abc", 1, "0"},        {"N4", "-123", 1, "-123"},
      {"T3", "abc", 1, "abc"},      {"T3", "abcd", 1, "abc"},  // too wide: unchanged
      {"T3", std::string(256, 'x'), 0, "abc"},
      {"D", "3.14159", 1, "3.1"},   {"D", "x", 1, "0.0"},
      {"NOSUCH", "1", 0, nullptr},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dbf.PutField(c.text, c.field), c.result) << c.field << " " << c.text;
    if (c.stored) {
      EXPECT_EQ(dbf.GetField(c.field), c.stored) << c.field << " " << c.text;
    }
  }
}

TEST_F(DbfFileTest, TextFieldsReplaceDateMarksButNumbersDoNot) {
  CDbfFile dbf;
  const std::vector<DbfFieldDescriptor> fields = {{"T", 'C', 12, 0}, {"M", 'M', 10, 0}};
  ASSERT_EQ(dbf.Create(dir_ / "d.dbf", fields), 1);
  ASSERT_EQ(dbf.PutField("A$YB$M$D$X$", "T"), 1);
  ASSERT_EQ(dbf.PutField("0000000012", "M"), 1);  // a memo field holds its block number as text
  const zr::DbfDate today = zr::GetToday();
  char expected[32];
  std::snprintf(expected, sizeof expected, "A%02dB%02d%02d$X$", today.year % 100, today.month, today.day);
  EXPECT_EQ(dbf.GetField("T"), expected);
  EXPECT_EQ(dbf.GetField("M"), "0000000012");
}

TEST_F(DbfFileTest, WideTextFieldUsesSixteenBitWidth) {
  const fs::path file = dir_ / "w.dbf";
  {
    CDbfFile dbf;
    const std::vector<DbfFieldDescriptor> fields = {{"LONG", 'C', 300, 0}};
    ASSERT_EQ(dbf.Create(file, fields), 1);
    ASSERT_EQ(dbf.PutField(std::string(255, 'q'), "LONG"), 1);
    ASSERT_EQ(dbf.AppendRecord(), 1);
  }
  CDbfFile dbf;
  ASSERT_EQ(dbf.Open(file, CDbfFile::kReadOnly), 1);
  EXPECT_EQ(dbf.Fields().at(0).width, 300);
  ASSERT_EQ(dbf.GoTop(), 1);
  EXPECT_EQ(dbf.GetField("LONG"), std::string(255, 'q'));
  // A read-only table cannot be appended to.
  EXPECT_EQ(dbf.AppendRecord(), 0);
}

TEST_F(DbfFileTest, EverythingFailsWhenNotOpen) {
  CDbfFile dbf;
  EXPECT_EQ(dbf.GetRecordCount(), -1);
  EXPECT_EQ(dbf.RefreshRecordCount(), -1);
  EXPECT_EQ(dbf.GoTop(), 0);
  EXPECT_EQ(dbf.Skip(1), 0);
  EXPECT_EQ(dbf.GetField("A"), std::nullopt);
  EXPECT_EQ(dbf.PutField("1", "A"), 0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(dbf.AppendRecord(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " .. handle fail .. ");
  EXPECT_EQ(dbf.Open(dir_ / "none.dbf"), 0);
  dbf.Close();
}

TEST_F(DbfFileTest, OpenRefusesBrokenFiles) {
  // A header and one text descriptor NAME of `width`, with the header's lengths as given.
  const auto table = [](int headerLength, int recordLength, int width) {
    std::string head(32, '\0');
    head[0] = 3;
    head[8] = static_cast<char>(headerLength);
    head[10] = static_cast<char>(recordLength);
    std::string field(32, '\0');
    field.replace(0, 4, "NAME");
    field[11] = 'C';
    field[16] = static_cast<char>(width);
    return head + field + '\x0D' + '\x1A';
  };
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"shorter than a header", "\x03\x06\x0a"},
      {"a field wider than the record", table(65, 10, 200)},
      // Records would start inside the descriptor: an append would overwrite it.
      {"a header length below the descriptors", table(33, 11, 10)},
      {"a header length without the end mark", table(64, 11, 10)},
      // The descriptor area runs to the end of the file with no 0x0D.
      {"descriptors cut off by the end of the file", table(65, 11, 10).substr(0, 64)},
  };
  for (const auto& c : cases) {
    const fs::path file = dir_ / "broken.dbf";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
    CDbfFile dbf;
    EXPECT_EQ(dbf.Open(file), 0) << c.name;
    EXPECT_FALSE(dbf.IsOpen()) << c.name;
  }
  // The same table with its true header length opens.
  std::ofstream(dir_ / "good.dbf", std::ios::binary | std::ios::trunc) << table(65, 11, 10);
  CDbfFile dbf;
  EXPECT_EQ(dbf.Open(dir_ / "good.dbf"), 1);
}

// Bytes this process has read through system calls so far (the kernel's own count).
long long BytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "rchar:") return value;
  }
  return -1;
}

// The descriptors end at the header length: a head that claims 65,535 bytes and never ends its
// descriptors is refused after reading those bytes, however large the file behind it, and the
// largest head the format can hold (2,046 fields) still opens.
TEST_F(DbfFileTest, TheHeadIsReadNoFurtherThanTheHeaderLength) {
  const auto head = [](int headerLength, int recordLength) {
    std::string bytes(32, '\0');
    bytes[0] = 3;
    bytes[8] = static_cast<char>(headerLength & 0xFF);
    bytes[9] = static_cast<char>(headerLength >> 8);
    bytes[10] = static_cast<char>(recordLength & 0xFF);
    bytes[11] = static_cast<char>(recordLength >> 8);
    return bytes;
  };
  const fs::path file = dir_ / "endless.dbf";
  {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << head(65535, 11);
    // 64 MiB of zeros without disk blocks: descriptors of empty names and no end mark.
    fs::resize_file(file, std::uintmax_t{64} << 20);
    CDbfFile dbf;
    const long long before = BytesReadSoFar();
    ASSERT_GE(before, 0);
    EXPECT_EQ(dbf.Open(file), 0);
    EXPECT_FALSE(dbf.IsOpen());
    EXPECT_LE(BytesReadSoFar() - before, 65535 + 4096);
  }
  {
    std::string bytes = head(32 + 32 * 2046 + 1, 1 + 2046);
    for (int i = 0; i < 2046; ++i) {
      std::string field(32, '\0');
      const std::string name = "F" + std::to_string(i);
      field.replace(0, name.size(), name);
      field[11] = 'C';
      field[16] = 1;
      bytes += field;
    }
    bytes += "\x0D\x1A";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    CDbfFile dbf;
    ASSERT_EQ(dbf.Open(file), 1);
    EXPECT_EQ(dbf.GetRecordCount(), 0);
    EXPECT_EQ(dbf.PutField("x", "F2045"), 1);
    EXPECT_EQ(dbf.PutField("x", "F2046"), 0);
  }
}

TEST_F(DbfFileTest, AppendRefusesACountPastTheRecordsOnDisk) {
  const fs::path file = dir_ / "count.dbf";
  const DbfFieldDescriptor fields[] = {{"NAME", 'C', 10, 0}};
  {
    CDbfFile dbf;
    ASSERT_EQ(dbf.Create(file, fields), 1);
    ASSERT_EQ(dbf.PutField("one", "NAME"), 1);
    ASSERT_EQ(dbf.AppendRecord(), 1);
  }
  // The header claims 1,000,000 records; the file holds one.
  std::string bytes = Bytes(file);
  bytes[4] = '\x40', bytes[5] = '\x42', bytes[6] = '\x0F', bytes[7] = 0;
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
  CDbfFile dbf;
  ASSERT_EQ(dbf.Open(file), 1);
  ASSERT_EQ(dbf.PutField("two", "NAME"), 1);
  EXPECT_EQ(dbf.AppendRecord(), 0);
  EXPECT_EQ(Bytes(file), bytes);  // nothing written, no hole made
  EXPECT_EQ(dbf.GoTo(1), 1);
  EXPECT_EQ(dbf.GetField("NAME"), "one");
}

TEST_F(DbfFileTest, AppendWaitsForTheHeaderLockOfAnotherOpen) {
  const fs::path file = dir_ / "locked.dbf";
  CDbfFile writer;
  ASSERT_EQ(writer.Create(file, kSongFields), 1);

  // Another open of the same file holds one of the lock bytes, as another program would. The
  // locks belong to the open file, so even this process's own second open conflicts.
  const int other = ::open(file.c_str(), O_RDWR);
  ASSERT_GE(other, 0);
  ASSERT_TRUE(LockByte(other, 1000000000));

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(writer.AppendRecord(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " .. lock fail .. ");
  EXPECT_EQ(writer.RefreshRecordCount(), 0);

  // The first lock byte was released again when the second could not be had.
  EXPECT_TRUE(LockByte(other, 0x40000000));
  ::close(other);
  EXPECT_EQ(writer.AppendRecord(), 1);
}

TEST_F(DbfFileTest, TwoOpensAppendWithoutOverwritingEachOther) {
  const fs::path file = dir_ / "shared.dbf";
  CDbfFile first, second;
  ASSERT_EQ(first.Create(file, kSongFields), 1);
  ASSERT_EQ(second.Open(file), 1);
  first.PutField("A", "NAME");
  ASSERT_EQ(first.AppendRecord(true), 1);
  second.PutField("B", "NAME");
  ASSERT_EQ(second.AppendRecord(true), 1);  // its header is stale: count 0 when it opened
  ASSERT_EQ(first.RefreshRecordCount(), 2);
  ASSERT_EQ(first.GoTo(1), 1);
  EXPECT_EQ(first.GetField("NAME"), "A");
  ASSERT_EQ(first.GoTo(2), 1);
  EXPECT_EQ(first.GetField("NAME"), "B");
  EXPECT_EQ(first.GetField("REC_NUM"), "2");
}

TEST(DbfText, TrimNarrowBlanksAndToday) {
  const std::pair<std::string, std::string> cases[] = {{"  a b  ", "a b"}, {"    ", ""}, {"", ""}, {"x", "x"}};
  for (auto [in, out] : cases) {
    zr::TrimNarrowBlanks(in);
    EXPECT_EQ(in, out);
  }
  const zr::DbfDate today = zr::GetToday();
  EXPECT_EQ(zr::TodayNumber(), today.year * 10000L + today.month * 100 + today.day);
}

}  // namespace
