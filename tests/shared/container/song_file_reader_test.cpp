// Behaviour of the container reader: track choice and switching, random reads in both modes,
// repositioning, closing while the threads work, damaged containers and small files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "shared/container/container_cipher.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrd_writer.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/stream_reads.h"

namespace fs = std::filesystem;
using namespace zr::container;
using namespace zr::fixtures;

namespace {

const ContainerKeyBytes kKey = {'r', 'e', 'a', 'd', 'e', 'r', '!', '8'};

// A folder with a small AVI and two WAV tracks, and .zrv containers built from them.
struct TrackSongs {
  TrackSongs() : folder("reader_tracks") {
    avi = BuildAvi({{"00dc", Pattern(40000, 1), 0}, {"01wb", Pattern(5000, 2), 0}});
    WriteFileBytes(folder / "a.avi", avi.bytes);
    wav1 = FakeWav(60000, 11);
    wav2 = FakeWav(70000, 22);
    WriteFileBytes(folder / "1.wav", wav1);
    WriteFileBytes(folder / "2.wav", wav2);
  }
  fs::path Write(const std::string& name, bool track1, bool track2, std::uint32_t seed = 5) {
    const fs::path t1 = folder / "1.wav", t2 = folder / "2.wav", out = folder / name;
    ZrvWriteOptions options;
    options.key = kKey;
    options.seed = seed;
    EXPECT_EQ(WriteZrvContainer(out, folder / "a.avi", track1 ? &t1 : nullptr, track2 ? &t2 : nullptr, options), 1);
    return out;
  }
  ScratchFolder folder;
  BuiltAvi avi;
  std::vector<std::uint8_t> wav1, wav2;
};

std::unique_ptr<CSongFileReader> NewReader(bool threaded = true) {
  auto reader = std::make_unique<CSongFileReader>();
  reader->SetContainerKey(kKey);
  reader->SetThreaded(threaded);
  return reader;
}

// Consumes the first `bytes` of the audio stream (streaming on), as playback does.
void Consume(CSongFileReader& reader, std::uint32_t bytes) {
  std::vector<std::uint8_t> buffer(bytes);
  std::uint32_t got = 0;
  reader.SetStreaming(true);
  ASSERT_EQ(reader.GetWavData(0, bytes, buffer.data(), &got), 1);
  ASSERT_EQ(got, bytes);
}

}  // namespace

TEST(SongFileReaderTracks, OpenChoosesTheTrack) {
  TrackSongs songs;
  const fs::path both = songs.Write("both.zrv", true, true);
  const fs::path only2 = songs.Write("only2.zrv", false, true);
  struct Case {
    const fs::path* file;
    int preferred, fixed, swap, chosen;
  } cases[] = {
      {&both, 1, 0, 0, 1},
      {&both, 2, 0, 0, 2},
      {&both, 2, 0, 1, 1},  // backing wanted, vocal on track 2: track 1 carries the backing
      {&both, 1, 0, 1, 2},
      {&both, 1, 2, 0, 1},  // a fixed track takes track 1 ...
      {&both, 2, 2, 1, 1},
      {&only2, 1, 0, 0, 2},  // ... or track 2 when track 1 is absent
      {&only2, 2, 1, 0, 2},
  };
  for (const Case& c : cases) {
    auto reader = NewReader();
    reader->SetTrackPreference(c.preferred, true);
    ASSERT_EQ(reader->Open(c.file->string(), c.fixed, c.swap, nullptr), 1);
    EXPECT_EQ(reader->ChosenTrack(), c.chosen) << c.file->filename() << " preferred " << c.preferred
                                               << " fixed " << c.fixed << " swap " << c.swap;
  }
}

