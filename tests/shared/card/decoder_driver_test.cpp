#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures/media_fixtures.h"
#include "platform/card/simulated_card.h"
#include "platform/media/test_probes.h"
#include "platform/system/text_codec.h"
#include "shared/container/song_file_reader.h"
#include "shared/engine/decoder_driver.h"

using namespace zr::card;
using namespace std::chrono_literals;

namespace {

// The engine side of a card stream: a song reader, the bytes-fed value and the owner's messages.
class TestEngine : public DriverEngine {
 public:
  // The card's threads call back into the engine: close the driver (and its streams) first, also
  // when a test ends early.
  ~TestEngine() override { CDecoderDriver::Close(); }

  CSongFileReader& DriverSongReader() override { return reader; }
  void SetBytesFed(std::uint32_t bytes) override { bytes_fed = bytes; }
  bool PostGraphNotify(std::uintptr_t wparam, std::intptr_t lparam) override {
    std::lock_guard lock(mutex_);
    posts_.emplace_back(wparam, lparam);
    posted_.notify_all();
    return true;
  }

  bool WaitForPost(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return posted_.wait_for(lock, timeout, [&] { return !posts_.empty(); });
  }
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> Posts() {
    std::lock_guard lock(mutex_);
    return posts_;
  }

  CSongFileReader reader;
  std::atomic<std::uint32_t> bytes_fed{0};

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::vector<std::pair<std::uintptr_t, std::intptr_t>> posts_;
};

SimulatedCardOptions Options(CardOutput output) {
  SimulatedCardOptions options;
  options.output = output;
  options.keep_data = true;
  return options;
}

// Opens the song as a pushed stream the way the engine does; the stream id, 0 on failure.
std::uint8_t OpenPushed(TestEngine& engine, const std::filesystem::path& zrd) {
  engine.reader.SetContainerKey(zr::fixtures::MediaFixtures().key);
  if (engine.reader.Open(zrd.string(), 0, 0, nullptr) != 2) return 0;
  engine.reader.SetStreaming(true);
  DriverOpenRecord record = MakeDriverOpenRecord(&engine);
  const std::uint8_t id = static_cast<std::uint8_t>(
      CDecoderDriver::Send(kCmdOpen, 0, kOpenPushedStream, reinterpret_cast<std::intptr_t>(&record)) & 0xFF);
  if (id != 0) {
    CDecoderDriver::Send(kCmdSetProperty, id, kPropDisplayB, 4);
    CDecoderDriver::Send(kCmdSetProperty, id, kPropDisplayA, 0);
    CDecoderDriver::Send(kCmdSetProperty, id, kPropStreamMode, 2);
  }
  return id;
}

// Opens the song as a pushed stream, plays it and waits for the end notice; the stream id, 0 when
// the stream did not open or did not end.
std::uint8_t PlayPushedOut(TestEngine& engine, const std::filesystem::path& zrd) {
  const std::uint8_t id = OpenPushed(engine, zrd);
  if (id == 0) return 0;
  CDecoderDriver::Send(kCmdPlay, id, kPlayCode, 0);
  return engine.WaitForPost(30s) ? id : 0;
}

void CloseStream(std::uint8_t id) {
  CDecoderDriver::Send(kCmdStop, id, 0, 0);
  CDecoderDriver::Send(kCmdClose, id, 0, 0);
}

std::vector<std::uint8_t> Bytes(const std::filesystem::path& file) { return zr::fixtures::ReadFileBytes(file); }

// The restored stream as the card received it: the program stream, then the zeros the reader
// fills the last piece with.
void ExpectProgramStream(const std::vector<std::uint8_t>& received, const std::vector<std::uint8_t>& original) {
  ASSERT_GE(received.size(), original.size());
  EXPECT_LT(received.size() - original.size(), kDriverFillSize);
  EXPECT_TRUE(std::equal(original.begin(), original.end(), received.begin()));
  EXPECT_TRUE(std::all_of(received.begin() + static_cast<std::ptrdiff_t>(original.size()), received.end(),
                          [](std::uint8_t b) { return b == 0; }));
}

class DecoderDriverTest : public ::testing::Test {
 protected:
  ~DecoderDriverTest() override { CDecoderDriver::Close(); }
};

}  // namespace

TEST_F(DecoderDriverTest, WithoutACardOpenFailsAndCommandsAnswerZero) {
  EXPECT_EQ(CDecoderDriver::Open(), 0);
  EXPECT_EQ(CDecoderDriver::IsOpen(), 0);
  EXPECT_EQ(CDecoderDriver::Send(kCmdGetProperty, 0, kPropGeneration, 0), 0);
  CDecoderDriver::Close();  // nothing open: nothing happens
  EXPECT_EQ(CDecoderDriver::IsOpen(), 0);
}

