// .zrv writing and reading on hand-built AVI and WAV files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "shared/container/container_cipher.h"
#include "shared/container/container_file.h"
#include "shared/container/lzo_codec.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrv_directory.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/stream_reads.h"

namespace fs = std::filesystem;
using namespace zr::container;
using namespace zr::fixtures;

namespace {

// One fixed key used both to write and to read every container here; the last test deciphers with
// a different one.
const ContainerKeyBytes kKey = {'k', '3', 'y', '-', 'T', 'e', 's', 't'};

// ReadAll is given the total size, the request size (7,777 bytes here) and the reader's getter,
// and returns the gathered bytes as one vector.
std::vector<std::uint8_t> RebuiltAvi(CSongFileReader& reader) {
  return ReadAll(reader.GetAviSize(), 7777, [&](auto... a) { return reader.GetAviData(a...); });
}
// Reads the chosen WAV track the same way, in 5,000-byte requests.
std::vector<std::uint8_t> WavTrack(CSongFileReader& reader) {
  return ReadAll(reader.GetWavSize(), 5000, [&](auto... a) { return reader.GetWavData(a...); });
}

// What the rebuilt AVI must hold: the source with every byte no index entry covers set to zero
// (the head and the index are kept whole).
std::vector<std::uint8_t> ExpectedRebuilt(const BuiltAvi& avi) {
  // Starts as zeros the size of head plus movie list; the head is copied whole, then each covered
  // range [begin, end) is copied over it. Gaps the builder left and chunks the index skips
  // therefore stay zero: in MixedChunks that is the 40 bytes before the third chunk and the
  // unlisted fourth chunk.
  std::vector<std::uint8_t> expected(avi.headSize + avi.movieSize, 0);
  std::copy_n(avi.bytes.begin(), avi.headSize, expected.begin());
  for (auto [begin, end] : avi.covered)
    std::copy(avi.bytes.begin() + std::ptrdiff_t(begin), avi.bytes.begin() + std::ptrdiff_t(end),
              expected.begin() + std::ptrdiff_t(begin));
  // The index follows the movie list directly, so anything the source holds between them, such as
  // a JUNK chunk, is absent from the expected bytes.
  expected.insert(expected.end(), avi.bytes.begin() + std::ptrdiff_t(avi.indexOffset), avi.bytes.end());
  return expected;
}

// Everything one test writes: the scratch folder, the AVI and two WAV files placed in it, and
// their bytes kept for comparison.
struct Sources {
  explicit Sources(const std::string& name) : folder(name) {}
  ScratchFolder folder;
  BuiltAvi avi;
  fs::path aviPath, wav1Path, wav2Path;
  std::vector<std::uint8_t> wav1, wav2;
};

std::unique_ptr<Sources> MakeSources(const std::string& name, const std::vector<AviChunk>& chunks,
                                     const AviBuildOptions& options = {}) {
  auto s = std::make_unique<Sources>(name);
  s->avi = BuildAvi(chunks, options);
  s->aviPath = s->folder / "a.avi";
  s->wav1Path = s->folder / "t1.wav";
  s->wav2Path = s->folder / "t2.wav";
  // Two WAVs of different lengths and seeds, so a reader that returns the wrong track fails the
  // comparison.
  s->wav1 = FakeWav(30000, 1);
  s->wav2 = FakeWav(23457, 2);
  WriteFileBytes(s->aviPath, s->avi.bytes);
  WriteFileBytes(s->wav1Path, s->wav1);
  WriteFileBytes(s->wav2Path, s->wav2);
  return s;
}

// Each entry is chunk id, data, the number of uncovered bytes before the chunk, and, when given as
// false, that the index leaves the chunk out.
std::vector<AviChunk> MixedChunks() {
  return {
      {"00dc", Pattern(3001, 1), 0},      // odd size: a pad byte follows
      {"01wb", Pattern(418, 2), 0},
      {"00dc", Pattern(900, 3), 40},      // 40 uncovered bytes before it
      {"01wb", Pattern(417, 4), 0, false},  // a chunk the index does not list
      {"00dc", Pattern(5000, 5), 3},
  };
}

// The seed fixes the order of the three streams: StreamsAreFoundByKindInEveryOrder shows it equals
// ShuffleStreamKinds driven by std::mt19937 with the same seed.
ZrvWriteOptions Options(std::uint32_t seed) {
  ZrvWriteOptions o;
  o.key = kKey;
  o.seed = seed;
  return o;
}

}  // namespace