TEST(SongFileReaderTracks, SelectTrackFollowsTheRules) {
  TrackSongs songs;
  const fs::path both = songs.Write("both.zrv", true, true);
  const fs::path only1 = songs.Write("only1.zrv", true, false);

  // Before 20,480 bytes are consumed nothing changes; with the swap flag the vocal version is
  // reported as 2 while track 1 plays.
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "direct");
    auto reader = NewReader(threaded);
    reader->SetTrackPreference(2, true);
    ASSERT_EQ(reader->Open(both.string(), 0, 1, nullptr), 1);
    ASSERT_EQ(reader->ChosenTrack(), 1);
    EXPECT_EQ(reader->SelectTrack(0), 2);
    EXPECT_EQ(reader->ChosenTrack(), 1);
    Consume(*reader, 20480);
    EXPECT_EQ(reader->SelectTrack(0), 2);  // at 20,480 exactly: still held
    EXPECT_EQ(reader->ChosenTrack(), 1);
    Consume(*reader, 20481);
    EXPECT_EQ(reader->SelectTrack(0), 1);  // toggled: track 2 carries the vocal version
    EXPECT_EQ(reader->ChosenTrack(), 2);
    EXPECT_EQ(reader->PreferredTrack(), 1);  // the follow flag keeps the switch
    EXPECT_EQ(reader->SelectTrack(2), 2);    // backing = track 1 with the swap flag
    EXPECT_EQ(reader->ChosenTrack(), 1);
    EXPECT_EQ(reader->SelectTrack(2), 2);
    EXPECT_EQ(reader->ChosenTrack(), 1);
    EXPECT_EQ(reader->SelectTrack(1), 1);
    EXPECT_EQ(reader->ChosenTrack(), 2);
  }
  {
    auto reader = NewReader();
    reader->SetTrackPreference(1, false);
    ASSERT_EQ(reader->Open(both.string(), 0, 0, nullptr), 1);
    Consume(*reader, 30000);
    EXPECT_EQ(reader->SelectTrack(0), 2);
    EXPECT_EQ(reader->PreferredTrack(), 1);  // no follow flag
  }
  {
    // A fixed track answers itself and changes nothing.
    auto reader = NewReader();
    ASSERT_EQ(reader->Open(both.string(), 2, 0, nullptr), 1);
    Consume(*reader, 30000);
    EXPECT_EQ(reader->SelectTrack(0), 2);
    EXPECT_EQ(reader->ChosenTrack(), 1);
  }
  {
    // Marker "2" with one track missing: the engine switches by other means.
    auto reader = NewReader();
    ASSERT_EQ(reader->Open(only1.string(), 0, 0, nullptr), 1);
    EXPECT_EQ(reader->SelectTrack(0), CSongFileReader::kSwitchElsewhere);
    Consume(*reader, 30000);
    EXPECT_EQ(reader->SelectTrack(0), CSongFileReader::kSwitchElsewhere);
  }
}

TEST(SongFileReaderTracks, SwitchingWhileStreamingServesTheNewTrackFromThePosition) {
  TrackSongs songs;
  const fs::path both = songs.Write("both.zrv", true, true);
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "direct");
    auto reader = NewReader(threaded);
    ASSERT_EQ(reader->Open(both.string(), 0, 0, nullptr), 1);
    Consume(*reader, 30000);
    ASSERT_EQ(reader->SelectTrack(0), 2);
    std::vector<std::uint8_t> buffer(10000);
    std::uint32_t got = 0;
    ASSERT_EQ(reader->GetWavData(30000, 10000, buffer.data(), &got), 1);
    ASSERT_EQ(got, 10000u);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), songs.wav2.begin() + 30000));
    // The head of the new track is served after a switch, too.
    ASSERT_EQ(reader->GetWavData(0, 100, buffer.data(), &got), 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 100, songs.wav2.begin()));
    // The track's end: a short read.
    ASSERT_EQ(reader->GetWavData(songs.wav2.size() - 10, 100, buffer.data(), &got), 1);
    EXPECT_EQ(got, 10u);
    ASSERT_EQ(reader->GetWavData(songs.wav2.size(), 100, buffer.data(), &got), 1);
    EXPECT_EQ(got, 0u);
  }
}

// Random reads over every part of each stream serve the same bytes in both modes, streaming or
// not: the head, the ring, the index, the gap after the stored data and past the end.
TEST(SongFileReaderReads, ThreadedAndDirectServeTheSameBytes) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const MediaFixtureSet& media = MediaFixtures();
  struct Stream {
    const fs::path* file;
    int kind;  // 0 video, 1 audio, 2 .zrd
  } streams[] = {{&media.zrv, 0}, {&media.zrv, 1}, {&media.zrd, 2}, {&media.zrd2, 2}};
  for (const Stream& s : streams) {
    for (bool streaming : {false, true}) {
      SCOPED_TRACE(s.file->filename().string() + " kind " + std::to_string(s.kind) + (streaming ? " streaming" : ""));
      CSongFileReader threaded, direct;
      for (CSongFileReader* r : {&threaded, &direct}) {
        r->SetContainerKey(media.key);
        r->SetThreaded(r == &threaded);
        ASSERT_GT(r->Open(s.file->string(), 0, 0, nullptr), 0);
        r->SetStreaming(streaming);
      }
      auto get = [&](CSongFileReader& r, std::uint64_t p, std::uint32_t n, std::uint8_t* out, std::uint32_t* got) {
        return s.kind == 0 ? r.GetAviData(p, n, out, got) : s.kind == 1 ? r.GetWavData(p, n, out, got)
                                                                        : r.GetZrdData(p, n, out, got);
      };
      const std::uint64_t size = s.kind == 0 ? threaded.GetAviSize() : s.kind == 1 ? threaded.GetWavSize()
                                                                                   : threaded.GetZrdSize();
      std::mt19937 random(42 + s.kind);
      std::vector<std::uint64_t> positions = {0, 100, size - 50, size, size + 10, size / 2, 63990, 64000, 4090};
      if (s.kind == 0) {
        const ZrvAviBlockHeader& avi = threaded.Directory().avi;
        positions.insert(positions.end(), {avi.headSize - 10, avi.headSize, avi.indexPosition - 5,
                                           avi.indexPosition + 100, avi.headSize + 1500000});
      }
      for (int i = 0; i < 60; ++i) positions.push_back(random() % (size + 1000));
      for (std::uint64_t p : positions) {
        const std::uint32_t n = 1 + random() % 70000;
        std::vector<std::uint8_t> a(n, 0xCC), b(n, 0xDD);
        std::uint32_t gotA = 1, gotB = 2;
        ASSERT_EQ(get(threaded, p, n, a.data(), &gotA), 1);
        ASSERT_EQ(get(direct, p, n, b.data(), &gotB), 1);
        ASSERT_EQ(gotA, gotB) << "at " << p << " count " << n;
        ASSERT_TRUE(std::equal(a.begin(), a.begin() + gotA, b.begin())) << "at " << p << " count " << n;
        // Past the end: nothing; running past it: the video and .zrd report the whole count.
        if (p >= size) EXPECT_EQ(gotA, 0u);
        else if (s.kind != 1) EXPECT_EQ(gotA, n);
        else EXPECT_EQ(gotA, std::min<std::uint64_t>(n, size - p));
      }
      EXPECT_EQ(threaded.ServeFailures(), 0u);
    }
  }
}

