/*
 * Runs the main window's logic apart from any widget, through the parts it is given: timers,
 * playback engine, window, mixers and factories. OnInitDialog opens the database, loads settings,
 * probes the decoder card, places the screens, builds the selection screen, loads the saved queue,
 * makes the popups and backdrop, and starts the timers. The play timer pulls queued requests
 * through PlayNext and falls back to background music. state_, busy_ and seekLock_ decide which
 * commands from the selection screen are accepted. OnDestroy closes everything once, whichever way
 * the window ends.
 */
#include "player/app/zr_player_dlg.h"

#include <QPainter>
#include <chrono>
#include <iostream>
#include <thread>

#include "platform/system/message_box.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "player/popups/layout_popups.h"
#include "player/queue/pending_play_counts.h"
#include "shared/db/sql_text.h"
#include "shared/records/setup_table.h"
#include "shared/records/song_files.h"
#include "shared/settings/venue_settings.h"

using zr::records::SongRecord;
using zr::text::Utf16ToUtf8;
using zr::text::Utf8ToUtf16;

namespace {


// Looks the name up in the folder without regard to case. When nothing is found it returns the
// plain path, so messages can still name a file.
std::filesystem::path VenueFile(const std::string& folder, const char* name) {
  const std::filesystem::path plain = std::filesystem::path(folder) / name;
  const std::filesystem::path found = zr::system::FindIgnoringCase(plain);
  return found.empty() ? plain : found;
}

void LogDropped(const SongRecord& record, const char* cause) {
  std::cerr << "ZRPlayer: request " << Utf16ToUtf8(record.SongID) << " dropped: " << cause << "\n";
}

}  // namespace

CZRPlayerDlg::CZRPlayerDlg(PlayerParts parts)
    : parts_(std::move(parts)),
      random_(static_cast<std::mt19937::result_type>(
          std::chrono::steady_clock::now().time_since_epoch().count())) {
  // Timer callbacks reach OnTimer only while this object lives; the destructor removes the handler
  // before tearing down.
  if (parts_.timers) parts_.timers->SetHandler([this](int id) { OnTimer(id); });
}

CZRPlayerDlg::~CZRPlayerDlg() {
  if (parts_.timers) parts_.timers->SetHandler({});
  OnDestroy();
}

void CZRPlayerDlg::Step(std::string_view step) const {
  if (parts_.onStartupStep) parts_.onStartupStep(step);
}

// The failure box is not shown here. The failure timer shows it about 500 ms later, after
// OnInitDialog has returned.
void CZRPlayerDlg::Fail(Failure failure) {
  failure_ = failure;
  parts_.timers->StartTimer(kTimerFailure, 500);
}