TEST_F(DecoderDriverTest, OpenCloseAndSendReachTheCard) {
  SimulatedCard card(Options(CardOutput::kNone));
  ASSERT_EQ(CDecoderDriver::Open(), 1);
  EXPECT_EQ(CDecoderDriver::IsOpen(), 1);
  ASSERT_EQ(CDecoderDriver::Open(), 1);  // a second open replaces the first handle
  EXPECT_EQ(CDecoderDriver::Send(kCmdGetProperty, 0, kPropGeneration, 0), 3);
  CDecoderDriver::Send(kCmdSetProperty, 0, kPropVolume, 55 * 65537);
  const std::vector<DriverCall> calls = card.DriverCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].word, CommandWord(kCmdSetProperty, 0, kPropVolume));
  EXPECT_EQ(calls[1].parameter, 55 * 65537);
  CDecoderDriver::Close();
  EXPECT_EQ(CDecoderDriver::IsOpen(), 0);
  EXPECT_FALSE(card.DriverOpen());
}

TEST(DecoderDriverPath, PathBufferIsAnsiAndRefusesWhatWouldNotFit) {
  const auto chinese = MakeDriverPathBuffer("/歌曲/月亮.mpg");
  ASSERT_TRUE(chinese);
  EXPECT_EQ(std::string(chinese->data()), zr::text::Utf8ToGbk("/歌曲/月亮.mpg"));
  EXPECT_TRUE(MakeDriverPathBuffer(std::string(511, 'a')));
  EXPECT_FALSE(MakeDriverPathBuffer(std::string(512, 'a')));  // no room for the terminating zero
  EXPECT_FALSE(MakeDriverPathBuffer(std::string("/a\0b.mpg", 8)));
  const auto full = MakeDriverPathBuffer(std::string(511, 'a'));
  EXPECT_EQ((*full)[511], '\0');
}

// Both kinds of .zrd: the card receives the restored program stream, every byte of it.
TEST_F(DecoderDriverTest, PushedZrdReachesTheCardWholeAndPostsTheEndNotice) {
  const auto& media = zr::fixtures::MediaFixtures();
  for (const auto& zrd : {media.zrd, media.zrd2}) {
    SCOPED_TRACE(zrd.filename().string());
    SimulatedCard card(Options(CardOutput::kNone));
    ASSERT_EQ(CDecoderDriver::Open(), 1);
    TestEngine engine;
    const std::uint8_t id = PlayPushedOut(engine, zrd);
    ASSERT_NE(id, 0);
    // The create event registered a context and the push block size.
    EXPECT_NE(card.Property(id, kPropContext), 0);
    EXPECT_EQ(card.Property(id, kPropPushBlock), 0x6000);
    EXPECT_EQ(engine.Posts(),
              (std::vector<std::pair<std::uintptr_t, std::intptr_t>>{{kCardEndWParam, kCardEndLParam}}));
    const std::vector<std::uint8_t> received = card.ReceivedData(id);
    ExpectProgramStream(received, Bytes(media.mpeg2));
    EXPECT_EQ(engine.bytes_fed.load(), received.size());
    CloseStream(id);
    EXPECT_EQ(card.OpenStreams(), 0u);
    // Hand-overs alternate the two buffers.
    std::vector<std::intptr_t> addresses;
    for (const DriverCall& call : card.DriverCalls())
      if (call.command() == kCmdSetProperty && call.code() == kPropBufferAddress) addresses.push_back(call.parameter);
    ASSERT_GE(addresses.size(), 3u);
    EXPECT_NE(addresses[0], addresses[1]);
    EXPECT_EQ(addresses[0], addresses[2]);
  }
}

TEST_F(DecoderDriverTest, SeekMovesTheFedPosition) {
  const auto& media = zr::fixtures::MediaFixtures();
  SimulatedCard card(Options(CardOutput::kNone));
  ASSERT_EQ(CDecoderDriver::Open(), 1);
  TestEngine engine;
  const std::uint8_t id = PlayPushedOut(engine, media.zrd);
  ASSERT_NE(id, 0);
  const std::size_t first = card.ReceivedData(id).size();
  const std::uint32_t from = 100000;
  ASSERT_TRUE(card.Seek(id, from));
  ASSERT_TRUE(card.WaitForEvent(kEventNotify, 30s, 2));
  const std::vector<std::uint8_t> received = card.ReceivedData(id);
  const std::vector<std::uint8_t> original = Bytes(media.mpeg2);
  ASSERT_GT(received.size(), first + (original.size() - from));
  // After the seek the card gets the stream from there on.
  EXPECT_TRUE(std::equal(original.begin() + from, original.end(), received.begin() + static_cast<std::ptrdiff_t>(first)));
  CloseStream(id);
}