TEST(SongFileReaderReads, ReadingBeforeTheRingStartRepositions) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const MediaFixtureSet& media = MediaFixtures();
  CSongFileReader reader, direct;
  reader.SetContainerKey(media.key);
  direct.SetContainerKey(media.key);
  direct.SetThreaded(false);
  ASSERT_EQ(reader.Open(media.zrv.string(), 0, 0, nullptr), 1);
  ASSERT_EQ(direct.Open(media.zrv.string(), 0, 0, nullptr), 1);
  const std::uint32_t head = reader.Directory().avi.headSize;
  reader.SetStreaming(true);
  // Consume well into the movie data, beyond the first fill of the ring.
  std::vector<std::uint8_t> buffer(65536), expected(65536);
  std::uint32_t got = 0;
  for (std::uint64_t p = head; p < head + 2000000; p += buffer.size())
    ASSERT_EQ(reader.GetAviData(p, std::uint32_t(buffer.size()), buffer.data(), &got), 1);
  // Back to just after the head (before the ring start now), then the head itself.
  for (std::uint64_t p : {std::uint64_t(head) + 10, std::uint64_t(0), std::uint64_t(head) + 500000}) {
    ASSERT_EQ(reader.GetAviData(p, 4096, buffer.data(), &got), 1);
    ASSERT_EQ(direct.GetAviData(p, 4096, expected.data(), &got), 1);
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 4096, expected.begin())) << "at " << p;
  }
  EXPECT_EQ(reader.ServeFailures(), 0u);
}

// Close returns only after the threads have ended; the next song never shows the last one's bytes.
TEST(SongFileReaderReads, CloseDuringAFillAndReopenRightAfter) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  const MediaFixtureSet& media = MediaFixtures();
  const std::vector<std::uint8_t> mpeg = ReadFileBytes(media.mpeg2);
  CSongFileReader reader;
  reader.SetContainerKey(media.key);
  std::vector<std::uint8_t> buffer(32768);
  for (int round = 0; round < 6; ++round) {
    ASSERT_EQ(reader.Open(media.zrv.string(), 0, 0, nullptr), 1);
    reader.SetStreaming(true);
    std::uint32_t got = 0;
    // Drain enough to start a refill, then close at once.
    for (std::uint64_t p = 0; p < 900000; p += buffer.size())
      reader.GetAviData(p, std::uint32_t(buffer.size()), buffer.data(), &got);
    reader.Close();
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.GetAviSize(), 0u);
    ASSERT_EQ(reader.Open(media.zrd.string(), 0, 0, nullptr), 2);
    reader.SetStreaming(true);
    for (std::uint64_t p = 0; p < 300000; p += buffer.size()) {
      ASSERT_EQ(reader.GetZrdData(p, std::uint32_t(buffer.size()), buffer.data(), &got), 1);
      ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + got, mpeg.begin() + std::ptrdiff_t(p))) << p;
    }
  }
}