TEST(ZrvContainer, RoundTripRebuildsTheAviAndBothTracksInBothModes) {
  AviBuildOptions options;
  // Leaves 25 bytes after the last chunk that no index entry covers; they rebuild as zeros.
  options.trailingGap = 25;
  auto s = MakeSources("zrv_round_trip", MixedChunks(), options);
  const fs::path zrv = s->folder / "song.zrv";
  // WriteZrvContainer returns 1 on success; the failure cases below return 0.
  ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, &s->wav1Path, &s->wav2Path, Options(3)), 1);
  for (bool threaded : {true, false}) {
    SCOPED_TRACE(threaded ? "threaded" : "direct");
    CSongFileReader reader;
    reader.SetContainerKey(kKey);
    reader.SetThreaded(threaded);
    // Preset to 7, so the check below proves that Open writes 0 through the pointer for a .zrv.
    int dvd = 7;
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, &dvd), 1);
    EXPECT_EQ(dvd, 0);
    EXPECT_EQ(reader.HasVideo(), 1);
    EXPECT_EQ(reader.HasWav(), 1);
    EXPECT_EQ(RebuiltAvi(reader), ExpectedRebuilt(s->avi));
    // With no preference set, the first track is chosen.
    EXPECT_EQ(reader.ChosenTrack(), 1);
    EXPECT_EQ(WavTrack(reader), s->wav1);
    // The track preference takes effect on the next Open, which reopens the same file on the same
    // reader.
    reader.SetTrackPreference(2, true);
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
    EXPECT_EQ(reader.ChosenTrack(), 2);
    EXPECT_EQ(WavTrack(reader), s->wav2);
  }
}

TEST(ZrvContainer, AChunkLargerThanTheCopyBufferAndAJunkChunkBeforeTheIndex) {
  AviBuildOptions options;
  options.junkAfterMovie = true;
  // One 2,000,001-byte video chunk, larger than the writer's copy buffer according to the test
  // name; junkAfterMovie puts a JUNK chunk between the movie list and idx1.
  auto s = MakeSources("zrv_big_chunk", {{"00dc", Pattern(2000001, 9), 0}, {"01wb", Pattern(100, 8), 0}}, options);
  const fs::path zrv = s->folder / "big.zrv";
  // Video only: null track paths leave both track positions empty.
  ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, nullptr, nullptr, Options(1)), 1);
  CSongFileReader reader;
  reader.SetContainerKey(kKey);
  ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
  // The index stands right after the movie data in the rebuilt file, so the junk chunk between
  // them in the source is simply left out and every index entry still points at its chunk.
  EXPECT_EQ(reader.Directory().avi.indexPosition, s->avi.headSize + s->avi.movieSize);
  EXPECT_EQ(RebuiltAvi(reader), ExpectedRebuilt(s->avi));
}