// Returns true on every path; start-up failures are reported through Fail.
bool CZRPlayerDlg::OnInitDialog() {
  // The database and the settings.
  const std::filesystem::path database = zr::system::FindIgnoringCase(std::filesystem::path(parts_.programFolder) /
                                                                      "Tarvo.dat");
  const std::string password = zr::settings::CVenueSettings(VenueFile(parts_.programFolder, "ZR.ini")).DatabasePassword();
  // The skin databases' keys are derived on a worker while the main database opens here.
  auto skinsAhead = std::make_unique<zr::player::SkinsAhead>(zr::player::SkinFolderPath(), password);
  // A database that is not found gives an empty path, which is treated like one that fails to
  // open.
  if (database.empty() ||
      !connection_.OpenAccess(Utf8ToUtf16(database.string()), password, -1)) {
    Fail(Failure::Database);
    return true;
  }
  recordset_.SetConnection(&connection_);
  Step("database");
  LoadSettings();
  Step("settings");

  // The decoder card: found at start, or the player runs in software mode.
  if (card_.ProbeHardwareDecoder(other_)) {
    card_.DemoteDecoderFilters();
    card_.OpenOsdPin();
  }
  // These flags are read whether or not the probe succeeded, and feed both the placement and the
  // engine's decoder options.
  hardwareDecoder_ = card_.HardwareMode() ? 1 : 0;
  cardDriverFound_ = card_.DriverFound() ? 1 : 0;
  decoderFilterFound_ = card_.FilterFound() ? 1 : 0;
  // The engine gets its owner window before PlaceOnMonitors, which may hand it a video rect.
  parts_.engine->SetOwnerWindow(parts_.window->Owner());
  PlaceOnMonitors();

  // The selection screen.
  select_ = parts_.makeSelectScreen ? parts_.makeSelectScreen(*this) : nullptr;
  // A missing factory, or one that returns no screen, counts as a skin failure.
  if (!select_) {
    Fail(Failure::Skin);
    return true;
  }
  bool show = false;
  // PlaceSelectScreen decides the screen's rect and whether it is shown now.
  selectRect_ = PlaceSelectScreen(placement_, window_, show);
  select_->Place(selectRect_, show);
  select_->SetSettings(window_, keys_, other_, bigMenu_ ? 1 : 0);
  select_->TakeSkinsOpenedAhead(std::move(skinsAhead));
  if (!select_->PrepareLists(connection_)) {
    Fail(Failure::Skin);
    return true;
  }
  Step("lists");

  // The machine id must be set before LoadQueueFile, because the queue file's path is built from
  // it.
  machineId_ = parts_.machineIdentifier;
  LoadQueueFile();

  // Screen advice: a big menu wants an 800x600 monitor; said at five starts at most.
  const ScreenRect& monitor = placement_.selectMonitor;
  // For example, a big menu on a 1024x768 monitor with AdviceCount 4 raises it to 5 and shows the
  // box. From then on the advice stays silent. The count is saved before the box appears.
  if (bigMenu_ && queueHeader_.AdviceCount < 5 && !(monitor.Width() == 800 && monitor.Height() == 600)) {
    ++queueHeader_.AdviceCount;
    SaveQueueFile();
    zr::system::ShowMessageBox(u"为了达到更好的显示效果，建议将屏幕分辨率改为800×600！", u"建议",
                               unsigned{zr::system::kMbOk} | zr::system::kMbIconInformation);
  }

  CreatePopups();
  // The popups exist only from here on, so the selection screen is given the status popup after
  // CreatePopups.
  select_->SetPopups(&statusPopup_);

  // If the canvas cannot be made, start-up stops here: no timers run and nothing plays.
  if (!backdrop_.CreateCanvas()) return true;
  LoadBackgrounds();
  ShowRandomBackground();

  IPlaybackEngine& engine = *parts_.engine;
  engine.SetOwnerWindow(parts_.window->Owner());
  engine.SetTrackPreference(other_.DefaultTrack + 1, other_.TrackFollow);
  engine.SetVolumeLocked(other_.FullVolume);
  engine.SetDecoderOptions(hardwareDecoder_, cardDriverFound_, decoderFilterFound_, other_.ThirdGenCardCompat);
  engine.SetTvMode(other_.CardTvSystem, other_.CardTvScreen);
  engine.SetReadAhead(other_.UseSongBuffer);

  // OnSize resizes the video only once started_ is set.
  started_ = true;
  OpenMixers();
  // Asked while a box above was up: the window ends next, and would stop the music at once.
  if (parts_.stopRequested && parts_.stopRequested()) return true;
  PlayBackground();

  // The play timer ticks every 500 ms, the tip timer once after 1 s (it stops itself), and the
  // backdrop timer every 20 s.
  parts_.timers->StartTimer(kTimerPlay, 500);
  parts_.timers->StartTimer(kTimerTip, 1000);
  parts_.timers->StartTimer(kTimerBackdrop, 20000);
  parts_.window->SetCaption(u"TarvoKTV Professional");
  Step("started");
  return true;
}