// Reads from a serving thread while the engine's thread closes and opens songs: Close waits for a
// read in hand, and a read after Close finds nothing (the sanitizer builds watch the memory).
TEST(SongFileReaderReads, ReadsRacingCloseAndOpen) {
  TrackSongs songs;
  const fs::path both = songs.Write("both.zrv", true, true);
  auto reader = NewReader();
  std::atomic<bool> stop{false};
  std::atomic<int> failures{0};
  std::thread serving([&] {
    std::vector<std::uint8_t> buffer(20000);
    std::mt19937 random(3);
    while (!stop.load()) {
      std::uint32_t got = 0;
      const std::uint64_t p = random() % 60000;
      if (reader->GetAviData(p, 20000, buffer.data(), &got) != 1) failures.fetch_add(1);
      if (reader->GetWavData(p, 20000, buffer.data(), &got) != 1) failures.fetch_add(1);
      if (got != 0 && !std::equal(buffer.begin(), buffer.begin() + got, songs.wav1.begin() + std::ptrdiff_t(p)))
        failures.fetch_add(1);
    }
  });
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(reader->Open(both.string(), 0, 0, nullptr), 1);
    reader->SetStreaming(round % 2 == 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    reader->Close();
  }
  stop.store(true);
  serving.join();
  EXPECT_EQ(failures.load(), 0);
}

TEST(SongFileReaderFiles, DamagedZrvFailsOpenWithoutReadingOutside) {
  TrackSongs songs;
  const fs::path good = songs.Write("good.zrv", true, true);
  const std::vector<std::uint8_t> bytes = ReadFileBytes(good);
  std::uint8_t plain[kZrvTableSize];
  ASSERT_TRUE(DecipherBlocks(kKey, bytes.data() + 8, kZrvTableSize, plain));
  const ZrvStreamTable table = ZrvStreamTable::Parse(plain);
  int video = 0;
  while (table.kinds[video] != kKindVideo) ++video;
  const std::uint32_t videoOffset = table.offsets[video];

  // Each case edits the deciphered table or the bytes of the file.
  struct Case {
    const char* name;
    std::function<void(ZrvStreamTable&, std::vector<std::uint8_t>&)> edit;
  } cases[] = {
      {"all lengths zero", [](ZrvStreamTable& t, auto&) { t.lengths[0] = t.lengths[1] = t.lengths[2] = 0; }},
      {"stream past the end", [&](ZrvStreamTable& t, auto&) { t.lengths[video] += 1000; }},
      {"offset overflowing", [&](ZrvStreamTable& t, auto&) { t.offsets[video] = 0xFFFFFFF0; }},
      {"a kind twice", [&](ZrvStreamTable& t, auto&) { t.kinds[(video + 1) % 3] = kKindVideo; }},
      {"sizes disagree", [&](ZrvStreamTable&, auto& b) { b[videoOffset + 4] ^= 1; }},
      {"packed head longer than the stream", [&](ZrvStreamTable&, auto& b) { b[videoOffset + 15] = 0x40; }},
      {"huge head size", [&](ZrvStreamTable&, auto& b) {
         StoreLe32(&b[videoOffset + 8], 0x7FFFFFF0);
         StoreLe32(&b[videoOffset + 4], LoadLe32(&b[videoOffset + 4]) + 0x7FFFFFF0);
       }},
      // The sizes still agree, but the head unpacks to one byte more than the header says.
      {"head unpacking longer", [&](ZrvStreamTable&, auto& b) {
         StoreLe32(&b[videoOffset + 8], LoadLe32(&b[videoOffset + 8]) - 1);
         StoreLe32(&b[videoOffset + 4], LoadLe32(&b[videoOffset + 4]) - 1);
       }},
      {"index unpacking shorter", [&](ZrvStreamTable&, auto& b) {
         StoreLe32(&b[videoOffset + 28], LoadLe32(&b[videoOffset + 28]) + 1);
         StoreLe32(&b[videoOffset + 4], LoadLe32(&b[videoOffset + 4]) + 1);
       }},
      {"cut file", [&](ZrvStreamTable&, auto& b) { b.resize(b.size() / 2); }},
      {"header only", [&](ZrvStreamTable&, auto& b) { b.resize(40); }},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> damaged = bytes;
    ZrvStreamTable t = table;
    c.edit(t, damaged);
    if (damaged.size() >= kZrvHeaderSize) {
      std::uint8_t out[kZrvTableSize];
      t.Serialize(out);
      ASSERT_TRUE(EncipherBlocks(kKey, out, kZrvTableSize, damaged.data() + 8));
    }
    const fs::path file = songs.folder / "damaged.zrv";
    WriteFileBytes(file, damaged);
    for (bool threaded : {true, false}) {
      auto reader = NewReader(threaded);
      EXPECT_EQ(reader->Open(file.string(), 0, 0, nullptr), 0) << c.name;
      EXPECT_FALSE(reader->IsOpen()) << c.name;
    }
  }
  // Random damage anywhere never crashes a reader (the sanitizer builds check the bounds).
  std::mt19937 random(1);
  for (int i = 0; i < 40; ++i) {
    std::vector<std::uint8_t> damaged = bytes;
    for (int k = 0; k < 8; ++k) damaged[random() % 400] ^= std::uint8_t(1 + random() % 255);
    const fs::path file = songs.folder / "fuzzed.zrv";
    WriteFileBytes(file, damaged);
    auto reader = NewReader(i % 2 == 0);
    if (reader->Open(file.string(), 0, 0, nullptr) == 1) {
      std::vector<std::uint8_t> buffer(5000);
      std::uint32_t got = 0;
      for (std::uint64_t p : {std::uint64_t(0), std::uint64_t(1000), std::uint64_t(50000), reader->GetAviSize() - 100})
        reader->GetAviData(p, 5000, buffer.data(), &got);
      reader->GetWavData(0, 5000, buffer.data(), &got);
    }
  }
}

