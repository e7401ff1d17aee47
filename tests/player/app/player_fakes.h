// Fakes of what the main window works with, each writing what it was asked into one log, and a
// venue folder with its database for the window's start-up.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/audio/memory_mixer.h"
#include "platform/system/text_codec.h"
#include "player/app/zr_player_dlg.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/fixtures/venue_database.h"

namespace zr::player::testing {

using Log = std::vector<std::string>;

// Formats a rect as left,top,right,bottom with no spaces, so {0, 0, 1024, 768} becomes
// "0,0,1024,768", the form that log lines and test expectations compare against.
inline std::string Text(const ScreenRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Drops every posted message and reports a native window of 0.
class FakeOwner : public media::IOwnerWindow {
 public:
  void PostMessage(unsigned, std::uintptr_t, std::intptr_t) override {}
  std::uintptr_t NativeWindow() const override { return 0; }
};

// Logs placement, caption, raising, focus and ending into the shared log; Invalidate only counts,
// so repaints never clutter the log.
class FakeWindow : public IPlayerWindow {
 public:
  explicit FakeWindow(Log& log) : log_(log) {}
  media::IOwnerWindow* Owner() override { return &owner_; }
  std::vector<MonitorInfo> Monitors() const override { return monitors; }
  // The first monitor's rect stands for the maximised area, and an empty rect is returned when a
  // test clears monitors.
  ScreenRect Maximised() const override { return monitors.empty() ? ScreenRect{} : monitors[0].rect; }
  void Place(const ScreenRect& rect, bool topMost) override {
    log_.push_back("window.Place " + Text(rect) + (topMost ? " topmost" : ""));
  }
  void Invalidate() override { ++invalidations; }
  void SetCaption(const std::u16string& caption) override {
    log_.push_back("window.SetCaption " + text::Utf16ToUtf8(caption));
  }
  void BringToFront() override { log_.push_back("window.BringToFront"); }
  void TakeFocus() override { log_.push_back("window.TakeFocus"); }
  void EndDialog() override {
    log_.push_back("window.EndDialog");
    ended = true;
  }

  // One 1024x768 monitor by default; tests replace this vector before the dialog reads it to lay
  // out other screen setups.
  std::vector<MonitorInfo> monitors = {{{0, 0, 1024, 768}, true}};
  int invalidations = 0;
  bool ended = false;

 private:
  Log& log_;
  FakeOwner owner_;
};

/// Timers on a fake clock: Advance fires every due timer in time order.
class FakeTimers : public ITimerHost {
 public:
  explicit FakeTimers(Log& log) : log_(log) {}
  void StartTimer(int id, int periodMs) override {
    log_.push_back("timer.Start " + std::to_string(id) + " " + std::to_string(periodMs));
    // Starting an id that is already running replaces it, so its next firing moves to now plus the
    // new period.
    timers_[id] = {periodMs, now_ + periodMs};
  }
  void StopTimer(int id) override { timers_.erase(id); }
  bool IsRunning(int id) const override { return timers_.count(id) != 0; }
  void SetHandler(std::function<void(int)> handler) override { handler_ = std::move(handler); }

  // Each pass fires the earliest timer due at or before end; due starts at end + 1 so a timer due
  // exactly at end still fires, and ties go to the lowest id because the map iterates in ascending
  // order and the test is strict. Example: a 500 ms timer started at 0 and Advance(1200) fires at
  // 500 and 1000, leaves due at 1500 and now at 1200.
  void Advance(long ms) {
    const long end = now_ + ms;
    for (;;) {
      int next = -1;
      long due = end + 1;
      for (const auto& [id, timer] : timers_) {
        if (timer.due < due) {
          due = timer.due;
          next = id;
        }
      }
      if (next < 0) break;
      now_ = due;
      // The next due time is set before the handler runs, so a handler that restarts or stops this
      // timer keeps its own change.
      timers_[next].due += timers_[next].period;
      if (handler_) handler_(next);
    }
    // Now() reports the full advance even when the last firing came earlier.
    now_ = end;
  }
  long Now() const { return now_; }

 private:
  struct Timer {
    long period, due;
  };
  Log& log_;
  std::map<int, Timer> timers_;
  long now_ = 0;
  std::function<void(int)> handler_;
};

// Each call is logged with its arguments, and each result comes from a public field a test sets
// beforehand.
class FakeEngine : public IPlaybackEngine {
 public:
  explicit FakeEngine(Log& log) : log_(log) {}
  void SetOwnerWindow(media::IOwnerWindow* owner) override { log_.push_back("engine.SetOwnerWindow"); }
  void SetVideoRect(long x, long y, long w, long h) override {
    log_.push_back("engine.SetVideoRect " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(w) +
                   "," + std::to_string(h));
  }
  void SetTrackPreference(int track, int follow) override {
    preferred = track;
    log_.push_back("engine.SetTrackPreference " + std::to_string(track) + "," + std::to_string(follow));
  }
  int GetTrackPreference() const override { return preferred; }
  void SetVolumeLocked(int on) override { log_.push_back("engine.SetVolumeLocked " + std::to_string(on)); }
  void SetDecoderOptions(int a, int b, int c, int d) override {
    log_.push_back("engine.SetDecoderOptions " + std::to_string(a) + std::to_string(b) + std::to_string(c) +
                   std::to_string(d));
  }
  void SetTvMode(int s, int w) override { log_.push_back("engine.SetTvMode " + std::to_string(s) + "," + std::to_string(w)); }
  void SetReadAhead(int on) override { log_.push_back("engine.SetReadAhead " + std::to_string(on)); }
  // Only the file name is logged, so per-process temp folders never reach the log; tag is bumped
  // before onPlay runs, so onPlay and later notices see the new song's tag.
  int Play(const std::string& path, int a, int b, int c, int d) override {
    log_.push_back("engine.Play " + std::filesystem::path(path).filename().string() + " " + std::to_string(a) + "," +
                   std::to_string(b) + "," + std::to_string(c) + "," + std::to_string(d));
    plays.push_back(path);
    ++tag;
    if (onPlay) onPlay();
    // The failing result applies only when failMissingFiles is set; otherwise a missing path still
    // returns playResult.
    if (failMissingFiles && !std::filesystem::exists(path)) return 0;
    return playResult;
  }
  void Close() override { log_.push_back("engine.Close"); }
  long HandleGraphEvent() override {
    // Queued event codes come out first in, first out, and 0 when the queue is empty.
    const long code = events.empty() ? 0 : events.front();
    if (!events.empty()) events.pop_front();
    return code;
  }
  // Only notices carrying the tag of the latest Play count as current, so notices from an earlier
  // song are ignored.
  bool IsCurrentNotice(std::uintptr_t, std::intptr_t lParam) const override { return lParam == tag; }
  void GetVideoSize(long* w, long* h) const override {
    *w = videoWidth;
    *h = videoHeight;
  }
  void SetCursorVisible(int show) override { log_.push_back("engine.SetCursorVisible " + std::to_string(show)); }
  void ShowVideoWindow() override { log_.push_back("engine.ShowVideoWindow"); }
  int Run() override {
    log_.push_back("engine.Run");
    return runResult;
  }
  int Pause() override {
    log_.push_back("engine.Pause");
    return pauseResult;
  }
  int Rewind() override {
    log_.push_back("engine.Rewind");
    return rewindResult;
  }
  int SwitchTrack(int mode, std::u16string* caption) override {
    log_.push_back("engine.SwitchTrack " + std::to_string(mode));
    // Mode 0 toggles between tracks 1 and 2 (3 - 1 = 2, 3 - 2 = 1), and any other mode becomes the
    // track as given; the caption is the first text only for track 1.
    track = mode == 0 ? 3 - track : mode;
    if (caption) *caption = track == 1 ? u"原 唱" : u"伴 唱";
    return track;
  }
  void SetMute(int on) override { log_.push_back("engine.SetMute " + std::to_string(on)); }
  int StepVolume(int steps) override {
    log_.push_back("engine.StepVolume " + std::to_string(steps));
    // Adds steps to cardLevel with no bounds and returns the new level: from 25, StepVolume(1)
    // returns 26.
    return cardLevel += steps;
  }
  int SwitchTvOutput(int mode) override {
    log_.push_back("engine.SwitchTvOutput " + std::to_string(mode));
    // Modes 1 and 2 are taken as given; any other mode flips the output, so 1 becomes 2 and every
    // other value becomes 1.
    return tvOutput = mode == 1 || mode == 2 ? mode : (tvOutput == 1 ? 2 : 1);
  }
  int SeekRelative(long ms) override {
    log_.push_back("engine.SeekRelative " + std::to_string(ms));
    return seekResult;
  }

  int preferred = 1;
  int playResult = 1;
  bool failMissingFiles = false;  // as the real engine: a file that is not there does not start
  int runResult = 1, pauseResult = 1, rewindResult = 1, seekResult = 1;
  int track = 1, cardLevel = 25, tvOutput = 1;
  long videoWidth = 0, videoHeight = 0;
  std::intptr_t tag = 0;  // the notice tag of the song now playing
  std::deque<long> events;
  std::vector<std::string> plays;
  /// Runs inside Play, while the window is starting the song.
  std::function<void()> onPlay;

 private:
  Log& log_;
};

// Keeps the song queue in a deque that tests can fill or inspect directly; layout, settings, keys,
// hover and flushes are logged.
class FakeSelectScreen : public ISongSelectScreen {
 public:
  explicit FakeSelectScreen(Log& log) : log_(log) {}
  void Place(const ScreenRect& rect, bool show) override {
    log_.push_back("select.Place " + Text(rect) + (show ? " shown" : ""));
  }
  void SetSettings(const records::MenuWindowSettings&, const records::KeyMapSettings&, const records::OtherSettings&,
                   int bigMenu) override {
    log_.push_back("select.SetSettings " + std::to_string(bigMenu));
  }
  int PrepareLists(CAdoConnection& connection) override {
    log_.push_back("select.PrepareLists");
    return prepareResult;
  }
  // An empty queue returns 0 and leaves record as it was.
  int QueuePop(records::SongRecord& record) override {
    if (queue.empty()) return 0;
    record = queue.front();
    queue.pop_front();
    return 1;
  }
  // The save flag is ignored, and pushing always succeeds.
  int QueuePush(const records::SongRecord& record, int save) override {
    queue.push_back(record);
    return 1;
  }
  int QueuePushFront(const records::SongRecord& record) override {
    queue.push_front(record);
    return 1;
  }
  std::vector<records::SongRecord> QueueRecords() const override { return {queue.begin(), queue.end()}; }
  void Redraw() override { ++redraws; }
  void TakeFocus() override { log_.push_back("select.TakeFocus"); }
  void OnKey(int key, int flags) override { log_.push_back("select.OnKey " + std::to_string(key)); }
  bool IsMouseActive() const override { return mouseActive; }
  // Any nonzero value turns the mouse on.
  void SetMouseActive(int on) override { mouseActive = on != 0; }
  int GetHover() const override { return hover; }
  void SetHover(int h) override {
    hover = h;
    log_.push_back("select.SetHover " + std::to_string(h));
  }
  void ShowPopupMenu() override { log_.push_back("select.ShowPopupMenu"); }
  void FlushPlayCounts() override { log_.push_back("select.FlushPlayCounts"); }
  void SetPopups(zr::player::ISelectScreenPopups* given) override { popups = given; }

  int prepareResult = 1;
  zr::player::ISelectScreenPopups* popups = nullptr;
  std::deque<records::SongRecord> queue;
  int redraws = 0;
  bool mouseActive = true;
  int hover = 0;

 private:
  Log& log_;
};

/// A venue folder with its database (the venue's default password), made per test.
class TestVenue : public fixtures::VenueDatabase {
 public:
  // Removes what an earlier run left, makes the four subfolders, and points ZR_PROGRAM_FOLDER at
  // the folder with a trailing slash; the password comes from the folder's ZR.ini, and without a
  // database made_ stays false.
  explicit TestVenue(const std::string& name, bool withDatabase = true)
      : VenueDatabase(FolderFor(name)), folder_(FolderFor(name)) {
    std::filesystem::remove_all(folder_);
    for (const char* sub : {"Song", "Back", "Skin", "Setup"}) std::filesystem::create_directories(folder_ / sub);
    ::setenv("ZR_PROGRAM_FOLDER", (folder_.string() + "/").c_str(), 1);
    if (withDatabase) made_ = MakeDatabase(settings::CVenueSettings(folder_ / "ZR.ini").DatabasePassword());
  }
  // The database is closed before the folder holding it is removed, and the environment variable
  // is cleared so later tests do not see this folder.
  ~TestVenue() {
    CloseDatabase();
    ::unsetenv("ZR_PROGRAM_FOLDER");
    std::filesystem::remove_all(folder_);
  }
  // Writes Tarvo.dat in the venue folder with default player settings and reports whether that
  // succeeded.
  bool MakeDatabase(const std::string& password) {
    return records::CreateVenueDatabase(folder_ / "Tarvo.dat", password, records::PlayerSettings{});
  }
  bool Made() const { return made_; }
  std::string Folder() const { return folder_.string() + "/"; }
  const std::filesystem::path& Path() const { return folder_; }
  // Makes any missing parent folders, then writes a one-byte file, so the path exists and is not
  // empty.
  void Touch(const std::string& relative) {
    std::filesystem::create_directories((folder_ / relative).parent_path());
    std::ofstream(folder_ / relative) << "x";
  }

 private:
  static std::filesystem::path FolderFor(const std::string& name) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's folders.
    return std::filesystem::temp_directory_path() / ("zr_player_" + name + "_" + std::to_string(::getpid()));
  }

  std::filesystem::path folder_;
  bool made_ = false;
};

/// The main window over fakes.
struct PlayerRig {
  // Declared before the fakes because each fake keeps a reference to it, and members are built in
  // declaration order.
  Log log;
  FakeWindow window{log};
  FakeTimers timers{log};
  FakeEngine engine{log};
  // The state is shared with mixers, so tests can set and read line levels without going through
  // the dialog.
  std::shared_ptr<audio::MemoryMixerState> mixerState = audio::MemoryMixerState::Standard();
  audio::CMemoryMixerSystem mixers{mixerState};
  // Set when the dialog asks for its selection screen; it stays null until then.
  FakeSelectScreen* select = nullptr;
  // Copied into the screen when it is made, so a test must change it before the dialog creates its
  // screen.
  int prepareResult = 1;
  // The popups' and the banner's timers, on clocks of their own that Advance keeps in step.
  Log popupLog;
  std::vector<FakeTimers*> popupTimers;
  std::unique_ptr<CZRPlayerDlg> dialog;
  bool stopRequested = false;  // what the dialog's stopRequested answers