void CZRPlayerDlg::PlaceOnMonitors() {
  PlacementInput input;
  input.forceSingleScreen = other_.ForceSingleScreen;
  input.swapScreens = other_.SwapScreens;
  input.topMost = other_.TopMost;
  input.hardwareDecoder = hardwareDecoder_ != 0;
  input.monitors = parts_.window->Monitors();
  input.maximised = parts_.window->Maximised();
  // The placement decides bigMenu_, the main window's rect and top-most state, and whether the
  // engine gets its own video rect.
  placement_ = PlaceMonitors(input);
  bigMenu_ = placement_.bigMenu;
  parts_.window->Place(placement_.mainWindow, placement_.mainTopMost);
  if (placement_.hasVideoRect) {
    const ScreenRect& video = placement_.videoRect;
    parts_.engine->SetVideoRect(video.left, video.top, video.Width(), video.Height());
  }
}

void CZRPlayerDlg::LayoutPopups() {
  // With a big menu the popups follow the selection screen; otherwise they follow the main window.
  const ScreenRect& reference = bigMenu_ ? selectRect_ : placement_.mainWindow;
  const PopupLayout layout = ::LayoutPopups(reference);
  statusPopup_.SetLayout(layout.statusBar, layout.statusText);
  recordingPopup_.SetLayout(layout.recordingBar, layout.recordingText);
}

void CZRPlayerDlg::CreatePopups() {
  LayoutPopups();
  // Without a factory the popups are created with null windows or timers.
  auto makeWindow = [this](PopupKind kind, IPopupContent& content) {
    return parts_.makePopupWindow ? parts_.makePopupWindow(kind, content) : nullptr;
  };
  auto makeTimers = [this] { return parts_.makeTimers ? parts_.makeTimers() : nullptr; };
  statusWindow_ = makeWindow(PopupKind::Status, statusPopup_);
  statusTimers_ = makeTimers();
  statusPopup_.Create(statusWindow_.get(), statusTimers_.get());
  statusPopup_.SetOwner(this);
  recordingWindow_ = makeWindow(PopupKind::Recording, recordingPopup_);
  recordingTimers_ = makeTimers();
  recordingPopup_.Create(recordingWindow_.get(), recordingTimers_.get());
  recordingPopup_.SetOwner(this);

  // The strip lies along the top of the video monitor; the decoder card's picture is 728 wide.
  const ScreenRect& video = placement_.videoMonitor;
  // With the hardware decoder the strip is fixed at (0,0)-(728,40). Otherwise it follows the video
  // monitor's left, top and right, and is 40 pixels high.
  if (hardwareDecoder_) {
    banner_.SetRect(0, 0, 728, 40);
  } else {
    banner_.SetRect(video.left, video.top, video.right, video.top + 40);
  }
  bannerWindow_ = makeWindow(PopupKind::Banner, banner_);
  bannerTimers_ = makeTimers();
  banner_.Create(bannerWindow_.get(), bannerTimers_.get());
  banner_.SetText(this, other_.SubtitleText);
}

void CZRPlayerDlg::OnPopupHidden() {
  // Focus returns to the main window, the video is shown again and the window repaints.
  parts_.window->TakeFocus();
  parts_.engine->ShowVideoWindow();
  parts_.window->Invalidate();
}

void CZRPlayerDlg::ShowTipDialog() {
  // A top-most player shows no tip dialog, nor does one without a dialog runner. Otherwise the
  // dialog's answer is stored and saved.
  if (other_.TopMost || !parts_.runTipDialog) return;
  other_.ShowHelpAtStart = parts_.runTipDialog(other_.ShowHelpAtStart);
  SaveOtherSettings();
}

void CZRPlayerDlg::PostQuitRequest() {
  // Quitting goes through the window's message queue; OnMessage turns WM_QUITREQUEST into
  // EndDialog.
  if (parts_.window && parts_.window->Owner()) parts_.window->Owner()->PostMessage(WM_QUITREQUEST, 0, 0);
}

void CZRPlayerDlg::ClosePlayback() {
  if (!parts_.engine) return;
  parts_.engine->Close();
  state_ = StateIdle;
}