TEST(ZrvContainer, StreamsAreFoundByKindInEveryOrder) {
  auto s = MakeSources("zrv_orders", MixedChunks());
  std::set<std::vector<std::uint8_t>> orders;
  // Only 3! = 6 orders exist; seeds are tried until all six have been seen, with at most 200
  // tries.
  for (std::uint32_t seed = 0; orders.size() < 6 && seed < 200; ++seed) {
    std::mt19937 random(seed);
    std::uint8_t kinds[3];
    ShuffleStreamKinds(kinds, random);
    // A seed whose order has already been checked is skipped, so each order is written only once.
    if (!orders.insert({kinds, kinds + 3}).second) continue;
    const fs::path zrv = s->folder / ("o" + std::to_string(seed) + ".zrv");
    ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, &s->wav1Path, &s->wav2Path, Options(seed)), 1);
    CSongFileReader reader;
    reader.SetContainerKey(kKey);
    ASSERT_EQ(reader.Open(zrv.string(), 0, 0, nullptr), 1);
    const ZrvStreamTable& table = reader.Directory().table;
    // The table's kinds equal the shuffle driven by the same seed, which shows that the writer
    // draws its order that way.
    ASSERT_TRUE(std::equal(kinds, kinds + 3, table.kinds)) << "seed " << seed;
    // Streams follow each other from offset 48 without gaps.
    EXPECT_EQ(table.offsets[0], 48u);
    EXPECT_EQ(table.offsets[1], table.offsets[0] + table.lengths[0]);
    EXPECT_EQ(table.offsets[2], table.offsets[1] + table.lengths[1]);
    // Whatever the order, the reader finds the video and track 1 by kind, not by position.
    EXPECT_EQ(RebuiltAvi(reader), ExpectedRebuilt(s->avi));
    EXPECT_EQ(WavTrack(reader), s->wav1);
  }
  EXPECT_EQ(orders.size(), 6u);
}

TEST(ZrvContainer, MissingOrShortTracksGetLengthZero) {
  auto s = MakeSources("zrv_short", MixedChunks());
  const fs::path shortWav = s->folder / "short.wav";
  // One byte short of the audio head, too small to hold an enciphered head.
  WriteFileBytes(shortWav, FakeWav(kAudioHeadLength - 1, 5));
  // A WAV cut short of what its RIFF header says is no track either: stored, it would be refused.
  const fs::path cutWav = s->folder / "cut.wav";
  std::vector<std::uint8_t> cut = FakeWav(9000, 6);
  // Drops the last byte, so the file is one byte shorter than its RIFF header states.
  cut.resize(8999);
  WriteFileBytes(cutWav, cut);
  const fs::path zrv = s->folder / "v.zrv";
  // The write still succeeds because the video stream is present; both tracks are stored with
  // length zero.
  ASSERT_EQ(WriteZrvContainer(zrv, s->aviPath, &shortWav, &cutWav, Options(4)), 1);
  CContainerFile file;
  ASSERT_TRUE(file.OpenRead(zrv));
  ZrvDirectory dir;
  ASSERT_EQ(ReadZrvDirectory(file, kKey, dir), ZrvError::kNone);
  EXPECT_TRUE(dir.video.present);
  EXPECT_FALSE(dir.tracks[0].present);
  EXPECT_FALSE(dir.tracks[1].present);
  // The two empty positions share an offset with the stream before or after them.
  for (int i = 0; i < 3; ++i) {
    if (dir.table.kinds[i] == kKindVideo) continue;
    EXPECT_EQ(dir.table.lengths[i], 0u);
    EXPECT_TRUE(dir.table.offsets[i] == dir.video.offset || dir.table.offsets[i] == dir.video.offset + dir.video.length);
  }
  // The file ends where the video stream ends, so no byte of either refused track was stored.
  EXPECT_EQ(file.Size(), std::int64_t(dir.video.offset + dir.video.length));
}

TEST(ZrvContainer, FailedWritesLeaveNoContainer) {
  auto s = MakeSources("zrv_fail", MixedChunks());
  // Nothing to write at all: refused, as a reader would refuse the container.
  const fs::path empty = s->folder / "empty.zrv";
  const fs::path missing = s->folder / "missing.avi";
  // A missing AVI and no tracks leave nothing to store: the call returns 0 and no file appears at
  // the target path.
  EXPECT_EQ(WriteZrvContainer(empty, missing, nullptr, nullptr, Options(1)), 0);
  EXPECT_FALSE(fs::exists(empty));
  // A target that cannot be created reports its status.
  std::vector<std::u16string> statuses;
  ZrvWriteOptions options = Options(1);
  // The callback collects every status message; the last one must be the creation error for the
  // ZRV target.
  options.status = [&](std::u16string_view t) { statuses.emplace_back(t); };
  EXPECT_EQ(WriteZrvContainer(s->folder / "no/such/dir/x.zrv", s->aviPath, nullptr, nullptr, options), 0);
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.back(), u"错误:创建目标ZRV文件错误!");
  // An existing container is not damaged by a failed rewrite.
  const fs::path good = s->folder / "good.zrv";
  ASSERT_EQ(WriteZrvContainer(good, s->aviPath, nullptr, nullptr, Options(1)), 1);
  const auto before = ReadFileBytes(good);
  // Rewriting an existing container from a missing AVI fails and leaves its bytes as they were.
  EXPECT_EQ(WriteZrvContainer(good, missing, nullptr, nullptr, Options(1)), 0);
  EXPECT_EQ(ReadFileBytes(good), before);
  // After any of these failures, no file with a .part extension is left in the folder.
  for (const auto& entry : fs::directory_iterator(s->folder.Path()))
    EXPECT_NE(entry.path().extension(), ".part") << entry.path();
}