TEST(SongFileReaderFiles, ShortZrdHasOnlyAHead) {
  ScratchFolder folder("reader_short_zrd");
  const std::vector<std::uint8_t> source = FakeProgramStream(50000, 3);
  WriteFileBytes(folder / "s.mpg", source);
  ZrdWriteOptions options;
  options.key = kKey;
  ASSERT_TRUE(WriteZrdFile(folder / "s.mpg", folder / "s.zrd", options).ok);
  for (bool threaded : {true, false}) {
    auto reader = NewReader(threaded);
    ASSERT_EQ(reader->Open((folder / "s.zrd").string(), 0, 0, nullptr), 2);
    ASSERT_EQ(reader->GetZrdSize(), 50000u);
    std::vector<std::uint8_t> all(50000);
    std::uint32_t got = 0;
    ASSERT_EQ(reader->GetZrdData(0, 50000, all.data(), &got), 1);
    EXPECT_EQ(all, source);
    EXPECT_EQ(reader->GetZrdData(50000, 100, all.data(), &got), 1);
    EXPECT_EQ(got, 0u);
  }
  // A source whose length is not a multiple of 8 still comes back whole.
  const std::vector<std::uint8_t> odd = FakeProgramStream(1005, 4);
  WriteFileBytes(folder / "odd.mpg", odd);
  ASSERT_TRUE(WriteZrdFile(folder / "odd.mpg", folder / "odd.zrd", options).ok);
  auto reader = NewReader(false);
  ASSERT_EQ(reader->Open((folder / "odd.zrd").string(), 0, 0, nullptr), 2);
  std::vector<std::uint8_t> back(1005);
  std::uint32_t got = 0;
  ASSERT_EQ(reader->GetZrdData(0, 1005, back.data(), &got), 1);
  EXPECT_EQ(back, odd);
}

TEST(SongFileReaderFiles, PlainFilesAreSniffedAndRefused) {
  ScratchFolder folder("reader_plain");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    int flag;
  } cases[] = {
      {"wide MPEG", [] {
         auto b = Pattern(5000, 1);
         const std::uint8_t seq[] = {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40};
         std::memcpy(&b[3000], seq, sizeof seq);
         return b;
       }(), 1},
      {"no MPEG", Pattern(5000, 2), 0},
      {"tiny", {0, 0, 1, 0xB3, 0x2D, 0x02, 0x40, 0, 0, 0}, 0},
      {"empty", {}, 0},
  };
  for (const Case& c : cases) {
    WriteFileBytes(folder / "p.mpg", c.bytes);
    auto reader = NewReader();
    int flag = 7;
    EXPECT_EQ(reader->Open((folder / "p.mpg").string(), 0, 0, &flag), 0) << c.name;
    EXPECT_EQ(flag, c.flag) << c.name;
    EXPECT_FALSE(reader->IsOpen());
  }
  auto reader = NewReader();
  int flag = 7;
  EXPECT_EQ(reader->Open((folder / "missing.mpg").string(), 0, 0, &flag), 0);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(reader->Open(std::string(600, 'a'), 0, 0, &flag), 0);
}