void CZRPlayerDlg::OpenMixers() {
  using namespace zr::audio;
  if (!parts_.mixers) return;
  IMixerSystem& mixers = *parts_.mixers;
  // A source of -1 opens the speakers line itself. Both mutes are cleared at start, so sound
  // begins unmuted.
  speakersMute_.Open(mixers, kDestinationSpeakers, -1);
  micMute_.Open(mixers, kDestinationSpeakers, kSourceMicrophone);
  masterVolume_.Open(mixers, kDestinationSpeakers, -1, kControlVolume);
  micVolume_.Open(mixers, kDestinationSpeakers, kSourceMicrophone, kControlVolume);
  waveVolume_.Open(mixers, kDestinationSpeakers, kSourceWaveOut, kControlVolume);
  speakersMute_.Set(0);
  micMute_.Set(0);
}

void CZRPlayerDlg::LoadSettings() {
  // Play counts of the last days fade by one at every start.
  // Only the rows that change are written: rows at 0 or below end at 0 either way.
  recordset_.Open(u"update song set DTDB=DTDB-1 where DTDB>0");
  recordset_.Close();
  recordset_.Open(u"update song set DTDB=0 where DTDB<0");
  recordset_.Close();
  // Settings are read after the play counts are aged, on the same connection.
  const zr::records::PlayerSettings settings = zr::records::LoadPlayerSettings(connection_);
  folders_ = zr::records::SongFolders(settings.Folders);
  window_ = settings.Window;
  keys_ = settings.Keys;
  other_ = settings.Other;
}

void CZRPlayerDlg::SaveOtherSettings() { zr::records::SaveOtherSettings(connection_, other_); }

std::u16string CZRPlayerDlg::FailureText() const {
  const std::string site = zr::settings::CVenueSettings(VenueFile(parts_.programFolder, "ZR.ini")).WebSite();
  std::u16string text = u"连接数据库失败，原因可能为:\r\n1、本地数据库损坏，请重新安装系统！\r\n2、数据库驱动没安装，请";
  // Without a web address the words that would name it are left out.
  if (!site.empty()) text += u"到" + Utf8ToUtf16(site);
  text += u"下载并安装！";
  if (failure_ == Failure::Database) {
    text += u"\r\n无法打开数据库: " + Utf8ToUtf16(VenueFile(parts_.programFolder, "Tarvo.dat").string());
  } else if (failure_ == Failure::Skin) {
    text += u"\r\n无法打开皮肤: " + other_.SkinFile;
  }
  return text;
}

void CZRPlayerDlg::OnTimer(int id) {
  switch (id) {
    case kTimerPlay:
      PlayNext();
      // With 500 ms ticks, a top-most window is brought to the front every 61 ticks, about 30.5 s.
      if (++keepFrontTicks_ > 60 && other_.TopMost) {
        keepFrontTicks_ = 0;
        parts_.window->BringToFront();
      }
      break;
    case kTimerTip:
      // The tip timer is stopped before the dialog runs, so it fires only once.
      parts_.timers->StopTimer(kTimerTip);
      if (other_.ShowHelpAtStart && parts_.runTipDialog) {
        other_.ShowHelpAtStart = parts_.runTipDialog(other_.ShowHelpAtStart);
        SaveOtherSettings();
      }
      break;
    case kTimerFailure:
      // The failure timer is stopped before the box, so the box is shown once and the window then
      // ends.
      parts_.timers->StopTimer(kTimerFailure);
      zr::system::ShowMessageBox(FailureText(), u"错误", unsigned{zr::system::kMbOk} | zr::system::kMbIconWarning);
      parts_.window->EndDialog();
      break;
    case kTimerBackdrop:
      // A hidden backdrop keeps its picture; only a visible one changes every 20 s.
      if (backdrop_.Visible()) {
        ShowRandomBackground();
        parts_.window->Invalidate();
      }
      break;
    case kTimerSeekLock:
      // The seek lock is released 3 s after the last seek, and Stop is accepted again.
      parts_.timers->StopTimer(kTimerSeekLock);
      seekLock_ = 0;
      break;
    default:
      break;
  }
}