  explicit PlayerRig(const std::string& programFolder, std::function<player::SystemTime()> now = {}) {
    PlayerParts parts;
    parts.window = &window;
    parts.timers = &timers;
    parts.engine = &engine;
    parts.mixers = &mixers;
    parts.programFolder = programFolder;
    parts.machineIdentifier = "test-machine";
    parts.closeWaitMs = 0;
    // Reads the field on each call, so a test can raise a stop request at any time after
    // construction.
    parts.stopRequested = [this] { return stopRequested; };
    // The dialog keeps its own clock unless a test supplies one.
    if (now) parts.now = std::move(now);
    // Each timer host the dialog asks for logs into popupLog, and its pointer is kept so Advance
    // can drive it; the dialog takes ownership.
    parts.makeTimers = [this] {
      auto popup = std::make_unique<FakeTimers>(popupLog);
      popupTimers.push_back(popup.get());
      return popup;
    };
    parts.makeSelectScreen = [this](CZRPlayerDlg&) {
      auto screen = std::make_unique<FakeSelectScreen>(log);
      screen->prepareResult = prepareResult;
      select = screen.get();
      return screen;
    };
    dialog = std::make_unique<CZRPlayerDlg>(std::move(parts));
  }
  // Destroys the dialog first, while the fakes and logs it refers to are still alive.
  ~PlayerRig() { dialog.reset(); }
  /// Advances the main window's timers and the popups' together, 10 ms at a time.
  void Advance(long ms) {
    // Moves in slices of at most 10 ms, so the main and popup clocks never drift more than one
    // slice apart: Advance(25) steps 10, 10, then 5, and Advance(0) does nothing.
    for (long done = 0; done < ms; done += 10) {
      const long step = std::min(10L, ms - done);
      timers.Advance(step);
      for (FakeTimers* popup : popupTimers) popup->Advance(step);
    }
  }
};

}  // namespace zr::player::testing