namespace {

// Two songs of each kind, larger than a fill step, whose bytes differ everywhere: "song0.zrv"
// (video and track 1), "song0.zrd", "song1.zrv", "song1.zrd".
struct LargeSongs {
  LargeSongs() : folder("reader_large") {
    for (int song = 0; song < 2; ++song) {
      const std::string n = std::to_string(song);
      const std::vector<std::uint8_t> mpeg = FakeProgramStream(700000, 40 + song);
      WriteFileBytes(folder / ("a" + n + ".avi"),
                     BuildAvi({{"00dc", Pattern(900000, 10 + song), 0}, {"01wb", Pattern(5000, 20 + song), 0}}).bytes);
      WriteFileBytes(folder / ("t" + n + ".wav"), FakeWav(600000, 30 + song));
      WriteFileBytes(folder / ("s" + n + ".mpg"), mpeg);
      const fs::path wav = folder / ("t" + n + ".wav");
      ZrvWriteOptions zrv;
      zrv.key = kKey;
      zrv.seed = 5;
      EXPECT_EQ(WriteZrvContainer(folder / ("song" + n + ".zrv"), folder / ("a" + n + ".avi"), &wav, nullptr, zrv), 1);
      ZrdWriteOptions zrd;
      zrd.key = kKey;
      zrd.seed = 9;
      EXPECT_TRUE(WriteZrdFile(folder / ("s" + n + ".mpg"), folder / ("song" + n + ".zrd"), zrd).ok);
    }
  }
  ScratchFolder folder;
};

// One of the three streams: 0 video, 1 audio, 2 .zrd.
int GetStream(CSongFileReader& r, int stream, std::uint64_t p, std::uint32_t n, std::uint8_t* out, std::uint32_t* got) {
  return stream == 0 ? r.GetAviData(p, n, out, got) : stream == 1 ? r.GetWavData(p, n, out, got)
                                                                  : r.GetZrdData(p, n, out, got);
}
std::uint64_t StreamSize(const CSongFileReader& r, int stream) {
  return stream == 0 ? r.GetAviSize() : stream == 1 ? r.GetWavSize() : r.GetZrdSize();
}
std::vector<std::uint8_t> ReadStream(CSongFileReader& r, int stream) {
  return ReadAll(StreamSize(r, stream), 50000, [&](auto... a) { return GetStream(r, stream, a...); });
}

struct StreamCase {
  const char* name;
  const char* extension;
  int stream;
};
constexpr StreamCase kStreams[] = {{"video", ".zrv", 0}, {"audio", ".zrv", 1}, {"zrd", ".zrd", 2}};

}  // namespace

// The content pages replace a song by writing a temporary file and renaming it over the old one.
// A reader that opened the old file keeps reading it, in every mode and stream, whether the file
// is replaced right after Open or while Open is still reading it.
TEST(SongFileReaderFiles, AReplacedFileKeepsServingTheFileThatWasOpened) {
  LargeSongs songs;
  const ScratchFolder& folder = songs.folder;
  enum When { kAfterOpen, kDuringOpen };
  for (const StreamCase& c : kStreams) {
    const fs::path first = folder / (std::string("song0") + c.extension);
    const fs::path second = folder / (std::string("song1") + c.extension);
    auto reference = NewReader(false);
    ASSERT_GT(reference->Open(first.string(), 0, 0, nullptr), 0);
    const std::vector<std::uint8_t> expected = ReadStream(*reference, c.stream);
    for (bool threaded : {true, false}) {
      for (When when : {kAfterOpen, kDuringOpen}) {
        SCOPED_TRACE(std::string(c.name) + (threaded ? " threaded" : " direct") +
                     (when == kAfterOpen ? ", replaced after Open" : ", replaced during Open"));
        const fs::path playing = folder / (std::string("playing") + c.extension);
        const fs::path replacement = folder / (std::string("replacement") + c.extension);
        fs::copy_file(first, playing, fs::copy_options::overwrite_existing);
        fs::copy_file(second, replacement, fs::copy_options::overwrite_existing);
        auto reader = NewReader(threaded);
        std::atomic<bool> replaced{false};
        auto replace = [&] {
          if (!replaced.exchange(true)) fs::rename(replacement, playing);
        };
        if (when == kDuringOpen) {
          // Replaced at Open's first read, before any stream is set up.
          reader->SetReadSeamForTesting({[&](int fd, void* buffer, std::size_t count, off_t offset) {
            replace();
            return ::pread(fd, buffer, count, offset);
          }});
        }
        ASSERT_GT(reader->Open(playing.string(), 0, 0, nullptr), 0);
        replace();
        ASSERT_EQ(ReadFileBytes(playing), ReadFileBytes(second));
        reader->SetStreaming(true);
        EXPECT_TRUE(ReadStream(*reader, c.stream) == expected);
        // A read before the ring start makes the thread reposition: still the first file.
        std::vector<std::uint8_t> again(20000);
        std::uint32_t got = 0;
        const std::uint64_t at = expected.size() / 3;
        ASSERT_EQ(GetStream(*reader, c.stream, at, 20000, again.data(), &got), 1);
        EXPECT_TRUE(std::equal(again.begin(), again.end(), expected.begin() + std::ptrdiff_t(at)));
      }
    }
  }
}