void CZRPlayerDlg::OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
  if (message == WM_GRAPHNOTIFY) {
    OnGraphNotify(wParam, lParam);
  } else if (message == WM_QUITREQUEST) {
    parts_.window->EndDialog();
  }
}

long CZRPlayerDlg::OnGraphNotify(std::uintptr_t wParam, std::intptr_t lParam) {
  // A notice of a song that is no longer playing must not end the one that plays now.
  if (!parts_.engine->IsCurrentNotice(wParam, lParam)) return 0;
  const long code = parts_.engine->HandleGraphEvent();
  const bool cardEnd = wParam == kCardEndWParam && lParam == kCardEndLParam;
  // Codes 1 to 3, or the card's end pair, close the engine. The idle state lets the next play tick
  // start the next request.
  if (code == 1 || code == 2 || code == 3 || cardEnd) {
    parts_.engine->Close();
    state_ = StateIdle;
  }
  return 0;
}

void CZRPlayerDlg::OnKeyDown(int virtualKey) {
  if (select_) select_->OnKey(virtualKey, 0);
}

void CZRPlayerDlg::OnMouseMove() {
  if (!select_) return;
  select_->SetMouseActive(1);
  // Any move turns the mouse on, and clears the hover only when one is set.
  if (select_->GetHover() != 0) select_->SetHover(0);
}

void CZRPlayerDlg::OnRightButtonUp() {
  if (select_) select_->ShowPopupMenu();
}

bool CZRPlayerDlg::CursorVisible() const { return select_ && select_->IsMouseActive(); }

void CZRPlayerDlg::OnSize(int width, int height) {
  // Before start-up has finished, sizes are ignored and placement alone decides the video rect.
  if (started_) parts_.engine->SetVideoRect(0, 0, width, height);
}

void CZRPlayerDlg::OnDestroy() {
  // OnDestroy can be called both from the window's close and from the destructor; only the first
  // call does anything.
  if (destroyed_) return;
  destroyed_ = true;
  if (parts_.timers) {
    for (int id : {kTimerPlay, kTimerTip, kTimerFailure, kTimerBackdrop, kTimerSeekLock}) parts_.timers->StopTimer(id);
  }
  if (parts_.engine) parts_.engine->Close();
  // The wait gives the engine time after Close before the card and the database are released.
  if (parts_.closeWaitMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(parts_.closeWaitMs));
  card_.ReleaseOsd();
  folders_.clear();
  backdrop_.Clear();
  // The picks of this run are counted before the screen goes, whichever way the player ends.
  if (select_) {
    select_->FlushPlayCounts();
    // The screen, prepared on connection_, goes before the connection closes.
    select_.reset();
  }
  recordset_.Close();
  connection_.Close();
}

CBackdrop::Paint CZRPlayerDlg::PaintKind(bool minimised) const {
  return backdrop_.ChoosePaint(minimised, state_, hardwareDecoder_ != 0);
}

void CZRPlayerDlg::Paint(QPainter& painter, int width, int height, bool minimised) const {
  backdrop_.PaintClient(painter, QSize(width, height), PaintKind(minimised));
}

// On success FileName becomes the full path that was found. On 0 the record is left unchanged.
int CZRPlayerDlg::ResolveSongFile(SongRecord& record) {
  const std::filesystem::path file = zr::records::FindSongFile(folders_, record.SongID, record.FileName);
  if (file.empty()) return 0;
  record.FileName = Utf8ToUtf16(file.string());
  return 1;
}