TEST(ZrvContainer, StatusNamesEachPositionInTurn) {
  auto s = MakeSources("zrv_status", MixedChunks());
  std::vector<std::u16string> statuses;
  ZrvWriteOptions options = Options(2);
  options.status = [&](std::u16string_view t) { statuses.emplace_back(t); };
  ASSERT_EQ(WriteZrvContainer(s->folder / "s.zrv", s->aviPath, &s->wav1Path, &s->wav2Path, options), 1);
  // One message per stream position, in position order, whatever kind each position holds.
  EXPECT_EQ(statuses, (std::vector<std::u16string>{u"处理Stream1...", u"处理Stream2...", u"处理Stream3..."}));
}

TEST(ZrvContainer, NonAviSourcesAreNotWritten) {
  ScratchFolder folder("zrv_not_avi");
  // Each case's bytes go straight to WriteAviStream, which must report an absent stream rather
  // than a failed write.
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"not RIFF", Pattern(400, 1)},
      {"index before movie", [] {
         auto b = BuildAvi({{"00dc", Pattern(10, 1), 0}}).bytes;
         // Rename the movie list so that the walk meets the index first.
         auto at = std::search(b.begin(), b.end(), "movi", "movi" + 4);
         std::memcpy(&*at, "xxxx", 4);
         return b;
       }()},
      {"cut before the index", [] {
         auto b = BuildAvi({{"00dc", Pattern(1000, 1), 0}}).bytes;
         // Drops the last 20 bytes, which cuts into the idx1 chunk at the end of the file.
         b.resize(b.size() - 20);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    const fs::path avi = folder / "x.avi";
    WriteFileBytes(avi, c.bytes);
    CContainerFile target;
    ASSERT_TRUE(target.Create(folder / "t.bin"));
    CLzoCodec codec;
    // Writes at offset 48, where the first stream begins in a container; length 0 with writeFailed
    // false reports the video as absent, and the target must stay empty.
    const StreamWrite w = WriteAviStream(avi, target, 48, codec);
    EXPECT_EQ(w.length, 0u) << c.name;
    EXPECT_FALSE(w.writeFailed) << c.name;
    EXPECT_EQ(target.Size(), 0) << c.name;
  }
}

// A source that fails to read once the head and index are in the target fails the stream (and so
// the container), instead of passing the stream off as absent.
TEST(ZrvContainer, ASourceFailingMidStreamFailsTheStream) {
  auto s = MakeSources("zrv_source_fails", MixedChunks());
  CContainerFile source;
  ASSERT_TRUE(source.OpenRead(s->aviPath));
  // Only the movie data fails; the chunk walk and the index read well.
  const off_t movieData = off_t(s->avi.headSize), movieEnd = off_t(s->avi.headSize + s->avi.movieSize);
  // The hook replaces pread: any read starting between 2,000 bytes into the movie data and the
  // movie's end fails with EIO, while reads of the head, the chunk walk and idx1 go to the real
  // pread.
  source.SetPositionedRead([&](int fd, void* buffer, std::size_t count, off_t offset) -> ssize_t {
    if (offset >= movieData + 2000 && offset < movieEnd) {
      errno = EIO;
      return -1;
    }
    return ::pread(fd, buffer, count, offset);
  });
  CContainerFile target;
  ASSERT_TRUE(target.Create(s->folder / "t.bin"));
  CLzoCodec codec;
  const StreamWrite w = WriteAviStream(source, target, 48, codec);
  // A read failure after the head and index were read is reported as a failed write with length 0,
  // not as an absent video.
  EXPECT_TRUE(w.writeFailed);
  EXPECT_EQ(w.length, 0u);
}

