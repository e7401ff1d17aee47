/*
 * Installs the simulated card for the whole process and gives tests a view of it. Each
 * SimulatedCard makes its own CardState current and restores the previous one when destroyed, so
 * cards destroyed in reverse order unwind like a stack. With none alive, InstalledCard falls back
 * to one described by an environment variable, read once. OpenInstallableDriver hands out
 * SimulatedDriver handles, which pass card command messages to CardState::Command with the handle
 * as owner. The accessors copy records or read meters for tests.
 */
#include "platform/card/simulated_card.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <strings.h>
#include <utility>

#include "platform/card/card_driver.h"
#include "platform/card/card_installed.h"
#include "platform/card/card_state.h"
#include "platform/card/card_osd_state.h"

namespace zr::card {
namespace {

// The card the process sees: the innermost SimulatedCard alive, else the one the environment
// asked for (made on first use and kept for the process, like a card in a slot).
std::mutex g_install_mutex;
std::shared_ptr<CardState> g_installed;
std::shared_ptr<CardState> g_from_environment;
bool g_environment_read = false;

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Only spaces are removed, not tabs.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

template <typename Number>
void ParseNumber(std::string_view text, Number& out) {
  Number value{};
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error == std::errc() && end == text.data() + text.size()) out = value;
}

// The driver handle OpenInstallableDriver gives while a simulated card is installed.
class SimulatedDriver final : public InstallableDriver {
 public:
  // The count of live handles answers DriverOpen.
  explicit SimulatedDriver(std::shared_ptr<CardState> card) : card_(std::move(card)) {
    std::lock_guard lock(card_->mutex);
    ++card_->open_drivers;
  }
  ~SimulatedDriver() override { Close(); }
  std::intptr_t SendMessage(std::uint32_t message, std::intptr_t param1, std::intptr_t param2) override {
    // Other messages, and a handle already closed, answer 0 and are not recorded. While closing,
    // commands still pass, so the free callbacks can use the handle.
    if (message != kCardCommandMessage || phase_ == kClosed) return 0;
    return card_->Command(this, static_cast<std::uint32_t>(param1), param2);
  }
  void Close() override {
    int open = kOpen;
    // The exchange lets only one call do the closing, whether Close is called explicitly, from the
    // destructor or from two threads.
    if (!phase_.compare_exchange_strong(open, kClosing)) return;
    // The streams' free events still reach the callbacks, which ask this handle for contexts.
    card_->CloseStreamsOf(this);
    // Only after its streams are gone does the handle reject commands.
    phase_ = kClosed;
    std::lock_guard lock(card_->mutex);
    --card_->open_drivers;
  }

 private:
  enum Phase { kOpen, kClosing, kClosed };
  std::shared_ptr<CardState> card_;
  std::atomic<int> phase_{kOpen};
};

}  // namespace

std::shared_ptr<CardState> InstalledCard() {
  std::lock_guard lock(g_install_mutex);
  // A card installed by a SimulatedCard wins over the environment.
  if (g_installed) return g_installed;
  // The variable is read once per process, so later changes are ignored. The card made from it is
  // kept until exit.
  if (!g_environment_read) {
    g_environment_read = true;
    const char* text = std::getenv("ZR_SIMULATED_CARD");
    // An unset, empty or "0" value gives no card, so null is returned.
    if (text && *text && std::string_view(text) != "0")
      g_from_environment = std::make_shared<CardState>(ParseSimulatedCardOptions(text));
  }
  return g_from_environment;
}

// Items are comma-separated key=value pairs. Items without '=', and unknown keys, are skipped. A
// flag is on for any value but "0", and invalid numbers keep their defaults. Example: "driver=1,
// width=720,height=x" sets driver and width 720 and leaves height unchanged.
SimulatedCardOptions ParseSimulatedCardOptions(std::string_view text) {
  SimulatedCardOptions options;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    const std::string_view item = Trim(text.substr(0, comma));
    // For the last item comma is npos, so substr takes the rest and the text is emptied, ending
    // the loop.
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = Trim(item.substr(0, equals));
    const std::string_view value = Trim(item.substr(equals + 1));
    if (key == "driver") {
      options.driver = value != "0";
    } else if (key == "filters") {
      options.filters = value != "0";
    } else if (key == "generation") {
      ParseNumber(value, options.generation);
    } else if (key == "width") {
      ParseNumber(value, options.video_width);
    } else if (key == "height") {
      ParseNumber(value, options.video_height);
    } else if (key == "volume") {
      ParseNumber(value, options.volume);
    } else if (key == "osd") {
      options.osd = value != "0";
    } else if (key == "osd_width") {
      ParseNumber(value, options.osd_width);
    } else if (key == "osd_height") {
      ParseNumber(value, options.osd_height);
    } else if (key == "osd_delay") {
      ParseNumber(value, options.osd_complete_ms);
    } else if (key == "output") {
      if (value == "none") options.output = CardOutput::kNone;
      if (value == "fake") options.output = CardOutput::kFakeSinks;
      if (value == "auto") options.output = CardOutput::kAutoSinks;
    }
  }
  return options;
}

std::unique_ptr<InstallableDriver> OpenInstallableDriver(std::string_view name, std::string_view section) {
  // Only this one name and section are served, compared without regard to case.
  if (!EqualsIgnoringCase(name, "reeldrv") || !EqualsIgnoringCase(section, "Drivers32")) return nullptr;
  std::shared_ptr<CardState> card = InstalledCard();
  // No card, or a card with driver off, gives no handle.
  if (!card || !card->options.driver) return nullptr;
  return std::make_unique<SimulatedDriver>(std::move(card));
}

