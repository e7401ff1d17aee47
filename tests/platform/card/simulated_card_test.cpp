/*
 * Drives a simulated card through its installable-driver message interface and its filter objects,
 * and checks both the answers and the card's logs of driver, callback and interface calls. The
 * fixture installs a SimulatedCard for each test and points the global g_source at its PushSource,
 * so the plain TestCallback can serve pushed data. OpenDriver has to run before OpenPushed,
 * because the callback sends buffer properties back through the handle that OpenDriver recorded.
 * Pushed streams run create, then fill and hand-over pairs until an empty hand-over, then notify
 * and free; file streams skip fill and hand-over.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <numeric>
#include <vector>

#include "platform/card/card_driver.h"
#include "platform/card/card_filters.h"
#include "platform/card/simulated_card.h"

using namespace zr::card;
using namespace std::chrono_literals;

namespace {

// What a test's callback serves: a pushed stream of `data`, handed over in pieces like the
// engine's callback does, through the one driver handle the test opened.
struct PushSource {
  // Set by OpenDriver. The hand-over case dereferences it without a check, so a pushed stream may
  // only reach a hand-over after OpenDriver has run.
  InstallableDriver* driver = nullptr;
  std::vector<std::uint8_t> data;
  // Count of bytes of data already copied out. A seek event resets it to the seek position, so the
  // next fill starts there.
  std::size_t fed = 0;
  // One hand-over carries at most this many bytes. With 2500 bytes of data the fills give 1000,
  // 1000 and 500, and then 0 once the data is used up.
  std::array<std::uint8_t, 1000> buffer{};
  // Length of the last fill, sent as the buffer length on the next hand-over. It is 0 after a fill
  // that found no data left, which gives the empty hand-over that ends the stream.
  std::uint32_t buffer_bytes = 0;
  // Answer to the create event; setting it to kCallbackFailed makes the pushed open fail.
  std::uint16_t create_answer = kCallbackDone;
  // Each seek event's parameter, in the order the events arrived.
  std::vector<std::intptr_t> seeks;
  // TestCallback locks this for the whole of each call.
  std::mutex mutex;
};

// Set by the fixture's constructor and cleared by its destructor. TestCallback dereferences it
// without a check, so the callback may only run while a fixture is alive.
PushSource* g_source = nullptr;  // the callback is a plain function, like the driver expects

// Packs command, stream id and code into one command word and sends it as the card command
// message. The answer is what the driver returns, and the tests here read 0 as a refusal.
std::intptr_t Send(InstallableDriver& driver, std::uint8_t command, std::uint8_t stream, std::uint16_t code,
                   std::intptr_t parameter) {
  return driver.SendMessage(kCardCommandMessage, CommandWord(command, stream, code), parameter);
}

// Only the low byte of the event selects the case. The low byte of the stream is the id used when
// sending properties back to the driver.
std::uint16_t TestCallback(std::uint32_t event, std::uint32_t stream, std::intptr_t parameter) {
  PushSource& source = *g_source;
  std::lock_guard lock(source.mutex);
  const auto id = static_cast<std::uint8_t>(stream);
  switch (event & 0xFF) {
    case kEventCreate:
      return source.create_answer;
    case kEventFill: {
      // The inner min keeps the remainder at 0 when a seek has moved fed past the end. For
      // example, with 2500 bytes and fed at 2000, n = min(1000, 500) = 500.
      const std::size_t n = std::min(source.buffer.size(), source.data.size() - std::min(source.fed, source.data.size()));
      std::copy_n(source.data.begin() + static_cast<std::ptrdiff_t>(source.fed), n, source.buffer.begin());
      source.fed += n;
      source.buffer_bytes = static_cast<std::uint32_t>(n);
      return kCallbackDone;
    }
    // Sends the length before the address. The answer to the address property is the one that
    // shows whether the card took the buffer, as in the refused hand-over test below.
    case kEventHandOver:
      Send(*source.driver, kCmdSetProperty, id, kPropBufferLength, source.buffer_bytes);
      Send(*source.driver, kCmdSetProperty, id, kPropBufferAddress, reinterpret_cast<std::intptr_t>(source.buffer.data()));
      return kCallbackDone;
    // Rewinds the source to the requested byte. A 3000-byte source seeked to 1000 therefore plays
    // 2000 more bytes.
    case kEventSeek:
      source.seeks.push_back(parameter);
      source.fed = static_cast<std::size_t>(parameter);
      return kCallbackDone;
    default:
      return kCallbackDone;
  }
}

// Members are built in declaration order, source_ before card_, and g_source is set in the
// constructor body once both exist.
class SimulatedCardTest : public ::testing::Test {
 protected:
  SimulatedCardTest() : card_(Options()) { g_source = &source_; }
  ~SimulatedCardTest() override { g_source = nullptr; }

  static SimulatedCardOptions Options() {
    SimulatedCardOptions options;
    // With no output, only commands and events are exercised, so no sink has to be set up.
    options.output = CardOutput::kNone;  // commands and events only; playing is tested with the engine
    return options;
  }

  // Keeps a raw copy of the handle in source_. That copy stays valid only as long as the test
  // holds the returned pointer.
  std::unique_ptr<InstallableDriver> OpenDriver() {
    auto driver = OpenInstallableDriver("reeldrv", "Drivers32");
    source_.driver = driver.get();
    return driver;
  }

  // Points the open record at source_ and TestCallback. The low byte of the answer is the new
  // stream id, and 0 means the open was refused. The create event gets the record's address as its
  // parameter.
  std::uint8_t OpenPushed(InstallableDriver& driver, DriverOpenRecord& record) {
    record.engine = &source_;
    record.callback = &TestCallback;
    return static_cast<std::uint8_t>(Send(driver, kCmdOpen, 0, kOpenPushedStream, reinterpret_cast<std::intptr_t>(&record)) & 0xFF);
  }

  // Event numbers from the card's callback log, in the order they were called.
  std::vector<std::uint32_t> Events() const {
    std::vector<std::uint32_t> events;
    for (const CallbackCall& call : card_.CallbackCalls()) events.push_back(call.event);
    return events;
  }

  PushSource source_;
  SimulatedCard card_;
};

// The pid in the name keeps parallel runs apart. Byte i holds i * 7 cut to a char, and the caller
// removes the file.
std::filesystem::path TempFile(const std::string& name, std::size_t bytes) {
  auto path = std::filesystem::temp_directory_path() / ("zr_card_" + std::to_string(::getpid()) + "_" + name);
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < bytes; ++i) out.put(static_cast<char>(i * 7));
  return path;
}

}  // namespace

// With no SimulatedCard installed, neither the driver nor any filter can be created.
TEST(CardAbsent, NoDriverAndNoFiltersWithoutASimulatedCard) {
  EXPECT_EQ(OpenInstallableDriver("reeldrv", "Drivers32"), nullptr);
  EXPECT_EQ(CreateCardFilter(kHardwareDecoderClsid), nullptr);
  EXPECT_EQ(CreateCardFilter(kSwapperClsid), nullptr);
}

// The card lives only inside the braces, so its destructor is what unregisters the driver.
TEST(CardAbsent, UninstallingTheSimulatedCardRemovesIt) {
  { SimulatedCard card; ASSERT_NE(OpenInstallableDriver("reeldrv", "Drivers32"), nullptr); }
  EXPECT_EQ(OpenInstallableDriver("reeldrv", "Drivers32"), nullptr);
}

// Defaults are driver and filters on, generation 3, width 720 and fake sinks. Keys may have spaces
// after commas, an unknown key is ignored, and a value that is not a number leaves the default in
// place.
TEST(SimulatedCardOptionsText, ParsesTheEnvironmentForm) {
  struct Case {
    const char* text;
    bool driver, filters;
    std::uint32_t generation;
    std::uint16_t width;
    CardOutput output;
  };
  const Case cases[] = {
      {"1", true, true, 3, 720, CardOutput::kFakeSinks},
      {"driver=0", false, true, 3, 720, CardOutput::kFakeSinks},
      {"filters=0, generation=2", true, false, 2, 720, CardOutput::kFakeSinks},
      {"output=auto,width=704", true, true, 3, 704, CardOutput::kAutoSinks},
      {"output=none,generation=x,bogus=1", true, true, 3, 720, CardOutput::kNone},  // bad number kept
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const SimulatedCardOptions options = ParseSimulatedCardOptions(c.text);
    EXPECT_EQ(options.driver, c.driver);
    EXPECT_EQ(options.filters, c.filters);
    EXPECT_EQ(options.generation, c.generation);
    EXPECT_EQ(options.video_width, c.width);
    EXPECT_EQ(options.output, c.output);
  }
}

// The driver and section names compare without case, but any other name is refused.
TEST_F(SimulatedCardTest, OnlyReeldrvOfDrivers32Opens) {
  EXPECT_EQ(OpenInstallableDriver("otherdrv", "Drivers32"), nullptr);
  EXPECT_EQ(OpenInstallableDriver("reeldrv", "Drivers"), nullptr);
  EXPECT_NE(OpenInstallableDriver("REELDRV", "drivers32"), nullptr);
}

TEST_F(SimulatedCardTest, KeepsPropertiesAndAnswersCardWideOnes) {
  auto driver = OpenDriver();
  ASSERT_TRUE(driver);
  EXPECT_TRUE(card_.DriverOpen());
  DriverOpenRecord record;
  const std::uint8_t id = OpenPushed(*driver, record);
  ASSERT_NE(id, 0);
  EXPECT_EQ(Send(*driver, kCmdSetProperty, id, kPropDisplayB, 4), 1);
  EXPECT_EQ(Send(*driver, kCmdSetProperty, id, kPropDisplayA, 0), 1);
  EXPECT_EQ(Send(*driver, kCmdSetProperty, id, kPropStreamMode, 2), 1);
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropDisplayB, 0), 4);
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropStreamMode, 0), 2);
  // Card-wide: the power-on volume in both halves, the generation, the default picture size.
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropVolume, 0), 80 * 65537);
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropGeneration, 0), 3);
  // Width sits in the low 16 bits and height in the high 16 bits: 720 | (576 << 16).
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropVideoSize, 0), 720 | (576 << 16));
  // Stream 0 addresses the whole card. The new volume then reads back through any stream id, and
  // the low half holds 37.
  EXPECT_EQ(Send(*driver, kCmdSetProperty, 0, kPropVolume, 37 * 65537), 1);
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropVolume, 0) & 0xFFFF, 37);
  // The channel command takes 2 or 3 only.
  EXPECT_EQ(Send(*driver, kCmdSet, id, kSetAudioChannel, 3), 1);
  // Channel value 3 leaves the card's audio stream at 1, and the refused 7 leaves it there.
  EXPECT_EQ(card_.AudioStream(), 1);
  EXPECT_EQ(Send(*driver, kCmdSet, id, kSetAudioChannel, 7), 0);
  EXPECT_EQ(card_.AudioStream(), 1);
  // Commands on a stream that is not open, and unknown commands, answer 0.
  EXPECT_EQ(Send(*driver, kCmdPlay, static_cast<std::uint8_t>(id + 1), kPlayCode, 0), 0);
  EXPECT_EQ(Send(*driver, 77, id, 0, 0), 0);
  // The same command word sent under the user message answers 0: only the card command message
  // carries commands.
  EXPECT_EQ(driver->SendMessage(kDriverUserMessage, CommandWord(kCmdPlay, id, kPlayCode), 0), 0);

  // Each logged call keeps the command, stream and code from the word, plus the parameter and the
  // answer.
  const std::vector<DriverCall> calls = card_.DriverCalls();
  const auto set = std::find_if(calls.begin(), calls.end(), [](const DriverCall& call) {
    return call.command() == kCmdSetProperty && call.code() == kPropDisplayB;
  });
  ASSERT_NE(set, calls.end());
  EXPECT_EQ(set->stream(), id);
  EXPECT_EQ(set->parameter, 4);
  EXPECT_EQ(set->answer, 1);
}

TEST_F(SimulatedCardTest, PushedStreamRunsCreateFillHandOverEndAndFree) {
  source_.data.resize(2500);
  // iota on bytes wraps after 255. Only the byte count is checked.
  std::iota(source_.data.begin(), source_.data.end(), 0);
  auto driver = OpenDriver();
  DriverOpenRecord record;
  const std::uint8_t id = OpenPushed(*driver, record);
  ASSERT_NE(id, 0);
  // Created before the open returned, and nothing flows before play.
  ASSERT_EQ(Events(), std::vector<std::uint32_t>{kEventCreate});
  EXPECT_EQ(card_.CallbackCalls()[0].parameter, reinterpret_cast<std::intptr_t>(&record));

  EXPECT_EQ(Send(*driver, kCmdPlay, id, kPlayCode, 0), 1);
  // Blocks until a notify event is logged or ten seconds pass.
  ASSERT_TRUE(card_.WaitForEvent(kEventNotify, 10s));
  EXPECT_EQ(card_.BytesReceived(id), 2500u);
  // Closing the stream is what raises the free event and brings the open count back to 0.
  EXPECT_EQ(Send(*driver, kCmdStop, id, 0, 0), 1);
  EXPECT_EQ(Send(*driver, kCmdClose, id, 0, 0), 1);
  EXPECT_EQ(card_.OpenStreams(), 0u);

  // Two full buffers and a short one, then the empty hand-over that ends the data.
  const std::vector<std::uint32_t> expected = {kEventCreate, kEventFill, kEventHandOver, kEventFill, kEventHandOver,
                                               kEventFill, kEventHandOver, kEventFill, kEventHandOver,
                                               kEventNotify, kEventFree};
  EXPECT_EQ(Events(), expected);
  const std::vector<CallbackCall> calls = card_.CallbackCalls();
  // In the expected list, index 9 is the notify; its parameter says the data ended.
  EXPECT_EQ(calls[9].parameter, kNotifyEnd);
  // Every callback carries the stream id, including the create call made before the open returned.
  for (const CallbackCall& call : calls) EXPECT_EQ(call.stream, id);
}

TEST_F(SimulatedCardTest, PauseHoldsTheDataAndPlayResumesIt) {
  source_.data.assign(50000, 1);
  auto driver = OpenDriver();
  DriverOpenRecord record;
  const std::uint8_t id = OpenPushed(*driver, record);
  // Paused before any play, the stream asks for no data.
  ASSERT_EQ(Send(*driver, kCmdPause, id, 0, 0), 1);
  // A paused stream asks for nothing; the create event is all there is after a while.
  EXPECT_FALSE(card_.WaitForEvent(kEventFill, 200ms));
  Send(*driver, kCmdPlay, id, kPlayCode, 0);
  ASSERT_TRUE(card_.WaitForEvent(kEventNotify, 10s));
  EXPECT_EQ(card_.BytesReceived(id), 50000u);
}

TEST_F(SimulatedCardTest, SeekRaisesTheSeekEventAndPlaysOnFromThere) {
  source_.data.assign(3000, 2);
  auto driver = OpenDriver();
  DriverOpenRecord record;
  const std::uint8_t id = OpenPushed(*driver, record);
  Send(*driver, kCmdPlay, id, kPlayCode, 0);
  ASSERT_TRUE(card_.WaitForEvent(kEventNotify, 10s));
  // Seek is a hook on the simulated card, not a driver command. It answers false for a stream that
  // is not open, as the last check shows.
  ASSERT_TRUE(card_.Seek(id, 1000));
  // Played out a second time from the new position.
  ASSERT_TRUE(card_.WaitForEvent(kEventNotify, 10s, 2));
  EXPECT_EQ(source_.seeks, std::vector<std::intptr_t>{1000});
  // 3000 bytes from the first play, plus 2000 from position 1000 to the end.
  EXPECT_EQ(card_.BytesReceived(id), 3000u + 2000u);
  EXPECT_FALSE(card_.Seek(static_cast<std::uint8_t>(id + 1), 0));
}

TEST_F(SimulatedCardTest, RefusedCreationFailsTheOpenAndLeavesNoStream) {
  source_.create_answer = kCallbackFailed;
  auto driver = OpenDriver();
  DriverOpenRecord record;
  EXPECT_EQ(OpenPushed(*driver, record), 0);
  EXPECT_EQ(card_.OpenStreams(), 0u);
  EXPECT_EQ(Events(), std::vector<std::uint32_t>{kEventCreate});  // no free of what was never made
  // An open record without a callback, or no record at all, is refused at once.
  DriverOpenRecord empty;
  EXPECT_EQ(Send(*driver, kCmdOpen, 0, kOpenPushedStream, reinterpret_cast<std::intptr_t>(&empty)), 0);
  EXPECT_EQ(Send(*driver, kCmdOpen, 0, kOpenPushedStream, 0), 0);
}

TEST_F(SimulatedCardTest, ClosingTheDriverClosesItsStreams) {
  source_.data.assign(100, 3);
  auto driver = OpenDriver();
  DriverOpenRecord first, second;
  const std::uint8_t a = OpenPushed(*driver, first);
  const std::uint8_t b = OpenPushed(*driver, second);
  ASSERT_NE(a, 0);
  ASSERT_NE(b, 0);
  // Two pushed opens on one handle get distinct ids.
  EXPECT_NE(a, b);
  EXPECT_EQ(card_.OpenStreams(), 2u);
  // Closing the handle closes every stream still open on it, with one free event each, and marks
  // the driver closed.
  driver->Close();
  EXPECT_EQ(card_.OpenStreams(), 0u);
  EXPECT_FALSE(card_.DriverOpen());
  const std::vector<std::uint32_t> events = Events();
  EXPECT_EQ(std::count(events.begin(), events.end(), kEventFree), 2);
  // A closed handle answers nothing.
  EXPECT_EQ(Send(*driver, kCmdGetProperty, a, kPropGeneration, 0), 0);
}

// A file stream opens from a zero-terminated path in a 512-byte buffer. The card reports the file
// length, a position that reaches that length at the end, and its events to the callback
// registered after the open.
TEST_F(SimulatedCardTest, FileStreamReadsItsFileAndReportsTheEndToTheRegisteredCallback) {
  const auto path = TempFile("file_stream.mpg", 100000);
  auto driver = OpenDriver();
  std::array<char, 512> name{};
  // Copies at most 511 bytes into the zeroed array, so the last byte stays a terminator.
  std::strncpy(name.data(), path.c_str(), name.size() - 1);
  const auto id = static_cast<std::uint8_t>(Send(*driver, kCmdOpen, 0, kOpenFileStream, reinterpret_cast<std::intptr_t>(name.data())));
  ASSERT_NE(id, 0);
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropFileLength, 0), 100000);
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropFilePosition, 0), 0);
  EXPECT_EQ(Send(*driver, kCmdRegisterCallback, id, kRegisterEventCallback, reinterpret_cast<std::intptr_t>(&TestCallback)), 1);
  Send(*driver, kCmdPlay, id, kPlayCode, 0);
  ASSERT_TRUE(card_.WaitForEvent(kEventNotify, 10s));
  EXPECT_EQ(Send(*driver, kCmdGetProperty, id, kPropFilePosition, 0), 100000);
  Send(*driver, kCmdStop, id, 0, 0);
  Send(*driver, kCmdClose, id, 0, 0);
  // The card read the file itself: no fill or hand-over events.
  EXPECT_EQ(Events(), (std::vector<std::uint32_t>{kEventNotify, kEventFree}));
  std::filesystem::remove(path);
}

TEST_F(SimulatedCardTest, FileStreamOpenRefusesMissingFilesAndUnterminatedPaths) {
  auto driver = OpenDriver();
  std::array<char, 512> missing{};
  std::strcpy(missing.data(), "/nonexistent/song.mpg");
  EXPECT_EQ(Send(*driver, kCmdOpen, 0, kOpenFileStream, reinterpret_cast<std::intptr_t>(missing.data())), 0);
  // 512 bytes without a terminating zero: the card must not read past the buffer.
  const auto path = TempFile("unterminated.mpg", 10);
  // Left uninitialised, then filled with 'a'. The memcpy copies the path without its terminator,
  // so the 512 bytes hold no zero as long as the path is shorter than the buffer.
  std::array<char, 512> unterminated;
  unterminated.fill('a');
  std::memcpy(unterminated.data(), path.c_str(), std::strlen(path.c_str()));
  EXPECT_EQ(Send(*driver, kCmdOpen, 0, kOpenFileStream, reinterpret_cast<std::intptr_t>(unterminated.data())), 0);
  EXPECT_EQ(card_.OpenStreams(), 0u);
  std::filesystem::remove(path);
}

// A 40000-byte hand-over is more than one buffer. The card refuses the address set with 0 and
// counts no bytes for the stream.
TEST_F(SimulatedCardTest, HandOverLongerThanABufferIsRefused) {
  auto driver = OpenDriver();
  DriverOpenRecord record;
  const std::uint8_t id = OpenPushed(*driver, record);
  std::vector<std::uint8_t> big(40000);
  Send(*driver, kCmdSetProperty, id, kPropBufferLength, static_cast<std::intptr_t>(big.size()));
  EXPECT_EQ(Send(*driver, kCmdSetProperty, id, kPropBufferAddress, reinterpret_cast<std::intptr_t>(big.data())), 0);
  EXPECT_EQ(card_.BytesReceived(id), 0u);
}

TEST(SimulatedCardFilters, DecoderAnswersVolumeDisplayAndChannelByPosition) {
  SimulatedCardOptions options;
  options.output = CardOutput::kNone;
  options.volume = 64;
  SimulatedCard card(options);
  // Class identifiers compare without case, as the registry does.
  auto decoder = CreateCardFilter("{4e3abd41-458e-11d1-917e-00001b4f006f}");
  ASSERT_TRUE(decoder);
  EXPECT_EQ(decoder->Name(), kHardwareDecoderName);
  auto volume = decoder->QueryInterface(kDecoderVolumeIid);
  auto display = decoder->QueryInterface(kDecoderDisplayIid);
  auto channel = decoder->QueryInterface(kDecoderAudioChannelIid);
  ASSERT_TRUE(volume && display && channel);

  std::intptr_t value = -1;
  // Call takes a method number and a span of argument slots, and a get writes into the first slot.
  // The 64 comes from options.volume.
  EXPECT_EQ(volume->Call(kVolumeGet, {&value, 1}), kCallOk);
  EXPECT_EQ(value, 64);
  for (int method : {kVolumeSetA, kVolumeSetB, kVolumeSetC}) {
    std::intptr_t level = 30;
    EXPECT_EQ(volume->Call(method, {&level, 1}), kCallOk);
  }
  EXPECT_EQ(volume->Call(kVolumeGet, {&value, 1}), kCallOk);
  EXPECT_EQ(value, 30);
  // An unknown method number answers not implemented, and a get with no slot answers invalid
  // argument.
  EXPECT_EQ(volume->Call(1, {&value, 1}), kCallNotImplemented);
  EXPECT_EQ(volume->Call(kVolumeGet, {}), kCallInvalidArgument);

  std::intptr_t shape = 5625;
  EXPECT_EQ(display->Call(kDisplaySetShape, {&shape, 1}), kCallOk);

  // Channel 2 is taken and 5 is refused. Neither changes the card's audio stream, which stays at
  // 1.
  EXPECT_EQ(channel->Call(kChannelGet, {&value, 1}), kCallOk);
  EXPECT_EQ(value, 1);
  std::intptr_t two = 2, five = 5;
  EXPECT_EQ(channel->Call(kChannelSet, {&two, 1}), kCallOk);
  EXPECT_EQ(channel->Call(kChannelSet, {&five, 1}), kCallInvalidArgument);
  EXPECT_EQ(channel->Call(kChannelGet, {&value, 1}), kCallOk);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(card.AudioStream(), 1);

  // Refused and unknown calls are logged too. The 12 entries are: volume get, the three sets, get,
  // method 1, empty get, display shape, then channel get, set 2, set 5 and get. That puts the
  // display call at index 7.
  const std::vector<InterfaceCall> calls = card.InterfaceCalls();
  ASSERT_EQ(calls.size(), 12u);
  EXPECT_EQ(calls[1].method, kVolumeSetA);
  EXPECT_EQ(calls[2].method, kVolumeSetB);
  EXPECT_EQ(calls[3].method, kVolumeSetC);
  EXPECT_EQ(calls[7].iid, kDecoderDisplayIid);
  EXPECT_EQ(calls[7].args, std::vector<std::intptr_t>{5625});
}

// The inner card is gone before the second one is installed, because it ends with its braces.
TEST(SimulatedCardFilters, OtherFiltersHaveNoPrivateInterfacesAndOptionsHideParts) {
  {
    SimulatedCardOptions options;
    options.driver = false;  // the filters without the driver
    SimulatedCard card(options);
    EXPECT_EQ(OpenInstallableDriver("reeldrv", "Drivers32"), nullptr);
    for (std::string_view clsid : {kSwapperClsid, kCardAudioDecoderClsid, kCardStreamSplitterClsid}) {
      auto filter = CreateCardFilter(clsid);
      ASSERT_TRUE(filter) << clsid;
      EXPECT_EQ(filter->ClassId(), clsid);
      EXPECT_EQ(filter->QueryInterface(kDecoderVolumeIid), nullptr);
    }
    EXPECT_EQ(CreateCardFilter("{00000000-0000-0000-0000-000000000000}"), nullptr);
  }
  SimulatedCardOptions options;
  options.filters = false;  // the driver without the filters
  SimulatedCard card(options);
  EXPECT_NE(OpenInstallableDriver("reeldrv", "Drivers32"), nullptr);
  EXPECT_EQ(CreateCardFilter(kHardwareDecoderClsid), nullptr);
}

#include "platform/card/card_osd.h"

namespace {

// No pin finder without a card, and none while either the filters or the OSD is off. The parsed
// osd_delay lands in osd_complete_ms.
TEST(SimulatedOsd, PinOnlyWithTheFiltersAndTheOsd) {
  EXPECT_EQ(CreatePinFinder(), nullptr);
  const SimulatedCardOptions parsed = ParseSimulatedCardOptions("osd=0,osd_width=640,osd_height=480,osd_delay=-1");
  EXPECT_FALSE(parsed.osd);
  EXPECT_EQ(parsed.osd_width, 640);
  EXPECT_EQ(parsed.osd_height, 480);
  EXPECT_EQ(parsed.osd_complete_ms, -1);
  for (const auto& [filters, osd] : {std::pair{true, false}, std::pair{false, true}}) {
    SimulatedCardOptions options;
    options.filters = filters;
    options.osd = osd;
    SimulatedCard card(options);
    EXPECT_EQ(CreatePinFinder(), nullptr);
  }
}

TEST(SimulatedOsd, AnswersItsPropertiesAndReadsSubmittedBuffers) {
  SimulatedCardOptions options;
  options.osd_width = 640;
  options.osd_height = 480;
  SimulatedCard card(options);
  auto finder = CreatePinFinder();
  ASSERT_NE(finder, nullptr);
  std::shared_ptr<CardOsdPin> pin;
  // A wrong category name fails the lookup and leaves the pin empty.
  EXPECT_NE(finder->FindPin(0, -2, "CATEGORY_PIN_OTHER", kOsdPinCategoryGuid, pin), kCallOk);
  EXPECT_EQ(pin, nullptr);
  ASSERT_EQ(finder->FindPin(0, -2, kOsdPinCategoryName, kOsdPinCategoryGuid, pin), kCallOk);
  EXPECT_EQ(pin->QueryInterface(kDecoderVolumeIid), nullptr);
  auto property = pin->QueryInterface(kOsdPropertyIid);
  auto buffers = pin->QueryInterface(kOsdBufferIid);
  ASSERT_TRUE(property && buffers);
  // For a property get, slot 0 names the property and slot 1 receives its value.
  std::array<std::intptr_t, 2> width{kOsdWidth, 0}, height{kOsdHeight, 0};
  property->Call(kOsdPropertyGet, width);
  property->Call(kOsdPropertyGet, height);
  EXPECT_EQ(width[1], 640);
  EXPECT_EQ(height[1], 480);

  // Slot 0 asks for 5 bytes, and the buffer's address comes back in slot 1.
  std::array<std::intptr_t, 3> request{5, 0, 0};
  ASSERT_EQ(buffers->Call(kOsdBufferGet, request), kCallOk);
  auto* data = reinterpret_cast<std::uint8_t*>(request[1]);
  std::memcpy(data, "\x01\x02\x03\x04\x05", 5);
  std::array<std::uint8_t, kOsdSubmitSize> record{};
  record[0] = 56, record[4] = 1, record[8] = 48, record[kOsdSubmitExtent] = 5;
  // Stores the buffer address in the record's data field as eight bytes, lowest byte first.
  for (int i = 0; i < 8; ++i) record[kOsdSubmitData + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(request[1]) >> (8 * i));
  auto done = std::make_shared<OsdCompletion>();
  // Delays the card's completion, so that the release below arrives while the card is still
  // reading.
  card.SetOsdDelay(200);
  ASSERT_EQ(pin->Submit(record, done), kCallOk);
  // Given back while the card still reads it: recorded, and the read still sees the bytes.
  std::array<std::intptr_t, 1> back{request[1]};
  EXPECT_EQ(buffers->Call(kOsdBufferRelease, back), kCallOk);
  ASSERT_TRUE(done->Wait(30s));
  const OsdSnapshot osd = card.Osd();
  EXPECT_EQ(osd.lastBitmap, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  // The early release is counted as a bad give-back, yet the bitmap above was still read in full.
  EXPECT_EQ(osd.badGiveBacks, 1u);
  std::array<std::int32_t, 4> rectangle{0, 0, 640, 480};
  // A rectangle is set by passing a pointer to four 32-bit values in slot 1.
  std::array<std::intptr_t, 2> set{kOsdRectangle, reinterpret_cast<std::intptr_t>(rectangle.data())};
  property->Call(kOsdPropertySet, set);
  std::array<std::intptr_t, 2> show{kOsdShow, 1};
  property->Call(kOsdPropertySet, show);
  EXPECT_TRUE(card.Osd().shown);
  EXPECT_EQ(card.Osd().rectangle, rectangle);
}

}  // namespace