namespace {

// A .zrv put together part by part, so that each part can be spoilt on its own.
struct ZrvParts {
  // The plain AVI split into head, movie list and idx1, plus the two WAV tracks, all before any
  // packing.
  std::vector<std::uint8_t> head, movie, index, wav1, wav2;
  // The kind stored at each of the three positions, in file order.
  std::uint8_t kinds[3] = {kKindVideo, kKindTrack1, kKindTrack2};
  bool videoAndTrack1Exchanged = false;  // each stored where the other's kind is listed
  // Number of 0x5A filler bytes appended after the last stream.
  std::size_t bytesAfterLastStream = 0;
  // These hooks spoil the AVI block header or the stream table after its fields are computed and
  // before it is serialized, so a case can change one field while the stored data stays as built.
  std::function<void(ZrvAviBlockHeader&)> block = [](ZrvAviBlockHeader&) {};
  std::function<void(ZrvStreamTable&)> table = [](ZrvStreamTable&) {};

  // LZO-packs head and index, fills the AVI block header from the part sizes, chains the streams
  // in the order of kinds, and enciphers the table into the header.
  std::vector<std::uint8_t> Bytes() const {
    CLzoCodec codec;
    auto pack = [&](const std::vector<std::uint8_t>& in) {
      std::vector<std::uint8_t> out(CLzoCodec::MaxPackedSize(in.size()));
      std::size_t n = 0;
      EXPECT_EQ(codec.Compress(in.data(), in.size(), out.data(), out.size(), &n), 1);
      out.resize(n);
      return out;
    };
    const std::vector<std::uint8_t> packedHead = pack(head), packedIndex = pack(index);
    ZrvAviBlockHeader avi;
    avi.headSize = std::uint32_t(head.size());
    avi.packedHeadSize = std::uint32_t(packedHead.size());
    avi.movieStart = avi.headSize;
    avi.movieSize = std::uint32_t(movie.size());
    avi.indexPosition = std::uint32_t(head.size() + movie.size());
    avi.indexChunkSize = std::uint32_t(index.size());
    avi.packedIndexSize = std::uint32_t(packedIndex.size());
    // The stored length counts the packed head, the movie and the packed index; the rebuilt size
    // counts the unpacked head and index. For example, a 200-byte head packed to 150, a 3,500-byte
    // movie and a 48-byte index packed to 40 give stored 3,690 and rebuilt 3,748.
    avi.storedLength = avi.packedHeadSize + avi.movieSize + avi.packedIndexSize;
    avi.rebuiltSize = avi.headSize + avi.movieSize + avi.indexChunkSize;
    block(avi);
    std::vector<std::uint8_t> video(kAviBlockHeaderSize);
    avi.Serialize(video.data());
    // After the block header come the packed head, then the packed index, then the movie data
    // unpacked.
    for (const auto* part : {&packedHead, &packedIndex, &movie}) video.insert(video.end(), part->begin(), part->end());
    // Only the first kAudioHeadLength bytes of a track are enciphered; a WAV shorter than that, an
    // empty one included, is stored unchanged.
    auto audio = [&](std::vector<std::uint8_t> wav) {
      if (wav.size() >= kAudioHeadLength) EXPECT_TRUE(EncipherBlocks(kKey, wav.data(), kAudioHeadLength, wav.data()));
      return wav;
    };
    // Indexed by kind constant, and slot 0 stays empty; the swap below moves video and track 1
    // data without touching the kinds the table lists.
    std::vector<std::uint8_t> byKind[4] = {{}, video, audio(wav1), audio(wav2)};
    if (videoAndTrack1Exchanged) std::swap(byKind[kKindVideo], byKind[kKindTrack1]);

    std::vector<std::uint8_t> file(kZrvHeaderSize);
    StoreMagic(file.data(), FileKind::kZrv);
    ZrvStreamTable t;
    for (int i = 0; i < 3; ++i) {
      t.kinds[i] = kinds[i];
      // Each stream starts where the file currently ends, so the chain begins right after the
      // header and has no gaps.
      t.offsets[i] = std::uint32_t(file.size());
      t.lengths[i] = std::uint32_t(byKind[kinds[i]].size());
      file.insert(file.end(), byKind[kinds[i]].begin(), byKind[kinds[i]].end());
    }
    // The table hook runs after the data is placed, so it changes only what the table claims.
    table(t);
    // The filler follows the streams but is not listed in the table.
    file.resize(file.size() + bytesAfterLastStream, 0x5A);
    std::uint8_t plain[kZrvTableSize];
    t.Serialize(plain);
    EXPECT_TRUE(EncipherBlocks(kKey, plain, kZrvTableSize, file.data() + kZrvTableOffset));
    return file;
  }
};

// A valid container built from a two-chunk AVI, split at headSize, at headSize plus movieSize, and
// at indexOffset, with WAVs of 9,000 and 8,000 bytes.
ZrvParts GoodParts() {
  const BuiltAvi avi = BuildAvi({{"00dc", Pattern(3000, 1), 0}, {"01wb", Pattern(400, 2), 0}});
  ZrvParts parts;
  parts.head.assign(avi.bytes.begin(), avi.bytes.begin() + std::ptrdiff_t(avi.headSize));
  parts.movie.assign(avi.bytes.begin() + std::ptrdiff_t(avi.headSize),
                     avi.bytes.begin() + std::ptrdiff_t(avi.headSize + avi.movieSize));
  parts.index.assign(avi.bytes.begin() + std::ptrdiff_t(avi.indexOffset), avi.bytes.end());
  parts.wav1 = FakeWav(9000, 3);
  parts.wav2 = FakeWav(8000, 4);
  return parts;
}

}  // namespace

