/*
 * Tests the queue file. QueueFilePath places it in the Setup folder under a machine id.
 * SaveQueueFile writes a 52-byte header and then one 432-byte record per song, and LoadQueueFile
 * reads it back against a given current time. The fixture gives each test its own folder plus
 * helpers for raw bytes; tests cut or overwrite saved bytes to check how loading treats short,
 * foreign, corrupt or stale files. Records come back only from a valid header less than thirty
 * minutes old, and never more of them than there are whole records in the file.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "player/queue/queue_file.h"

namespace fs = std::filesystem;
using namespace zr::player;
using zr::records::SongRecord;

namespace {

// The id carries n's last digit (n = 3 gives "03123"), the name a letter 'A' + n, and the counts
// scale with n, so each position is distinct and record order can be checked after a load. Ids
// repeat every ten.
SongRecord Song(int n) {
  SongRecord s;
  s.SongID = u"0" + std::u16string(1, char16_t(u'0' + n % 10)) + u"123";
  s.Name = u"歌" + std::u16string(1, char16_t(u'A' + n));
  s.Singer = u"歌手";
  s.FileName = u"Song\\" + s.SongID + u".zrv";
  s.WavCount = n;
  s.WavSpeed = 10 * n;
  return s;
}

// Gives Song(0) to Song(count - 1), in that order.
std::vector<SongRecord> Songs(int count) {
  std::vector<SongRecord> songs;
  for (int i = 0; i < count; ++i) songs.push_back(Song(i));
  return songs;
}

// 2026-12-15 20:00:00.500, and that time moved by `minutes`.
SystemTime At(int minutes = 0, int seconds = 0) {
  SystemTime t{2026, 12, 2, 15, 20, 0, 0, 500};
  // Seconds from midnight of the base day, moved by the arguments; whole days carry into Day only.
  // At(30) gives 72000 + 1800 = 73800 s, which is 20:30:00. At(-60) gives 68400 s, which is
  // 19:00:00 on the same day.
  int total = 20 * 3600 + minutes * 60 + seconds;
  t.Day = static_cast<std::uint16_t>(15 + total / 86400);
  total %= 86400;
  t.Hour = static_cast<std::uint16_t>(total / 3600);
  t.Minute = static_cast<std::uint16_t>(total / 60 % 60);
  t.Second = static_cast<std::uint16_t>(total % 60);
  return t;
}

class QueueFileTest : public ::testing::Test {
 protected:
  // The folder is named after the process and the test, and removed first so leftovers cannot
  // change a result.
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("zr_queue_file_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // Only the root folder exists here, so WriteBytes creates the file's Setup folder itself.
    file_ = QueueFilePath(folder_, "KTV_room-1");
  }
  void TearDown() override { fs::remove_all(folder_); }

  void WriteBytes(const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file_.parent_path());
    std::ofstream(file_, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> ReadBytes() {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A saved file of `records`, then its bytes with RecordCount replaced and cut to `size`.
  std::vector<std::uint8_t> SavedBytes(int records, int advice = 0) {
    // The header starts at its defaults apart from AdviceCount. The save writes the signature,
    // Saved, the time and RecordCount itself, as the layout test shows.
    QueueFileHeader header;
    header.AdviceCount = advice;
    EXPECT_TRUE(SaveQueueFile(file_, header, Songs(records), At()));
    return ReadBytes();
  }

  fs::path folder_;
  fs::path file_;
};

TEST_F(QueueFileTest, PathIsTheSetupFolderWithTheMachineId) {
  EXPECT_EQ(file_, folder_ / "Setup" / "KTV_room-1.dat");
  // When a lower-case setup folder already exists, the path uses that folder.
  fs::create_directories(folder_ / "setup");
  EXPECT_EQ(QueueFilePath(folder_, "x"), folder_ / "setup" / "x.dat");
}

TEST_F(QueueFileTest, SavedHeaderHasTheFixedLayout) {
  const auto bytes = SavedBytes(2, 3);
  // 52 header bytes plus two records of 432 give 916 bytes.
  ASSERT_EQ(bytes.size(), 52u + 2 * 432u);
  // The signature is 8 UTF-16 little-endian code units in 16 bytes, followed by zeros up to offset
  // 24.
  const std::uint8_t signature[] = {'Z', 0, 'R', 0, 'P', 0, 'L', 0, 'Y', 0, '1', 0, '.', 0, '0', 0};
  EXPECT_TRUE(std::equal(std::begin(signature), std::end(signature), bytes.begin()));
  EXPECT_TRUE(std::all_of(bytes.begin() + 16, bytes.begin() + 24, [](auto b) { return b == 0; }));
  EXPECT_EQ(bytes[24], 1);                                   // Saved
  // Multi-byte fields are little-endian, low byte first.
  EXPECT_EQ(bytes[28] | bytes[29] << 8, 2026);               // year
  EXPECT_EQ(bytes[30], 12);                                  // month
  EXPECT_EQ(bytes[34], 15);                                  // day
  EXPECT_EQ(bytes[36], 20);                                  // hour
  EXPECT_EQ(bytes[42] | bytes[43] << 8, 500);                // milliseconds
  EXPECT_EQ(bytes[44], 3);                                   // AdviceCount as held
  // RecordCount is the number of songs given, not the header's default.
  EXPECT_EQ(bytes[48], 2);                                   // RecordCount
  const auto first = Song(0).ToBytes();
  EXPECT_TRUE(std::equal(first.begin(), first.end(), bytes.begin() + 52));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file_.parent_path()), fs::directory_iterator()), 1);
}

TEST_F(QueueFileTest, RecordsComeBackOnlyFromASaveLessThanThirtyMinutesAgo) {
  SavedBytes(3, 4);
  struct Case {
    const char* what;
    SystemTime now;
    int saved;
    std::size_t restored;
  };
  // A "now" earlier than the save still restores. Thirty minutes or more rejects the records and
  // reports Saved 0, while AdviceCount and RecordCount still come from the file.
  const Case cases[] = {
      {"same moment", At(), 1, 3},
      {"29 minutes", At(29), 1, 3},
      {"29:59.499", At(29, 59), 1, 3},
      {"30 minutes", At(30), 0, 0},
      {"a day", At(24 * 60), 0, 0},
      {"clock set back an hour", At(-60), 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const LoadedQueue loaded = LoadQueueFile(file_, c.now);
    EXPECT_EQ(loaded.Header.Saved, c.saved);
    EXPECT_EQ(loaded.Header.AdviceCount, 4);  // kept either way
    EXPECT_EQ(loaded.Header.RecordCount, 3);
    ASSERT_EQ(loaded.Records.size(), c.restored);
    for (std::size_t i = 0; i < c.restored; ++i) EXPECT_EQ(loaded.Records[i], Song(int(i)));
  }
}

TEST_F(QueueFileTest, FilesThatAreNotQueueFilesGiveAZeroHeader) {
  const auto good = SavedBytes(1, 2);
  std::vector<std::uint8_t> wrong = good;
  // One signature byte changed makes the file foreign.
  wrong[2] = 'X';
  struct Case {
    const char* what;
    std::optional<std::vector<std::uint8_t>> bytes;  // nothing: no file
  };
  // Every case must give the default header: no file, no bytes, one byte short of a header, or
  // another signature.
  const Case cases[] = {
      {"missing", std::nullopt},
      {"empty", std::vector<std::uint8_t>{}},
      {"51 bytes", std::vector<std::uint8_t>(good.begin(), good.begin() + 51)},
      {"other signature", wrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(file_);
    if (c.bytes) WriteBytes(*c.bytes);
    const LoadedQueue loaded = LoadQueueFile(file_, At(1));
    EXPECT_EQ(loaded.Header, QueueFileHeader());
    EXPECT_TRUE(loaded.Records.empty());
  }
}

TEST_F(QueueFileTest, RecordCountIsReadOnlyAsFarAsTheFileGoes) {
  struct Case {
    const char* what;
    int stored;          // whole records in the file
    std::size_t cut;     // bytes taken off its end
    std::int32_t count;  // RecordCount written over the saved one
    std::size_t restored;
  };
  // The restored count is the smaller of the announced count and the whole records present. For
  // example, 3 records less 100 bytes leaves (1348 - 100 - 52) / 432 = 2, and a negative count
  // gives none. The header still reports the value written.
  const Case cases[] = {
      {"five announced, two and a part there", 3, 100, 5, 2},
      {"a billion announced", 2, 0, 1000000000, 2},
      {"fewer announced than stored", 3, 0, 1, 1},
      {"negative count", 3, 0, -7, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = SavedBytes(c.stored);
    bytes.resize(bytes.size() - c.cut);
    // Writes the count little-endian over bytes 48 to 51.
    for (int i = 0; i < 4; ++i) bytes[48 + i] = static_cast<std::uint8_t>(std::uint32_t(c.count) >> (8 * i));
    WriteBytes(bytes);
    const LoadedQueue loaded = LoadQueueFile(file_, At(5));
    EXPECT_EQ(loaded.Records.size(), c.restored);
    EXPECT_EQ(loaded.Header.RecordCount, c.count);
  }
}

TEST_F(QueueFileTest, AnImpossibleSaveTimeRestoresNothing) {
  auto bytes = SavedBytes(2);
  // A save time that is no real date counts as not saved.
  bytes[30] = 13;  // month 13
  WriteBytes(bytes);
  const LoadedQueue loaded = LoadQueueFile(file_, At(1));
  EXPECT_EQ(loaded.Header.Saved, 0);
  EXPECT_TRUE(loaded.Records.empty());
}

// Lengths are random up to 1999 bytes. On even rounds, buffers of at least 52 bytes get a valid
// header announcing up to 9 records, so record parsing runs over random bytes.
TEST_F(QueueFileTest, RandomBytesNeverReadPastTheFile) {
  std::mt19937 random(20261215);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::uint8_t> bytes(random() % 2000);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    if (round % 2 == 0 && bytes.size() >= 52) {
      // A real header over random records, so the records are read too.
      const auto head = QueueFileHeader{std::u16string(QueueFileHeader::kSignature), 1, At(),
                                        0, static_cast<std::int32_t>(random() % 10)}.ToBytes();
      std::copy(head.begin(), head.end(), bytes.begin());
    }
    WriteBytes(bytes);
    const LoadedQueue loaded = LoadQueueFile(file_, At(1));
    // For example, 1000 bytes hold (1000 - 52) / 432 = 2 whole records.
    const std::size_t whole = bytes.size() >= 52 ? (bytes.size() - 52) / 432 : 0;
    ASSERT_LE(loaded.Records.size(), whole);
    for (const SongRecord& r : loaded.Records) {
      // Text fields must stay within their fixed sizes of 16 and 128 units, whatever the bytes
      // held.
      ASSERT_LE(r.SongID.size(), 16u);
      ASSERT_LE(r.FileName.size(), 128u);
    }
  }
}

TEST_F(QueueFileTest, SaveThatCannotWriteKeepsTheOldFile) {
  SavedBytes(2);
  const auto before = ReadBytes();
  QueueFileHeader header;
  // A folder where the temporary file should go.
  fs::create_directories(file_.string() + ".tmp");
  // The temporary path is a folder, so writing there fails, and the existing file must stay byte
  // for byte the same.
  EXPECT_FALSE(SaveQueueFile(file_, header, Songs(5), At(1)));
  EXPECT_EQ(ReadBytes(), before);
  // A Setup "folder" that is a file.
  const fs::path blocked = folder_ / "blocked" / "Setup" / "x.dat";
  fs::create_directories(folder_ / "blocked");
  std::ofstream(folder_ / "blocked" / "Setup") << "not a folder";
  // A Setup path that is a plain file makes the save return false.
  EXPECT_FALSE(SaveQueueFile(blocked, header, Songs(1), At()));
}

// A stored FileName is whole or empty: a path cut to its 127 characters could name another file
// after a reload.
TEST_F(QueueFileTest, AFileNameComesBackWholeOrEmpty) {
  // The folder is 12 UTF-16 units, so `whole` is exactly 127. A name that would not fit whole
  // comes back empty, while the SongID and the next record are untouched.
  const std::u16string folder = u"/mnt/d/自添歌曲/";
  const std::u16string whole = folder + std::u16string(127 - folder.size(), u'歌');
  const struct {
    const char* name;
    std::u16string file;
    std::u16string back;
  } cases[] = {
      {"127 characters", whole, whole},
      {"128 characters", whole + u'歌', u""},
      {"200 characters", folder + std::u16string(196 - folder.size(), u'歌') + u".mp3", u""},
      // 126 units and a pair: the pair would be the 127th and 128th unit.
      {"a pair across the end", folder + std::u16string(126 - folder.size(), u'a') + u"\U0001F3A4", u""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<SongRecord> songs = Songs(2);
    songs[0].FileName = c.file;
    QueueFileHeader header;
    ASSERT_TRUE(SaveQueueFile(file_, header, songs, At()));
    const LoadedQueue loaded = LoadQueueFile(file_, At(1));
    ASSERT_EQ(loaded.Records.size(), 2u);
    EXPECT_EQ(loaded.Records[0].FileName, c.back);
    EXPECT_EQ(loaded.Records[0].SongID, songs[0].SongID);
    EXPECT_EQ(loaded.Records[1], songs[1]);
  }
}

// The player may be killed at any moment, also while it rewrites the queue file: what a restart
// finds is then one whole queue, the one before or the one being written.
TEST_F(QueueFileTest, KilledWhileSavingLeavesOneWholeQueue) {
  QueueFileHeader header;
  ASSERT_TRUE(SaveQueueFile(file_, header, Songs(3), At()));
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The child saves in an endless loop, alternating 3 and 40 records. Kill delays of 20, 35, 50,
    // 65 and 80 ms land the kill at different points of a save.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      QueueFileHeader h;
      for (int i = 0;; ++i) SaveQueueFile(file_, h, Songs(i % 2 ? 40 : 3), At());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + 15 * attempt));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Twenty-nine minutes is inside the window, so whichever queue survived must show as saved
    // with its records.
    const LoadedQueue loaded = LoadQueueFile(file_, At(29));
    ASSERT_EQ(loaded.Header.Saved, 1);
    ASSERT_TRUE(loaded.Records.size() == 3 || loaded.Records.size() == 40) << loaded.Records.size();
    // RecordCount matching the records shows that header and records come from the same save.
    EXPECT_EQ(loaded.Header.RecordCount, static_cast<std::int32_t>(loaded.Records.size()));
    for (std::size_t i = 0; i < loaded.Records.size(); ++i) {
      EXPECT_EQ(loaded.Records[i], Song(int(i)));
    }
  }
  // After a kill the restart at 30 minutes restores none.
  EXPECT_TRUE(LoadQueueFile(file_, At(30)).Records.empty());
}

}  // namespace
