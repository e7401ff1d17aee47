// The player's main window as a plain class: the database and the settings read from it, the
// engine, the mixers, the backdrop, the selection screen, the play state and the timers. The
// widget that shows it forwards paint, size, keys, mouse and posted messages here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/mixer_device.h"
#include "player/app/monitor_placement.h"
#include "player/app/play_state.h"
#include "player/app/player_window.h"
#include "player/app/song_select_screen.h"
#include "player/app/timer_host.h"
#include "player/card/hardware_decoder.h"
#include "player/playback/backdrop.h"
#include "player/playback/mixer_controls.h"
#include "player/playback/playback_engine.h"
#include "player/popups/banner_dlg.h"
#include "player/popups/osd_popup_dlg.h"
#include "player/popups/popup_window.h"
#include "player/queue/queue_file.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/settings_records.h"
#include "shared/records/song_record.h"

/// The window message that ends the player.
inline constexpr unsigned WM_QUITREQUEST = 0x58A;

/// The player's small windows of its own drawing.
enum class PopupKind { Status, Recording, Banner };

/// What the main window works with; the program makes the real ones, tests make fakes.
struct PlayerParts {
  IPlayerWindow* window = nullptr;
  ITimerHost* timers = nullptr;
  IPlaybackEngine* engine = nullptr;
  zr::audio::IMixerSystem* mixers = nullptr;
  /// Makes the selection screen (step 9 of the start-up).
  std::function<std::unique_ptr<ISongSelectScreen>(class CZRPlayerDlg& owner)> makeSelectScreen;
  /// The venue folder, ending in '/'.
  std::string programFolder;
  std::string machineIdentifier;
  /// How long the window waits after closing the engine when it ends.
  int closeWaitMs = 1000;
  /// The local time (the queue file's age is measured on it).
  std::function<zr::player::SystemTime()> now = &zr::player::SystemTime::LocalNow;
  /// Makes the window of a popup or the banner, painting `content`; without it they have none.
  std::function<std::unique_ptr<IPopupWindow>(PopupKind kind, IPopupContent& content)> makePopupWindow;
  /// Makes the timers of one popup or the banner; without it they never hide by themselves.
  std::function<std::unique_ptr<ITimerHost>()> makeTimers;
  /// Runs the start-up tip dialog modally with the show flag; the flag it ends with.
  std::function<int(int showFlag)> runTipDialog;
  /// Told as the start-up passes "database", "settings", "lists" and "started" (benchmarks time them).
  std::function<void(std::string_view step)> onStartupStep;
  /// Whether the system has asked the program to stop (while a box of the start-up was up, say):
  /// the window ends next, so the start-up does not start the music it would stop at once.
  std::function<bool()> stopRequested;
};

class CZRPlayerDlg : public IBackdropOsd, public IPopupOwner {
 public:
  /// Timer ids.
  enum : int { kTimerPlay = 1, kTimerTip = 3, kTimerFailure = 10, kTimerBackdrop = 20, kTimerSeekLock = 30 };
  /// What made the start-up fail.
  enum class Failure { None, Database, Skin };

  explicit CZRPlayerDlg(PlayerParts parts);
  ~CZRPlayerDlg() override;
  CZRPlayerDlg(const CZRPlayerDlg&) = delete;
  CZRPlayerDlg& operator=(const CZRPlayerDlg&) = delete;

  /// The start-up steps, in their fixed order. A failure starts timer 10, whose box ends the window.
  bool OnInitDialog();
  /// Reads the play-count decay, the song folders and the three settings records.
  void LoadSettings();
  /// Stores OtherSettings in table Setup.
  void SaveOtherSettings();

  void OnTimer(int id);
  /// A posted message of the engine (WM_GRAPHNOTIFY) or the quit request.
  void OnMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
  /// WM_GRAPHNOTIFY: ends the song on its end events, when the notice is the current song's.
  long OnGraphNotify(std::uintptr_t wParam, std::intptr_t lParam);
  /// A key went down (virtual-key code): it belongs to the selection screen.
  void OnKeyDown(int virtualKey);
  void OnMouseMove();
  void OnRightButtonUp();
  /// Whether the pointer is shown over the window.
  bool CursorVisible() const;
  /// WM_SIZE with the new client size.
  void OnSize(int width, int height);
  /// WM_DESTROY: the engine, the folders, the backdrop, the pending play counts.
  void OnDestroy();
  /// How the window paints its client area now.
  CBackdrop::Paint PaintKind(bool minimised) const;
  void Paint(class QPainter& painter, int width, int height, bool minimised) const;

  // Playback control.
  int PlayNext();
  int PlayBackground();
  int ResolveSongFile(zr::records::SongRecord& record);
  void SetBackdropVisible(int on);
  void LoadBackgrounds();
  void ShowRandomBackground();