TEST_F(DecoderDriverTest, CreateWithoutAnEngineIsRefusedAndTheOpenFails) {
  SimulatedCard card(Options(CardOutput::kNone));
  ASSERT_EQ(CDecoderDriver::Open(), 1);
  DriverOpenRecord record = MakeDriverOpenRecord(nullptr);
  EXPECT_EQ(CDecoderDriver::Send(kCmdOpen, 0, kOpenPushedStream, reinterpret_cast<std::intptr_t>(&record)), 0);
  const std::vector<CallbackCall> events = card.CallbackCalls();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, kEventCreate);
  EXPECT_EQ(events[0].answer, kCallbackFailed);
  EXPECT_EQ(card.OpenStreams(), 0u);
}

TEST_F(DecoderDriverTest, FileStreamContextGetsTheEndNoticeAndRefusesBufferEvents) {
  const auto& media = zr::fixtures::MediaFixtures();
  SimulatedCard card(Options(CardOutput::kNone));
  ASSERT_EQ(CDecoderDriver::Open(), 1);
  TestEngine engine;
  const auto path = MakeDriverPathBuffer(media.mpeg2.string());
  ASSERT_TRUE(path);
  const auto id = static_cast<std::uint8_t>(
      CDecoderDriver::Send(kCmdOpen, 0, kOpenFileStream, reinterpret_cast<std::intptr_t>(path->data())) & 0xFF);
  ASSERT_NE(id, 0);
  std::unique_ptr<DriverStreamContext> context = MakeDriverStreamContext(&engine);
  ASSERT_TRUE(context);
  CDecoderDriver::Send(kCmdSetProperty, id, kPropContext, reinterpret_cast<std::intptr_t>(context.release()));
  CDecoderDriver::Send(kCmdRegisterCallback, id, kRegisterEventCallback, reinterpret_cast<std::intptr_t>(&DriverCallback));
  // A file stream has no buffers to fill or hand over.
  EXPECT_EQ(DriverCallback(kEventFill, id, 0), kCallbackFailed);
  EXPECT_EQ(DriverCallback(kEventHandOver, id, 0), kCallbackFailed);

  CDecoderDriver::Send(kCmdPlay, id, kPlayCode, 0);
  ASSERT_TRUE(engine.WaitForPost(30s));
  const auto size = static_cast<std::intptr_t>(std::filesystem::file_size(media.mpeg2));
  EXPECT_EQ(CDecoderDriver::Send(kCmdGetProperty, id, kPropFileLength, 0), size);
  EXPECT_EQ(CDecoderDriver::Send(kCmdGetProperty, id, kPropFilePosition, 0), size);
  EXPECT_EQ(card.ReceivedData(id), Bytes(media.mpeg2));
  CloseStream(id);  // the free event deletes the context (the leak checker of the sanitizer build sees it)
  EXPECT_EQ(card.CallbackCalls().back().event, kEventFree);
}

TEST_F(DecoderDriverTest, ClosingTheDriverWithAStreamOpenFreesItsContext) {
  const auto& media = zr::fixtures::MediaFixtures();
  SimulatedCard card(Options(CardOutput::kNone));
  ASSERT_EQ(CDecoderDriver::Open(), 1);
  TestEngine engine;
  const std::uint8_t id = OpenPushed(engine, media.zrd);
  ASSERT_NE(id, 0);
  CDecoderDriver::Close();
  const std::vector<CallbackCall> events = card.CallbackCalls();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, kEventFree);
  // The free event could still ask the closing handle for its context.
  const std::vector<DriverCall> calls = card.DriverCalls();
  EXPECT_NE(calls.back().answer, 0);
  EXPECT_EQ(calls.back().code(), kPropContext);
  engine.reader.Close();
}

// Polls what the card plays (bounded): true once `channel` carries a tone near `hz`.
// Waits by the clock, not by a count of polls: a loaded machine may start decoding late.
bool HeardNear(const SimulatedCard& card, int channel, double hz) {
  return media::WaitUntil([&] {
    const double f = card.HeardFrequency(channel);
    return f > hz * 0.9 && f < hz * 1.1;
  }, 10s);
}

bool HeardQuiet(const SimulatedCard& card) {
  return media::WaitUntil([&] { return card.HeardLevel() < 0.001; }, 10s);
}

