/*
 * Tests how CSongStream exposes one track of a song opened through CSongFileReader: seeking up to
 * and past the end, reads that run off the end, and the size after the reader switches audio
 * track. Each test opens a fixture with the OpenSong helper, builds a stream of a chosen kind over
 * the reader, takes its length from Size, and then seeks and reads. The stream only borrows the
 * reader, so the OpenSong value must outlive every stream built on it.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

#include "fixtures/media_fixtures.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrv_writer.h"
#include "shared/engine/song_stream.h"

namespace {

// Opens the file in its constructor and records a mismatch with EXPECT_EQ, not ASSERT, so a test
// still runs when Open returns something other than the expected kind. The value written into dvd
// is discarded.
struct OpenSong {
  CSongFileReader reader;
  explicit OpenSong(const std::filesystem::path& path, int expected) {
    int dvd = 0;
    EXPECT_EQ(reader.Open(path.string(), 0, 0, &dvd), expected) << path;
  }
};

}  // namespace

// For both the video and the audio stream, the end itself is a valid position and answers kOk. One
// byte past it answers kFalse. So does a negative offset.
TEST(SongStream, PointerMayStandAtTheEndButNotBeyond) {
  OpenSong song(zr::fixtures::MediaFixtures().zrv, 1);
  for (auto kind : {CSongStream::kVideo, CSongStream::kAudio}) {
    CSongStream stream(song.reader, kind);
    const std::int64_t length = stream.Size(nullptr);
    ASSERT_GT(length, 0);
    EXPECT_EQ(stream.SetPointer(length), media::kOk);
    EXPECT_EQ(stream.Position(), length);
    EXPECT_EQ(stream.SetPointer(length + 1), media::kFalse);
    // A refused seek leaves the position where the last good seek put it.
    EXPECT_EQ(stream.Position(), length);
    EXPECT_EQ(stream.SetPointer(-1), media::kFalse);
  }
}

// Starts 10 bytes before the end and asks for 100. Video and .zrd streams report all 100, with the
// missing 90 zero-filled, and the position moves on to length+90. Audio reports 10 and stops at
// length.
TEST(SongStream, ReadsAtTheEndFollowTheReadersRule) {
  struct Case {
    std::filesystem::path file;
    int kind;
    CSongStream::Kind stream;
    bool fullCount;  // video and .zrd zero-fill; audio reports the short count
  };
  const auto& media = zr::fixtures::MediaFixtures();
  for (const Case& c : {Case{media.zrv, 1, CSongStream::kVideo, true}, Case{media.zrv, 1, CSongStream::kAudio, false},
                        Case{media.zrd, 2, CSongStream::kZrd, true}}) {
    OpenSong song(c.file, c.kind);
    CSongStream stream(song.reader, c.stream);
    const std::int64_t length = stream.Size(nullptr);
    ASSERT_EQ(stream.SetPointer(length - 10), media::kOk);
    // The 0xEE fill tells bytes the stream wrote as zero apart from bytes it never touched, which
    // the buffer[99] check depends on.
    std::vector<std::uint8_t> buffer(100, 0xEE);
    long got = 0;
    ASSERT_EQ(stream.Read(buffer.data(), 100, false, &got), media::kOk);
    EXPECT_EQ(got, c.fullCount ? 100 : 10) << c.stream;
    if (c.fullCount) EXPECT_EQ(buffer[99], 0);
    EXPECT_EQ(stream.Position(), length - 10 + got);
  }
}

// Builds a .zrv whose second audio track is a one-second sine. The test expects its size to be
// smaller than that of the first track taken from wav440.
TEST(SongStream, SizeFollowsTheChosenTrack) {
  const auto& media = zr::fixtures::MediaFixtures();
  const std::filesystem::path folder = std::filesystem::path(ZR_TEST_BINARY_DIR) / "engine_media";
  // The process id in both file names keeps concurrent test runs from overwriting each other's
  // files.
  const std::string own = std::to_string(getpid());
  const std::filesystem::path shortWav = folder / ("stream_short." + own + ".wav");
  const std::filesystem::path container = folder / ("stream_unequal." + own + ".zrv");
  std::filesystem::create_directories(folder);
  {
    ASSERT_TRUE(zr::fixtures::RunProgram({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                          "sine=frequency=880:sample_rate=44100:duration=1", "-ac", "2", "-c:a",
                                          "pcm_s16le", shortWav.string()}));
    ASSERT_EQ(zr::container::WriteZrvContainer(container, media.avi, &media.wav440, &shortWav), 1);
  }
  // Removes both files when the test leaves scope, even after a failed ASSERT. The error_code
  // overloads keep a missing file from throwing in a destructor.
  struct Cleanup {
    std::filesystem::path a, b;
    ~Cleanup() {
      std::error_code ignored;
      std::filesystem::remove(a, ignored);
      std::filesystem::remove(b, ignored);
    }
  } cleanup{shortWav, container};
  OpenSong song(container, 1);
  CSongStream stream(song.reader, CSongStream::kAudio);
  // Measured before the switch, so it is the first track's length.
  const std::int64_t first = stream.Size(nullptr);
  // Consume enough of the track for a switch to be taken.
  song.reader.SetStreaming(true);
  std::vector<std::uint8_t> buffer(65536);
  long got = 0;
  ASSERT_EQ(stream.SetPointer(0), media::kOk);
  ASSERT_EQ(stream.Read(buffer.data(), 65536, false, &got), media::kOk);
  // The switch is requested only after a 64 KiB read in streaming mode, and SelectTrack is
  // expected to answer with the new track number.
  ASSERT_EQ(song.reader.SelectTrack(2), 2);
  std::int64_t available = 0;
  // After the switch, Size reports the second track's length and also returns it through
  // available.
  const std::int64_t second = stream.Size(&available);
  EXPECT_LT(second, first);
  EXPECT_EQ(available, second);
  EXPECT_EQ(stream.SetPointer(first), media::kFalse);  // beyond the new length
}