SimulatedCard::SimulatedCard(SimulatedCardOptions options) : state_(std::make_shared<CardState>(options)) {
  std::lock_guard lock(g_install_mutex);
  previous_ = std::exchange(g_installed, state_);
}

SimulatedCard::~SimulatedCard() {
  std::lock_guard lock(g_install_mutex);
  g_installed = std::move(previous_);
}

// Each accessor copies under the card's mutex, so the test gets a consistent snapshot.
std::vector<DriverCall> SimulatedCard::DriverCalls() const {
  std::lock_guard lock(state_->mutex);
  return state_->driver_calls;
}

std::vector<CallbackCall> SimulatedCard::CallbackCalls() const {
  std::lock_guard lock(state_->mutex);
  return state_->callback_calls;
}

std::vector<InterfaceCall> SimulatedCard::InterfaceCalls() const {
  std::lock_guard lock(state_->mutex);
  return state_->interface_calls;
}

OsdSnapshot SimulatedCard::Osd() const {
  OsdSnapshot snapshot;
  // Without an OSD the snapshot stays default-built, with present unset.
  if (!state_->osd) return snapshot;
  OsdSimulation& osd = *state_->osd;
  std::lock_guard lock(osd.mutex);
  snapshot.present = true;
  snapshot.shown = osd.shown;
  snapshot.rectangle = osd.rectangle;
  snapshot.lastBitmap = osd.lastBitmap;
  snapshot.submits = osd.submits;
  snapshot.completed = osd.completed;
  snapshot.buffersGiven = osd.buffersGiven;
  snapshot.buffersBack = osd.buffersBack;
  snapshot.badGiveBacks = osd.badGiveBacks;
  return snapshot;
}

void SimulatedCard::SetOsdDelay(int milliseconds) {
  if (!state_->osd) return;
  std::lock_guard lock(state_->osd->mutex);
  state_->osd->completeMs = milliseconds;
}

// Without an OSD this is false at once; otherwise it returns whether the count was reached within
// the timeout.
bool SimulatedCard::WaitForOsdCompletions(std::size_t count, std::chrono::milliseconds timeout) const {
  if (!state_->osd) return false;
  OsdSimulation& osd = *state_->osd;
  std::unique_lock lock(osd.mutex);
  return osd.changed.wait_for(lock, timeout, [&] { return osd.completed >= count; });
}

// Received data and open streams are kept.
void SimulatedCard::ClearRecords() {
  std::lock_guard lock(state_->mutex);
  state_->driver_calls.clear();
  state_->callback_calls.clear();
  state_->interface_calls.clear();
}

// Counts that event across all streams since the last ClearRecords. A count of 2 waits for the
// second one.
bool SimulatedCard::WaitForEvent(std::uint32_t event, std::chrono::milliseconds timeout, std::size_t count) const {
  std::unique_lock lock(state_->mutex);
  return state_->recorded.wait_for(lock, timeout, [&] {
    return static_cast<std::size_t>(std::count_if(state_->callback_calls.begin(), state_->callback_calls.end(),
                                                  [&](const CallbackCall& call) { return call.event == event; })) >=
           count;
  });
}

// The seek is only queued for the stream's thread; an unknown id gives false.
bool SimulatedCard::Seek(std::uint8_t stream, std::uint32_t position) {
  std::lock_guard lock(state_->mutex);
  auto found = state_->streams.find(stream);
  if (found == state_->streams.end()) return false;
  found->second->seeks.push_back(position);
  found->second->wake.notify_all();
  return true;
}

// A code held card-wide is answered from there whatever the stream. Stream codes are read raw, so
// values GetProperty computes, such as file position, are not computed here.
std::intptr_t SimulatedCard::Property(std::uint8_t stream, std::uint16_t code) const {
  std::lock_guard lock(state_->mutex);
  if (auto found = state_->card_properties.find(code); found != state_->card_properties.end()) return found->second;
  auto found = state_->streams.find(stream);
  if (found == state_->streams.end()) return 0;
  auto property = found->second->properties.find(code);
  return property == found->second->properties.end() ? 0 : property->second;
}

// A closed stream is erased, so its count reads 0.
std::uint64_t SimulatedCard::BytesReceived(std::uint8_t stream) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->streams.find(stream);
  return found == state_->streams.end() ? 0 : found->second->bytes_received;
}

// Received data survives a close and is cleared only when the id is opened again.
std::vector<std::uint8_t> SimulatedCard::ReceivedData(std::uint8_t stream) const {
  std::lock_guard lock(state_->mutex);
  auto found = state_->received.find(stream);
  return found == state_->received.end() ? std::vector<std::uint8_t>() : found->second;
}

bool SimulatedCard::DriverOpen() const {
  std::lock_guard lock(state_->mutex);
  return state_->open_drivers > 0;
}

std::size_t SimulatedCard::OpenStreams() const {
  std::lock_guard lock(state_->mutex);
  return state_->streams.size();
}

// The meters are atomics, so no lock is taken.
std::uint64_t SimulatedCard::AudioBuffersPlayed() const { return state_->meters.audio_buffers.load(); }
std::uint64_t SimulatedCard::VideoFramesPlayed() const { return state_->meters.video_frames.load(); }

int SimulatedCard::AudioStream() const {
  std::lock_guard lock(state_->mutex);
  return state_->audio_stream;
}

// Channel 0 is left; any other value gives right.
double SimulatedCard::HeardFrequency(int channel) const {
  return channel == 0 ? state_->meters.left_frequency.load() : state_->meters.right_frequency.load();
}

double SimulatedCard::HeardLevel() const { return state_->meters.level.load(); }

}  // namespace zr::card