// Cards before generation 3 pick the version by the mix of the two channels of one stereo
// stream: low half = share of the left input, high half = share of the right input.
// The file lasts well beyond the three settings: once it has played out the card hears nothing,
// so a check a loaded machine makes late must still find the stream playing.
TEST_F(DecoderDriverTest, OlderCardMixesTheChannelsOfAPlainFile) {
  zr::fixtures::ScratchFolder folder("card_mix");
  const auto file = folder / "left440_right880.mpg";
  ASSERT_TRUE(zr::fixtures::RunProgram(
      {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
       "testsrc=size=160x120:rate=25", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-f", "lavfi",
       "-i", "sine=frequency=880:sample_rate=48000", "-filter_complex", "[1:a][2:a]amerge=inputs=2[a]", "-map",
       "0:v", "-map", "[a]", "-t", "40", "-c:v", "mpeg2video", "-c:a", "mp2", "-b:a", "192k", "-f", "vob",
       file.string()}));
  SimulatedCardOptions options = Options(CardOutput::kFakeSinks);
  options.generation = 2;
  SimulatedCard card(options);
  ASSERT_EQ(CDecoderDriver::Open(), 1);
  TestEngine engine;
  const auto path = MakeDriverPathBuffer(file.string());
  const auto id = static_cast<std::uint8_t>(
      CDecoderDriver::Send(kCmdOpen, 0, kOpenFileStream, reinterpret_cast<std::intptr_t>(path->data())) & 0xFF);
  ASSERT_NE(id, 0);
  CDecoderDriver::Send(kCmdPlay, id, kPlayCode, 0);
  // Untouched, each output channel keeps its own input.
  EXPECT_TRUE(HeardNear(card, 0, 440.0)) << card.HeardFrequency(0);
  EXPECT_TRUE(HeardNear(card, 1, 880.0)) << card.HeardFrequency(1);
  // Both outputs from the right input, then both from the left.
  CDecoderDriver::Send(kCmdSetProperty, id, kPropMixLeft, 100 * 65536);
  CDecoderDriver::Send(kCmdSetProperty, id, kPropMixRight, 100 * 65536);
  EXPECT_TRUE(HeardNear(card, 0, 880.0)) << card.HeardFrequency(0);
  CDecoderDriver::Send(kCmdSetProperty, id, kPropMixLeft, 100);
  CDecoderDriver::Send(kCmdSetProperty, id, kPropMixRight, 100);
  EXPECT_TRUE(HeardNear(card, 1, 440.0)) << card.HeardFrequency(1);
  CloseStream(id);
}

// The card decodes what it is handed, at clock speed, and the channel command picks the audio
// stream it plays.
TEST_F(DecoderDriverTest, SimulatedCardPlaysThePushedZrdAndSwitchesTheAudioStream) {
  const auto& media = zr::fixtures::MediaFixtures();
  SimulatedCard card(Options(CardOutput::kFakeSinks));
  ASSERT_EQ(CDecoderDriver::Open(), 1);
  TestEngine engine;
  const std::uint8_t id = OpenPushed(engine, media.zrd);
  ASSERT_NE(id, 0);
  CDecoderDriver::Send(kCmdSet, id, kSetAudioChannel, 2);
  CDecoderDriver::Send(kCmdPlay, id, kPlayCode, 0);

  EXPECT_TRUE(HeardNear(card, 0, 440.0)) << card.HeardFrequency(0);
  CDecoderDriver::Send(kCmdSet, id, kSetAudioChannel, 3);
  EXPECT_TRUE(HeardNear(card, 0, 880.0)) << card.HeardFrequency(0);
  // The volume property in both halves: 0 silences the card, and a level comes back with it.
  CDecoderDriver::Send(kCmdSetProperty, id, kPropVolume, 0);
  EXPECT_TRUE(HeardQuiet(card)) << card.HeardLevel();
  CDecoderDriver::Send(kCmdSetProperty, id, kPropVolume, 100 * 65537);
  EXPECT_TRUE(HeardNear(card, 0, 880.0)) << card.HeardFrequency(0);
  EXPECT_GT(card.HeardLevel(), 0.05);

  ASSERT_TRUE(engine.WaitForPost(60s));
  EXPECT_GT(card.VideoFramesPlayed(), 0u);
  EXPECT_GT(card.AudioBuffersPlayed(), 0u);
  // The picture size comes from the stream once it is decoded.
  EXPECT_EQ(CDecoderDriver::Send(kCmdGetProperty, id, kPropVideoSize, 0), 352 | (288 << 16));
  CloseStream(id);
  engine.reader.Close();
}