int CZRPlayerDlg::PlayNext() {
  // Nothing starts while a song plays or is paused, or while a start is in progress. Background
  // music does not block, so a request replaces it on the next tick.
  if (state_ == StatePlaying || state_ == StatePaused || busy_) return 0;
  // Cleared first, so a QueuePop that leaves the record untouched leaves it empty.
  current_ = SongRecord{};
  if (!select_ || !select_->QueuePop(current_)) {
    PlayBackground();
    return 0;
  }
  // The list is redrawn at once to show that the head has left the queue.
  select_->Redraw();
  // A request whose file cannot be found is logged and dropped, and background music plays
  // instead.
  if (!ResolveSongFile(current_)) {
    LogDropped(current_, "no file in the song folders");
    PlayBackground();
    return 0;
  }
  // busy_ makes every command refuse while the engine starts the song.
  state_ = StatePlaying;
  busy_ = 1;
  // On a failed start the request is dropped and the state returns to idle; the next tick, 500 ms
  // later, tries the next request.
  if (parts_.engine->Play(Utf16ToUtf8(current_.FileName), current_.WavCount, current_.WavType, current_.WavSpeed,
                          current_.WavValue) <= 0) {
    LogDropped(current_, "the engine could not start it");
    state_ = StateIdle;
    current_ = SongRecord{};
    busy_ = 0;
    return 0;
  }
  ++songCounter_;
  const int frequency = other_.SubtitleFrequency;
  // For example, with frequency 3 the banner shows on songs 3, 6, 9 and so on; a frequency of 0 or
  // less never shows it.
  if (frequency > 0 && songCounter_ % frequency == 0) {
    banner_.Show(1, 2);
    select_->TakeFocus();
  }
  if (!select_->IsMouseActive()) parts_.engine->SetCursorVisible(0);
  long width = 0, height = 0;
  parts_.engine->GetVideoSize(&width, &height);
  // A song whose video has no width or height, such as sound only, shows the backdrop.
  SetBackdropVisible(width < 1 || height < 1 ? 1 : 0);
  busy_ = 0;
  return 1;
}

int CZRPlayerDlg::PlayBackground() {
  current_ = SongRecord{};
  current_.Name = u"背景音乐";
  current_.FileName = Utf8ToUtf16(VenueFile(parts_.programFolder, "ZRBack.zrv").string());
  // The track is read before a random pick may set the preference to 1. This earlier value is what
  // Play receives.
  const int track = parts_.engine->GetTrackPreference();
  // When background music already plays, or a start is in progress, the engine is left as it is.
  if (state_ == StateBackground || busy_) return 0;

  const char16_t* countSql = nullptr;
  const char16_t* rowSql = nullptr;
  // Mode 1 picks among songs with Hit=1, and mode 2 among all songs. Any other mode plays only
  // ZRBack.zrv.
  if (other_.IdlePlayMode == 1) {
    countSql = u"select count(*) as abc from song where Hit=1";
    rowSql = u"select * from song where Hit=1";
  } else if (other_.IdlePlayMode == 2) {
    countSql = u"select count(*) as abc from song";
    rowSql = u"select * from song";
  }
  if (countSql) {
    std::int32_t count = 0;
    if (recordset_.Open(countSql) && !recordset_.IsEOF()) recordset_.GetInt(u"abc", count);
    recordset_.Close();
    if (count > 0) {
      // For example, a count of 50 picks rows 0 to 49. Up to three random rows are tried, and the
      // first whose file is found wins.
      std::uniform_int_distribution<std::int32_t> pick(0, count - 1);
      for (int attempt = 0; attempt < 3; ++attempt) {
        const std::int32_t row = pick(random_);
        if (!recordset_.Open(rowSql)) continue;
        // The row number is an offset from the first record.
        recordset_.Move(row, zr::db::Variant::I4(zr::db::kBookmarkFirst));
        recordset_.GetText(u"SongID", current_.SongID);
        recordset_.GetText(u"FileName", current_.FileName);
        recordset_.GetText(u"Singer", current_.Singer);
        recordset_.GetInt(u"WavCount", current_.WavCount);
        recordset_.GetInt(u"WavType", current_.WavType);
        recordset_.GetInt(u"WavSpeed", current_.WavSpeed);
        recordset_.GetInt(u"WavValue", current_.WavValue);
        recordset_.Close();
        if (ResolveSongFile(current_)) {
          parts_.engine->SetTrackPreference(1, other_.TrackFollow);
          break;
        }
      }
    }
  }
  if (parts_.engine->Play(Utf16ToUtf8(current_.FileName), track, 0, 0, 0) == 0) {
    current_ = SongRecord{};
    // Nothing plays: a quiet player shows the backdrop pictures, whatever video played before.
    SetBackdropVisible(1);
    return 0;
  }
  long width = 0, height = 0;
  parts_.engine->GetVideoSize(&width, &height);
  SetBackdropVisible(width < 1 || height < 1 ? 1 : 0);
  banner_.Show(0, 0);
  // The background state is set only after a successful start; PlayNext still replaces it with a
  // queued request.
  state_ = StateBackground;
  if (select_) select_->Redraw();
  return 1;
}