// Every size and every part the directory names must agree with the others and with the file; a
// container failing any check fails to open, however the rest of it looks.
TEST(ZrvContainer, DirectoryChecksRefuseContainersThatDoNotHoldTogether) {
  ScratchFolder folder("zrv_checks");
  // Each case spoils one part of a good container and names the error ReadZrvDirectory must
  // return; the kNone cases show what is tolerated, such as a track longer than its RIFF header or
  // a RIFF size of 0xFFFFFFFF.
  struct Case {
    const char* name;
    std::function<void(ZrvParts&)> spoil;
    ZrvError error;
  } cases[] = {
      {"as written", [](ZrvParts&) {}, ZrvError::kNone},
      {"a gap between two streams", [](ZrvParts& p) { p.table = [](ZrvStreamTable& t) { t.offsets[2] += 8; }; },
       ZrvError::kBadTable},
      {"two streams overlapping", [](ZrvParts& p) { p.table = [](ZrvStreamTable& t) { t.offsets[1] -= 8; }; },
       ZrvError::kBadTable},
      {"first stream after byte 48", [](ZrvParts& p) {
         // Shifts every offset by 8, which keeps the chain intact but starts it after byte 48.
         p.table = [](ZrvStreamTable& t) { for (auto& o : t.offsets) o += 8; };
       }, ZrvError::kBadTable},
      {"an empty stream off the chain", [](ZrvParts& p) {
         // An empty track whose offset 0 is neither the start nor the end of any neighbouring
         // stream.
         p.wav2.clear();
         p.table = [](ZrvStreamTable& t) { t.offsets[2] = 0; };
       }, ZrvError::kBadTable},
      {"stored length disagreeing", [](ZrvParts& p) { p.block = [](ZrvAviBlockHeader& a) { a.storedLength += 1; }; },
       ZrvError::kBadAviHeader},
      // A small file whose sizes add up but whose movie (and so its rebuilt AVI) is 3.5 GB.
      {"movie larger than the bytes stored", [](ZrvParts& p) {
         p.block = [](ZrvAviBlockHeader& a) {
           // 0xE0000000 is 3,758,096,384 bytes; raising movie size, stored length, rebuilt size
           // and index position together keeps the header's own sums consistent, so only the real
           // file size can expose the change.
           constexpr std::uint32_t kMore = 0xE0000000u;
           a.movieSize += kMore;
           a.storedLength += kMore;
           a.rebuiltSize += kMore;
           a.indexPosition += kMore;
         };
       }, ZrvError::kBadAviHeader},
      {"head not RIFF", [](ZrvParts& p) { p.head[0] = 'X'; }, ZrvError::kBadHead},
      {"head of a WAV", [](ZrvParts& p) { std::memcpy(&p.head[8], "WAVE", 4); }, ZrvError::kBadHead},
      {"head not ending with the movie list", [](ZrvParts& p) { p.head.back() = 'x'; }, ZrvError::kBadHead},
      {"index not idx1", [](ZrvParts& p) { p.index[0] = 'j'; }, ZrvError::kBadIndex},
      {"idx1 size disagreeing", [](ZrvParts& p) { p.index[4] += 16; }, ZrvError::kBadIndex},
      {"audio not a WAV", [](ZrvParts& p) { std::memcpy(&p.wav1[8], "AVI ", 4); }, ZrvError::kBadAudioHead},
      {"video and audio under each other's kind", [](ZrvParts& p) { p.videoAndTrack1Exchanged = true; },
       ZrvError::kBadAudioHead},
      {"bytes after the last stream", [](ZrvParts& p) { p.bytesAfterLastStream = 1; }, ZrvError::kTrailingBytes},
      // The last track cut short in the table, the rest of it left after the chain.
      {"last track cut in the table", [](ZrvParts& p) {
         // In the default order, position 2 holds track 2, the last stream; cutting it to the
         // audio head plus one leaves its tail after the chain, which reads as trailing bytes
         // rather than as a short track.
         p.table = [](ZrvStreamTable& t) { t.lengths[2] = kAudioHeadLength + 1; };
       }, ZrvError::kTrailingBytes},
      {"track shorter than its RIFF header", [](ZrvParts& p) { p.wav1.resize(p.wav1.size() - 1); },
       ZrvError::kShortAudio},
      {"track longer than its RIFF header", [](ZrvParts& p) { p.wav2.push_back(0); }, ZrvError::kNone},
      {"RIFF size left as a placeholder", [](ZrvParts& p) { std::memset(&p.wav2[4], 0xFF, 4); }, ZrvError::kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from fresh good parts, so spoils never add up across cases.
    ZrvParts parts = GoodParts();
    c.spoil(parts);
    const fs::path file = folder / "c.zrv";
    WriteFileBytes(file, parts.Bytes());
    CContainerFile in;
    ASSERT_TRUE(in.OpenRead(file));
    ZrvDirectory dir;
    // The directory reader returns the exact error; the song reader below only tells opened from
    // refused.
    EXPECT_EQ(ReadZrvDirectory(in, kKey, dir), c.error);
    for (bool threaded : {true, false}) {
      CSongFileReader reader;
      reader.SetContainerKey(kKey);
      reader.SetThreaded(threaded);
      // Open returns 1 only when the directory has no error, in both threaded and direct modes.
      EXPECT_EQ(reader.Open(file.string(), 0, 0, nullptr), c.error == ZrvError::kNone ? 1 : 0);
      // Whatever the outcome, the AVI size the reader reports stays within twice the file size, so
      // the 3.5 GB header never comes through as a size.
      EXPECT_LE(reader.GetAviSize(), fs::file_size(file) * 2);
    }
  }
  // Another key deciphers the table to bytes whose zero fields are not zero.
  const fs::path file = folder / "good.zrv";
  WriteFileBytes(file, GoodParts().Bytes());
  CContainerFile in;
  ASSERT_TRUE(in.OpenRead(file));
  ZrvDirectory dir;
  // A wrong key is told apart from a damaged table and reported as kWrongKey.
  EXPECT_EQ(ReadZrvDirectory(in, {'o', 't', 'h', 'e', 'r', 'k', 'e', 'y'}, dir), ZrvError::kWrongKey);
}