  // Playback commands: 1 done, 0 refused.
  /// Plays the current song again from its start.
  int Replay();
  int Stop();
  int TogglePause();
  /// Between the vocal and the backing track.
  int SwitchVocal();
  int StepVolume(int steps);
  int StepMic(int steps);
  int ToggleMute(int show);
  /// The decoder card's TV output channel now set.
  int ToggleTvOutput(int mode);
  /// Jumps by ms (signed); stop is refused for 3 s after a jump.
  int Seek(long ms);
  bool SeekLocked() const { return seekLock_ != 0; }
  bool Muted() const { return muted_ != 0; }

  /// Where the popups go over the main window (or the selection screen in big-menu mode).
  void LayoutPopups();
  /// The start-up tip on demand; nothing when the player stays on top.
  void ShowTipDialog();
  /// Posts WM_QUITREQUEST to this window: the player closes once the caller has returned.
  void PostQuitRequest();
  /// Closes what the engine plays (the shutdown code page, before the power-off).
  void ClosePlayback();

  // IPopupOwner
  void OnPopupKey(int virtualKey) override { OnKeyDown(virtualKey); }
  void OnPopupHidden() override;

  /// The queue file: written after every queue change, read once at start.
  void SaveQueueFile();
  void LoadQueueFile();

  // On-screen display of the decoder card (hardware-decoder mode only).
  void SendPictureToOsd(const CPicture& picture) override;
  void ShowOsd() override;
  void HideOsd() override;

  std::string ProgramFolder() const { return parts_.programFolder; }
  /// The local time, from the clock the window was given.
  zr::player::SystemTime LocalNow() const { return parts_.now ? parts_.now() : zr::player::SystemTime::LocalNow(); }
  zr::records::SongRecord GetCurrentSong() const { return current_; }
  PlayState State() const { return state_; }
  Failure StartFailure() const { return failure_; }
  bool BigMenu() const { return bigMenu_; }
  const MonitorPlacement& Placement() const { return placement_; }
  const ScreenRect& SelectScreenRect() const { return selectRect_; }
  const std::vector<std::string>& SongFolders() const { return folders_; }
  const zr::records::MenuWindowSettings& WindowSettings() const { return window_; }
  const zr::records::KeyMapSettings& KeySettings() const { return keys_; }
  zr::records::OtherSettings& Other() { return other_; }
  const std::string& MachineId() const { return machineId_; }
  const zr::player::QueueFileHeader& QueueHeader() const { return queueHeader_; }
  int SongCounter() const { return songCounter_; }
  bool Started() const { return started_; }
  ISongSelectScreen* SelectScreen() const { return select_.get(); }
  IPlaybackEngine* Engine() const { return parts_.engine; }
  zr::CAdoConnection& Connection() { return connection_; }
  const CBackdrop& Backdrop() const { return backdrop_; }
  CHardwareDecoder& DecoderCard() { return card_; }
  CMixerVolume& MasterVolume() { return masterVolume_; }
  CMixerVolume& MicVolume() { return micVolume_; }
  CMixerVolume& WaveVolume() { return waveVolume_; }
  COsdPopupDlg& StatusPopup() { return statusPopup_; }
  COsdPopupDlg& RecordingPopup() { return recordingPopup_; }
  CBannerDlg& Banner() { return banner_; }
  /// The text of the start-up error box.
  std::u16string FailureText() const;

 private:
  void Step(std::string_view step) const;
  void Fail(Failure failure);
  void PlaceOnMonitors();
  void OpenMixers();
  void CreatePopups();

  PlayerParts parts_;
  zr::CAdoConnection connection_;
  zr::CAdoRecordset recordset_;
  CMixerMute speakersMute_, micMute_;
  CMixerVolume masterVolume_, micVolume_, waveVolume_;
  int muted_ = 0;
  int hardwareDecoder_ = 0, decoderFilterFound_ = 0, cardDriverFound_ = 0;
  CHardwareDecoder card_;
  std::vector<std::string> folders_;
  zr::records::MenuWindowSettings window_;
  zr::records::KeyMapSettings keys_;
  zr::records::OtherSettings other_;
  zr::player::QueueFileHeader queueHeader_;
  std::string machineId_;
  bool started_ = false;
  std::unique_ptr<ISongSelectScreen> select_;
  PlayState state_ = StateIdle;
  zr::records::SongRecord current_;
  int songCounter_ = 0;
  int busy_ = 0;
  CBackdrop backdrop_;
  int keepFrontTicks_ = 0;
  ScreenRect selectRect_;
  int seekLock_ = 0;
  // The popups' windows and timers outlive the popups, which are declared after them.
  std::unique_ptr<IPopupWindow> statusWindow_, recordingWindow_, bannerWindow_;
  std::unique_ptr<ITimerHost> statusTimers_, recordingTimers_, bannerTimers_;
  COsdPopupDlg statusPopup_, recordingPopup_;
  CBannerDlg banner_;
  bool bigMenu_ = false;
  MonitorPlacement placement_;
  Failure failure_ = Failure::None;
  bool destroyed_ = false;
  // One generator, seeded once: every pick draws from it.
  std::mt19937 random_;
};
