/*
 * Plays media through an AsyncReader that pulls bytes from an in-memory IAsyncStream rather than a
 * file path. Once the reader is added and rendered, the graph fills in splitters and renderers.
 * The stream's read counter shows whether seeks are served by fresh reads. Its fail position, set
 * before Run, turns later reads into errors, which should reach the notify owner as an abort with
 * no completion after it. A stream that fails from byte 0 keeps the graph from rendering at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "media_test_support.h"
#include "platform/media/graph.h"
#include "platform/media/parts.h"

using namespace std::chrono_literals;

namespace {

// A stream over bytes in memory that can be told to fail from some position on.
class MemoryStream : public media::IAsyncStream {
 public:
  explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
  void FailFrom(std::int64_t position) { failFrom_ = position; }
  int Reads() const { return reads_; }

  // An offset equal to the size is allowed, the end of the stream. An offset outside 0..size
  // returns kFalse and leaves the position as it was.
  media::HResult SetPointer(std::int64_t position) override {
    std::lock_guard lock(mutex_);
    if (position < 0 || position > static_cast<std::int64_t>(bytes_.size())) return media::kFalse;
    position_ = position;
    return media::kOk;
  }
  // A read whose end would pass failFrom_ fails whole: kFail, zero bytes, position unchanged.
  // Otherwise it copies up to count bytes, fewer near the end and none at the end, and advances.
  // Every call counts in reads_, failed ones included.
  media::HResult Read(std::uint8_t* buffer, long count, bool, long* bytesRead) override {
    std::lock_guard lock(mutex_);
    ++reads_;
    *bytesRead = 0;
    if (position_ + count > failFrom_) return media::kFail;
    const long n = static_cast<long>(std::min<std::int64_t>(count, bytes_.size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *bytesRead = n;
    return media::kOk;
  }
  // All bytes are in memory, so the available count always equals the total size.
  std::int64_t Size(std::int64_t* available) override {
    if (available) *available = bytes_.size();
    return bytes_.size();
  }
  long Alignment() override { return 1; }
  // Lock and Unlock expose the same mutex the methods take. A caller can then hold it across
  // SetPointer and Read, and because it is recursive, their own lock_guard on that thread does not
  // deadlock.
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
  // The largest value means no read can reach it, so reads never fail until FailFrom is called.
  std::int64_t failFrom_ = INT64_MAX;
  int reads_ = 0;
};

}  // namespace

TEST(AsyncSource, SplittersPullTheStreamAndPlayBothAudioStreams) {
  media_test::ToneMeter meter;
  MemoryStream stream(media_test::ReadFile(media_test::Mpeg2TwoAudio()));
  media::Graph graph(media_test::HeadlessWith(meter));
  ASSERT_EQ(graph.AddPart(media::CreatePart("Audio Switcher"), "Audio Switcher"), media::kOk);
  auto source = std::make_shared<media::AsyncReader>(stream, media::StreamSubtype::Mpeg2Program);
  ASSERT_EQ(graph.AddPart(source, ""), media::kOk);
  ASSERT_EQ(graph.Render(*source), media::kOk);
  EXPECT_NE(graph.Render(*source), media::kOk);  // its output is taken
  ASSERT_EQ(graph.Run(), media::kOk);
  EXPECT_EQ(meter.Dominant(0), 440);
  auto* select = graph.FindPart("Mpeg2 Splitter")->As<media::IStreamSelect>();
  // Switching the splitter to its second audio stream should bring the 880 Hz tone to channel 0.
  ASSERT_EQ(select->Enable(1), media::kOk);
  meter.Reset();
  EXPECT_EQ(meter.Dominant(0), 880);
  // Pulled at random offsets: the seek is served by reading the stream again.
  const int before = stream.Reads();
  ASSERT_EQ(graph.SetCurrentPosition(6 * media::kUnitsPerSecond), media::kOk);
  double seconds = 0;
  EXPECT_TRUE(media_test::WaitUntil([&] { return graph.GetCurrentSeconds(&seconds) == media::kOk && seconds >= 6; }, 5s));
  EXPECT_GT(stream.Reads(), before);
}

TEST(AsyncSource, AviSourceUsesTheSplitterPutInTheGraph) {
  media_test::ToneMeter meter;
  MemoryStream stream(media_test::ReadFile(media_test::AviVideoOnly()));
  media::Graph graph(media_test::HeadlessWith(meter));
  auto splitter = media::CreatePart("AVI Splitter");
  ASSERT_EQ(graph.AddPart(splitter, "AVI Splitter"), media::kOk);
  auto source = std::make_shared<media::AsyncReader>(stream, media::StreamSubtype::Avi);
  ASSERT_EQ(graph.AddPart(source, ""), media::kOk);
  ASSERT_EQ(graph.Render(*source), media::kOk);
  const auto names = graph.PartNames();
  // Only the upper-case "AVI Splitter" added above is in the graph. Rendering used that part
  // rather than adding its own "Avi Splitter".
  EXPECT_EQ(std::count(names.begin(), names.end(), "Avi Splitter"), 0);
  long width = 0, height = 0;
  ASSERT_EQ(graph.GetVideoSize(&width, &height), media::kOk);
  EXPECT_EQ(width, 320);
}

TEST(AsyncSource, AReadTheStreamCannotServeEndsPlaybackWithAnErrorEvent) {
  media_test::ToneMeter meter;
  media_test::RecordingOwner owner;
  MemoryStream stream(media_test::ReadFile(media_test::WavTone(440)));
  media::Graph graph(media_test::HeadlessWith(meter));
  auto source = std::make_shared<media::AsyncReader>(stream, media::StreamSubtype::Wave);
  ASSERT_EQ(graph.AddPart(source, ""), media::kOk);
  ASSERT_EQ(graph.Render(*source), media::kOk);
  ASSERT_EQ(graph.SetNotifyWindow(&owner, media::kWmGraphNotify, 5), media::kOk);
  // WavTone writes 16-bit mono at 44100 Hz, 88200 bytes a second, so reads past byte 200000 start
  // failing about 2.3 s into the tone.
  stream.FailFrom(200000);  // about two seconds in
  ASSERT_EQ(graph.Run(), media::kOk);
  ASSERT_TRUE(owner.WaitFor(media::kWmGraphNotify, media::kEventErrorAbort, 10s));
  long code = 0;
  std::intptr_t p1, p2;
  ASSERT_EQ(graph.GetEvent(&code, &p1, &p2, 0), media::kOk);
  EXPECT_EQ(code, media::kEventErrorAbort);
  // The parser ends its stream after the error; that end must not be reported as a completed song.
  EXPECT_FALSE(owner.WaitFor(media::kWmGraphNotify, media::kEventComplete, 2s));
  for (const auto& m : owner.Messages()) EXPECT_NE(m.wParam, static_cast<std::uintptr_t>(media::kEventComplete));
}

TEST(AsyncSource, AStreamThatFailsAtOnceCannotBeRendered) {
  MemoryStream stream(media_test::ReadFile(media_test::WavTone(440)));
  // With failFrom_ at 0, any read of one byte or more fails, so the reader cannot get even the
  // header.
  stream.FailFrom(0);
  media_test::ToneMeter meter;
  media::Graph graph(media_test::HeadlessWith(meter));
  auto source = std::make_shared<media::AsyncReader>(stream, media::StreamSubtype::Wave);
  ASSERT_EQ(graph.AddPart(source, ""), media::kOk);
  EXPECT_NE(graph.Render(*source), media::kOk);
}