// A disk that stops answering, or fails, part-way through a stream: the reads before that point
// serve the song, the first read that needs the missing bytes fails (result 0) instead of passing
// zeros off as the song, in read-ahead mode as in direct mode.
TEST(SongFileReaderReads, AStalledOrFailingDiskFailsTheRead) {
  LargeSongs songs;
  enum Trouble { kStall, kError };
  struct Case {
    Trouble trouble;
    bool threaded;
  } troubles[] = {{kStall, true}, {kError, true}, {kError, false}};
  for (const StreamCase& c : kStreams) {
    const fs::path file = songs.folder / (std::string("song0") + c.extension);
    auto reference = NewReader(false);
    ASSERT_GT(reference->Open(file.string(), 0, 0, nullptr), 0);
    const std::vector<std::uint8_t> expected = ReadStream(*reference, c.stream);
    // From stream position 400,000 to its end the disk is in trouble; the rest of the file (the
    // directory, the other streams) reads well.
    const ZrvDirectory& dir = reference->Directory();
    const std::uint64_t base = c.stream == 0 ? dir.movieFileOffset - dir.avi.headSize
                               : c.stream == 1 ? dir.tracks[0].offset
                                               : kZrdHeaderSize;
    const off_t troubleBegin = off_t(base + 400000);
    const off_t troubleEnd = off_t(c.stream == 0 ? dir.movieFileOffset + dir.storedMovieBytes
                                   : c.stream == 1 ? dir.tracks[0].offset + dir.tracks[0].length
                                                   : kZrdHeaderSize + reference->GetZrdSize());
    for (const Case& t : troubles) {
      SCOPED_TRACE(std::string(c.name) + (t.trouble == kStall ? " stall" : " error") +
                   (t.threaded ? " threaded" : " direct"));
      std::mutex mutex;
      std::condition_variable wake;
      bool released = false;
      auto reader = NewReader(t.threaded);
      reader->SetReadSeamForTesting(
          {[&](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
             if (offset + off_t(count) <= troubleBegin || offset >= troubleEnd) return ::pread(fd, buffer, count, offset);
             if (t.trouble == kError) {
               errno = EIO;
               return -1;
             }
             std::unique_lock lock(mutex);
             wake.wait(lock, [&] { return released; });
             return ::pread(fd, buffer, count, offset);
           },
           std::chrono::milliseconds(300)});
      ASSERT_GT(reader->Open(file.string(), 0, 0, nullptr), 0);
      reader->SetStreaming(true);
      std::vector<std::uint8_t> buffer(32768);
      std::uint64_t p = 0;
      int result = 1;
      for (; p < expected.size(); p += buffer.size()) {
        std::uint32_t got = 0;
        const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(buffer.size(), expected.size() - p));
        result = GetStream(*reader, c.stream, p, n, buffer.data(), &got);
        if (result != 1) break;
        ASSERT_EQ(got, n) << "at " << p;
        ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + n, expected.begin() + std::ptrdiff_t(p))) << "at " << p;
      }
      EXPECT_EQ(result, 0) << "every read succeeded";
      EXPECT_GE(p, 200000u);
      EXPECT_LE(p, 400000u);
      {
        std::lock_guard lock(mutex);
        released = true;
      }
      wake.notify_all();
      reader->Close();
    }
  }
}

// A .zrd several rings long, read from start to end, serves the program stream it was written
// from and reads each stored byte once: in read-ahead mode too, where the ring's end (not on the
// grid) splits a piece on every pass.
TEST(SongFileReaderReads, ZrdReadThroughReadsEachStoredByteOnce) {
  ScratchFolder folder("reader_read_once");
  const std::vector<std::uint8_t> mpeg = FakeProgramStream(5 * CSongFileReader::kZrdRingSize / 2 + 12345, 7);
  WriteFileBytes(folder / "s.mpg", mpeg);
  ZrdWriteOptions options;
  options.key = kKey;
  options.seed = 3;
  ASSERT_TRUE(WriteZrdFile(folder / "s.mpg", folder / "s.zrd", options).ok);
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "direct");
    std::atomic<std::uint64_t> dataBytesRead{0};
    auto reader = NewReader(threaded);
    reader->SetReadSeamForTesting({[&](int fd, void* buffer, std::size_t count, off_t offset) {
      const ssize_t n = ::pread(fd, buffer, count, offset);
      if (n > 0 && offset >= off_t(kZrdHeaderSize + kZrdHeadLength)) dataBytesRead += std::uint64_t(n);
      return n;
    }});
    ASSERT_EQ(reader->Open((folder / "s.zrd").string(), 0, 0, nullptr), 2);
    reader->SetStreaming(true);
    ASSERT_EQ(reader->GetZrdSize(), mpeg.size());
    EXPECT_TRUE(ReadAll(mpeg.size(), 32768, [&](auto... a) { return reader->GetZrdData(a...); }) == mpeg);
    reader->Close();
    EXPECT_EQ(dataBytesRead.load(), mpeg.size() - kZrdHeadLength);
  }
}