int CZRPlayerDlg::Replay() {
  // Only a playing song can be sung again.
  if (state_ != StatePlaying) return 0;
  // In software mode the song is rewound in place. With the hardware decoder, or when the rewind
  // fails, it is stopped and queued again.
  if (!hardwareDecoder_ && parts_.engine->Rewind()) {
    statusPopup_.ShowText(u"重 唱", 1);
    return 1;
  }
  // The song goes back to the head of the queue, and the next tick starts it from its head. A
  // stop that is refused (the seek lock) leaves the song playing, so it is not queued twice.
  const SongRecord again = current_;
  if (Stop()) {
    if (select_) select_->QueuePushFront(again);
    statusPopup_.ShowText(u"重 唱", 1);
  }
  // Returns 1 only for a rewind in place, even when the song was queued again.
  return 0;
}

int CZRPlayerDlg::Stop() {
  // A stop is refused while paused-or-playing is not the state, while a start is in progress, and
  // for 3 s after a seek.
  if ((state_ != StatePlaying && state_ != StatePaused) || busy_ || seekLock_) return 0;
  if (hardwareDecoder_ && state_ == StatePaused) {
    // The decoder stops cleanly only from playing.
    TogglePause();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  parts_.engine->Close();
  // Once idle, the next play tick starts the next request or background music.
  state_ = StateIdle;
  statusPopup_.ShowText(u"停 唱", 1);
  return 1;
}

int CZRPlayerDlg::TogglePause() {
  if (busy_) return 0;
  // Only playing and paused toggle. A refused engine call leaves the state as it was.
  if (state_ == StatePlaying) {
    if (!parts_.engine->Pause()) return 0;
    state_ = StatePaused;
    statusPopup_.ShowText(u"暂 停", 0);
    return 1;
  }
  if (state_ == StatePaused) {
    if (!parts_.engine->Run()) return 0;
    state_ = StatePlaying;
    statusPopup_.ShowText(u"播 放", 1);
    return 1;
  }
  return 0;
}

int CZRPlayerDlg::SwitchVocal() {
  if (busy_ || state_ != StatePlaying) return 0;
  std::u16string caption;
  // The engine fills the caption with the new track's name, and the popup shows it.
  parts_.engine->SwitchTrack(0, &caption);
  statusPopup_.ShowText(caption, 1);
  return 1;
}

int CZRPlayerDlg::StepVolume(int steps) {
  if (busy_) return 0;
  int level = 0;
  // With the hardware decoder the engine sets the level. Otherwise master and wave volume both
  // step, and the popup shows the master level.
  if (hardwareDecoder_) {
    level = parts_.engine->StepVolume(steps);
  } else {
    masterVolume_.Step(steps);
    waveVolume_.Step(steps);
    level = masterVolume_.GetLevel();
  }
  statusPopup_.ShowVolume(level);
  return 1;
}

int CZRPlayerDlg::StepMic(int steps) {
  if (busy_) return 0;
  micVolume_.Step(steps);
  statusPopup_.ShowMic(micVolume_.GetLevel());
  return 1;
}

int CZRPlayerDlg::ToggleMute(int show) {
  if (busy_) return 0;
  // Without a speaker mute to switch nothing changes, so the popup never claims a mute.
  if (!hardwareDecoder_ && !speakersMute_.IsOpen()) return 0;
  // muted_ flips even before the device call, which reports nothing back. In software mode the
  // speakers and the microphone are muted together.
  muted_ = muted_ ? 0 : 1;
  if (hardwareDecoder_) {
    parts_.engine->SetMute(muted_);
  } else {
    speakersMute_.Set(muted_);
    micMute_.Set(muted_);
  }
  if (show) {
    if (muted_) {
      statusPopup_.ShowText(u"静音开", 0);
    } else {
      statusPopup_.ShowText(u"静音关", 1);
    }
  }
  return 1;
}

int CZRPlayerDlg::ToggleTvOutput(int mode) {
  if (busy_) return 0;
  return parts_.engine->SwitchTvOutput(mode);
}

int CZRPlayerDlg::Seek(long ms) {
  if (busy_ || state_ != StatePlaying) return 0;
  // The label depends only on the sign of ms. Every accepted seek restarts the 3 s lock, so
  // repeated seeks extend it.
  if (parts_.engine->SeekRelative(ms)) {
    statusPopup_.ShowText(ms >= 0 ? u"快进8秒" : u"快退8秒", 1);
    seekLock_ = 1;
    parts_.timers->StartTimer(kTimerSeekLock, 3000);
  }
  return 1;
}

void CZRPlayerDlg::SetBackdropVisible(int on) {
  // The window repaints only when SetVisible reports a change.
  if (backdrop_.SetVisible(on != 0, hardwareDecoder_ != 0, this)) parts_.window->Invalidate();
}

void CZRPlayerDlg::LoadBackgrounds() { backdrop_.LoadBackgrounds(parts_.programFolder, other_.UseMenuBuffer != 0); }

void CZRPlayerDlg::ShowRandomBackground() { backdrop_.ShowRandomBackground(random_, hardwareDecoder_ != 0, this); }

void CZRPlayerDlg::SaveQueueFile() {
  // Without a selection screen an empty queue is written, still with the current header and time.
  const std::vector<SongRecord> records = select_ ? select_->QueueRecords() : std::vector<SongRecord>{};
  zr::player::SaveQueueFile(zr::player::QueueFilePath(parts_.programFolder, machineId_), queueHeader_, records,
                            parts_.now());
}

void CZRPlayerDlg::LoadQueueFile() {
  zr::player::LoadedQueue loaded =
      zr::player::LoadQueueFile(zr::player::QueueFilePath(parts_.programFolder, machineId_), parts_.now());
  queueHeader_ = loaded.Header;
  // Records are pushed with save 0, so loading does not rewrite the queue file once per record.
  for (SongRecord& record : loaded.Records) {
    // A path too long for the file was saved empty: the song's row names it again, with the
    // lists' rule that a FileName equal to PY is none.
    if (record.FileName.empty() &&
        recordset_.Open(u"select FileName,PY from Song where SongID=" + zr::SqlQuote(record.SongID))) {
      std::u16string pinyin;
      if (!recordset_.IsEOF()) {
        recordset_.GetText(u"FileName", record.FileName);
        recordset_.GetText(u"PY", pinyin);
      }
      // An empty result, or a FileName equal to PY, leaves the record without a file name.
      if (record.FileName == pinyin) record.FileName.clear();
      recordset_.Close();
    }
    select_->QueuePush(record, 0);
  }
  // Play counts left from an earlier run are taken up once the queue is loaded.
  select_->KeepPlayCountsIn(zr::player::PlayCountsFilePath(parts_.programFolder, machineId_));
}

// The decoder card's on-screen display; in software mode these are never reached.
void CZRPlayerDlg::SendPictureToOsd(const CPicture& picture) { card_.SendPictureToOsd(picture); }
// These reach the decoder card only; the card decides what a call does.
void CZRPlayerDlg::ShowOsd() { card_.ShowOsd(); }
void CZRPlayerDlg::HideOsd() { card_.HideOsd(); }