// The writer stores four zero bytes beside the codes and the data is a program stream: a .zrd
// deciphered with another key shows neither, and fails to open instead of playing as noise.
TEST(SongFileReaderFiles, ZrdWithAnotherKeyOrWithoutAPackStartFailsOpen) {
  ScratchFolder folder("reader_zrd_key");
  const ContainerKeyBytes other = {'o', 't', 'h', 'e', 'r', 'k', 'e', 'y'};
  ZrdWriteOptions options;
  options.key = kKey;
  WriteFileBytes(folder / "s.mpg", FakeProgramStream(200000, 1));
  ASSERT_TRUE(WriteZrdFile(folder / "s.mpg", folder / "s.zrd", options).ok);
  WriteFileBytes(folder / "n.mpg", Pattern(200000, 2));  // not a program stream
  ASSERT_TRUE(WriteZrdFile(folder / "n.mpg", folder / "n.zrd", options).ok);
  // Its header written with the key, its data with another one.
  std::vector<std::uint8_t> mixed = ReadFileBytes(folder / "s.zrd");
  ASSERT_TRUE(DecipherBlocks(kKey, mixed.data() + kZrdHeaderSize, kZrdHeadLength, mixed.data() + kZrdHeaderSize));
  ASSERT_TRUE(EncipherBlocks(other, mixed.data() + kZrdHeaderSize, kZrdHeadLength, mixed.data() + kZrdHeaderSize));
  WriteFileBytes(folder / "m.zrd", mixed);
  struct Case {
    const char* file;
    const ContainerKeyBytes* key;
    ZrdError error;
  } cases[] = {
      {"s.zrd", &kKey, ZrdError::kNone},
      {"s.zrd", &other, ZrdError::kWrongKey},
      {"n.zrd", &kKey, ZrdError::kNotMpeg},
      {"m.zrd", &kKey, ZrdError::kNotMpeg},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + (c.key == &kKey ? "" : " with another key"));
    CContainerFile in;
    ASSERT_TRUE(in.OpenRead(folder / c.file));
    std::vector<std::uint8_t> head(kZrdHeadLength);
    ZrdHead zrd;
    EXPECT_EQ(ReadZrdHead(in, *c.key, zrd, head), c.error);
    for (bool threaded : {true, false}) {
      auto reader = NewReader(threaded);
      reader->SetContainerKey(*c.key);
      EXPECT_EQ(reader->Open((folder / c.file).string(), 0, 0, nullptr), c.error == ZrdError::kNone ? 2 : 0);
    }
  }
}

namespace {

// Context switches so far of this process's read-ahead threads, found by their name, and how
// many there are.
struct ThreadSwitches {
  int threads = 0;
  long switches = 0;
};
ThreadSwitches ReadAheadSwitches() {
  ThreadSwitches total;
  std::error_code error;
  for (const auto& task : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name != CSongFileReader::kReadAheadThreadName) continue;
    ++total.threads;
    std::ifstream status(task.path() / "status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0 || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
        total.switches += std::atol(line.c_str() + line.find(':') + 1);
    }
  }
  return total;
}

}  // namespace

// A ring that is full waits for the reads without polling: its thread sleeps until a read asks for
// more, a seek or Close wakes it. A thread that woke on a timer took
// CPU from the decoders on every PC, whatever played.
TEST(SongFileReaderThreads, AnIdleReadAheadThreadSleepsUntilAReadOrCloseWakesIt) {
  LargeSongs songs;
  for (const char* extension : {".zrv", ".zrd"}) {
    SCOPED_TRACE(extension);
    auto reader = NewReader();
    ASSERT_GT(reader->Open((songs.folder / (std::string("song0") + extension)).string(), 0, 0, nullptr), 0);
    const int expected = std::string(extension) == ".zrv" ? 2 : 1;  // video and audio, or the .zrd
    ASSERT_EQ(ReadAheadSwitches().threads, expected);

    // Open returns after the first step; the rest of the ring fills meanwhile. Once nothing has
    // switched for a while the rings are full and the threads asleep.
    ThreadSwitches before = ReadAheadSwitches();
    bool quiet = false;
    for (int tries = 0; tries < 50 && !quiet; ++tries) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      const ThreadSwitches now = ReadAheadSwitches();
      quiet = now.switches == before.switches;
      before = now;
    }
    ASSERT_TRUE(quiet) << "the read-ahead threads never went to sleep";
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_LE(ReadAheadSwitches().switches - before.switches, 1) << "an idle thread woke up";

    // A sleeping thread still answers: the whole stream read twice (the second time from before
    // the ring start, so the thread must move) gives the same bytes.
    const int stream = expected == 2 ? 0 : 2;
    reader->SetStreaming(true);
    const std::vector<std::uint8_t> first = ReadStream(*reader, stream);
    ASSERT_EQ(first.size(), StreamSize(*reader, stream));
    EXPECT_EQ(ReadStream(*reader, stream), first);
    EXPECT_EQ(reader->ServeFailures(), 0u);
    reader->Close();
    EXPECT_EQ(ReadAheadSwitches().threads, 0);
  }
}
