// CSongSelectDlg, the selection screen's plain class: its settings copies, the menu levels and
// fixed pages loaded from the skin, the request queue and pending play counts, the skin list and
// the two caches. The widget that shows it forwards to this class and paints what it holds.
#pragma once

#include <QImage>
#include <QPoint>

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/power_off.h"
#include "platform/system/program_folder.h"
#include "player/queue/queue_file.h"
#include "player/queue/pending_play_counts.h"
#include "player/queue/request_queue.h"
#include "player/recording/recorder_window.h"
#include "player/app/timer_host.h"
#include "player/selection/canvas_items.h"
#include "player/selection/menu_page.h"
#include "player/selection/select_screen_clock.h"
#include "player/selection/select_screen_popups.h"
#include "player/selection/select_screen_window.h"
#include "player/skin/page_cache.h"
#include "player/skin/row_cache.h"
#include "player/skin/skin_list.h"
#include "player/skin/skins_ahead.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/menu_record.h"
#include "shared/records/settings_records.h"
#include "shared/records/song_record.h"

namespace zr {
class CAdoConnection;
}

namespace zr::player {

/// What the selection screen needs of the main window.
class ISongSelectOwner {
 public:
  virtual ~ISongSelectOwner() = default;
  /// Rewrites the queue file from the selection screen's queue (after every queue change).
  virtual void SaveQueueFile() = 0;
  /// The song that plays now (the status strip shows its name).
  virtual records::SongRecord CurrentSong() const { return {}; }
  /// Position and duration of what plays, in seconds; 0 when unknown.
  virtual double PlayPosition() { return 0; }
  virtual double PlayDuration() { return 0; }
  /// Shows or hides the mouse pointer over the video.
  virtual void SetVideoCursorVisible(int show) {}
  /// Gives the keyboard focus back to the main window (the windowed screen hides).
  virtual void FocusMainWindow() {}

  // The main window's playback commands the command keys send (1 done, 0 refused).
  virtual int Stop() { return 0; }
  virtual int TogglePause() { return 0; }
  /// Plays the current song again from its start.
  virtual int Replay() { return 0; }
  /// Between the original vocal and the backing track.
  virtual int SwitchVocal() { return 0; }
  virtual int StepVolume(int steps) { return 0; }
  virtual int StepMic(int steps) { return 0; }
  virtual int ToggleMute(int show) { return 0; }
  /// The decoder card's TV output (mode 0 toggles); the channel now set.
  virtual int ToggleTvOutput(int mode) { return 0; }
  /// Jumps by `ms` (signed) in what plays.
  virtual int Seek(long ms) { return 0; }
  /// Closes what plays (before the computer is switched off).
  virtual void ClosePlayback() {}

  // The main window's other services.
  /// The tip dialog on demand.
  virtual void ShowTipDialog() {}
  /// Posts WM_QUITREQUEST (both parameters 0) to the main window; it closes the player later.
  virtual void PostQuitRequest() {}
  /// The venue folder, ending in '/'.
  virtual std::string ProgramFolder() const { return system::ProgramFolder(); }
  /// The machine identifier (recording file names).
  virtual std::string MachineId() const { return {}; }
  /// The recording popup's blinking `text` on, or the popup hidden.
  virtual void ShowBlinking(std::u16string_view text, int on) {}
  /// Plays a sound file asynchronously, cutting off one still playing; nothing for a missing file.
  virtual void PlaySoundFile(const std::filesystem::path& file) {}
  /// Copies `fileName` into the main window's OtherSettings as the skin file and stores them.
  virtual void StoreSkinFile(const std::u16string& fileName) {}
  /// The local time (recording file names).
  virtual SystemTime LocalNow() const { return SystemTime::LocalNow(); }
  /// Asks the system to power the computer off; false when refused.
  virtual bool PowerOff() { return system::PowerOff(); }
};

/// A clickable area of the open page, in canvas coordinates, with the key it stands for.
struct HotArea {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  std::uint8_t Key = 0;
  bool operator==(const HotArea&) const = default;
};

class CSongSelectDlg {
 public:
  static constexpr int kLevelCount = 8;
  static constexpr int kRandomPageKind = records::EndRandom;
  /// Page kinds past the editor's codes.
  static constexpr int kSkinPageKind = 19;
  static constexpr int kWordCountPageKind = 20;
  static constexpr int kInitialPageKind = 21;
  /// Timers of this window.
  enum : int { kTimerHide = 1, kTimerPrompt = 2, kTimerPhotoStart = 9, kTimerPhotoNext = 10, kTimerPlayCounts = 11 };
  /// How often counts that met another program's lock on the database are tried again.
  static constexpr int kPlayCountsRetryMs = 1000;
  static constexpr std::size_t kMaxPhotos = 80;
  static constexpr int kSongsPerPage = 6;
  static constexpr int kSingersPerPage = 8;
  /// The visibility codes of a command key.
  enum : int { kCommandShows = 0, kCommandHides = 10, kCommandLeaves = 1 };

  CSongSelectDlg();
  ~CSongSelectDlg();
  CSongSelectDlg(const CSongSelectDlg&) = delete;
  CSongSelectDlg& operator=(const CSongSelectDlg&) = delete;

  // Lifecycle, in the order the main window calls it.
  void SetOwner(ISongSelectOwner* owner) { owner_ = owner; }
  /// The status popup the screen shows its messages on; null shows nothing.
  void SetPopups(ISelectScreenPopups* popups) { popups_ = popups; }
  /// The window that shows the canvas; null for none (drawing still fills the canvas).
  void SetWindow(ISelectScreenWindow* window) { screenWindow_ = window; }
  /// The timers 1, 2, 9 and 10 of this window (a host of its own: the ids are the screen's).
  void SetTimers(ITimerHost* timers);
  /// The clock of the moments the input pages hold the screen; null: the thread sleeps.
  void SetClock(ISelectScreenClock* clock) { clock_ = clock ? clock : &sleepingClock_; }
  /// The window's place on the screen (also after it moved or was resized): the hot areas
  /// are mapped through it at every mouse event.
  void SetWindowRect(int left, int top, int width, int height);
  /// Takes copies of the three settings records and the mode (big menu or windowed).
  void SetSettings(const records::MenuWindowSettings& window, const records::KeyMapSettings& keys,
                   const records::OtherSettings& other, int bigMenu);
  /// Lists and loads the skin, fills the row cache when the menu cache option is on; 1 when
  /// the screen is ready, 0 when no skin could be listed or loaded.
  int PrepareLists(CAdoConnection& mainConnection);
  /// Runs the pending play counts and frees the caches (before the main connection closes).
  void OnDestroy();

  // Keys, drawing and timers.
  /// The one entry of every key (a virtual-key code).
  void OnKey(int key);
  /// A command key's action (filled by the command-key table); 1 when `key` was a command, with
  /// its visibility code in `visibility`. `rawKey` is the key before the keypad digits were
  /// converted.
  int ExecuteCommandKey(int key, int rawKey, int& visibility);
  /// Redraws the whole canvas and asks for a repaint.
  void Redraw();
  /// Posted messages of this window: WM_USER+250 redraws the screen.
  void OnMessage(unsigned message);

  // Right-click menu and recording (the command keys).
  /// The right-click menu at the cursor, nothing while the option is off; the screen is redrawn
  /// once it closed, and the chosen entry arrives later through OnMenuCommand.
  void ShowPopupMenu();
  /// An entry of the right-click menu (WM_COMMAND 1224 to 1244): the key of its slot, or the quit.
  void OnMenuCommand(int id);
  /// Whether the record key has a recording running.
  bool RecordingActive() const { return recording_; }
  void OnTimer(int id);
  /// The canvas as last drawn (design size).
  const QImage& Canvas() const { return canvas_; }
  /// What the last Redraw asked to draw on the page, and on the status strip since.
  const std::vector<CanvasItem>& PageItems() const { return pageItems_; }
  const std::vector<CanvasItem>& StripItems() const { return stripItems_; }
  bool Visible() const { return visible_; }
  /// Shows or hides the screen (windowed mode).
  void ShowScreen(bool show);

  // Drawing primitives (they add items and paint them into the canvas).
  void DrawShadowText(std::u16string_view text, const PageRect& rect, unsigned format, ColorRef colour,
                      bool listFont);
  void DrawTextSized(std::u16string_view text, const PageRect& rect, unsigned format, ColorRef colour,
                     int pixelHeight, bool onePerLine);
  /// The status strip: now playing, progress and next request (timer 2 and Redraw).
  void DrawRequestPrompt();
  /// The ten status-strip buttons (after a skin loads).
  void BuildStatusBarKeys();
  /// The main-menu and back buttons for a page drawn at (x, y) with width `width`.
  void PlaceCornerButtons(int x, int y, int width);
  /// Moves the hot areas added since the last call by the centring offset of `picture` (none: 0).
  void MapHotRects(const QImage* picture);
  /// A canvas area in screen coordinates through the window's current place and size.
  HotArea ToScreen(const HotArea& area) const;

  // Lists.
  void QuerySongs(MenuPage& page);
  void QuerySingers(MenuPage& page);
  /// The photo file of a singer: the own one, else the default of the singer type.
  std::filesystem::path LoadSingerPhoto(std::u16string_view name, int type) const;
  static int MatchInitials(std::u16string_view initials, std::u16string_view pattern);
  static int MatchSinger(std::u16string_view singer, std::u16string_view name);
  /// One comparison of a parsed condition.
  struct ConditionTerm {
    enum Op { Greater, GreaterEqual, Less, LessEqual, Equal, NotEqual } op = Equal;
    bool And = false;  // the connective it joins with
    long Value = 0;
    bool operator==(const ConditionTerm&) const = default;
  };
  /// Terms of `condition` (trimmed, upper-cased) about the column `word`.
  static std::vector<ConditionTerm> ParseCondition(std::u16string_view condition, std::u16string_view word);
  static int EvalCondition(long value, const std::vector<ConditionTerm>& terms);
  int PageNumber() const { return pageNumber_; }
  void SetPageNumber(int page) { pageNumber_ = page; }
  /// The counter text and the rows of the list page as last drawn.
  const std::u16string& PageCounter() const { return pageCounter_; }
  const std::vector<records::SongRecord>& PageSongs() const { return pageSongs_; }
  const std::vector<std::u16string>& PageSingers() const { return pageSingers_; }
  /// The extra song filter of the filter pages: text appended to song statements, kind, value.
  void SetExtraFilter(std::u16string text, int kind, int value);

  // Mouse.
  bool IsMouseActive() const { return mouseActive_; }
  /// Mouse mode on (a mouse move at `cursor`, screen coordinates) or off.
  void SetMouseActive(int on, QPoint cursor);
  void SetMouseActive(int on);
  int GetHover() const { return listsPrepared_ ? hover_ : 0; }
  void SetHover(int on);
  /// The key of the hot area under `cursor` (screen coordinates), with its highlight; 0 when none.
  int HitTest(QPoint cursor);
  void OnMouseMove(QPoint cursor);
  void OnLButtonUp();
  /// The cursor over `cursor`.
  CursorShape OnSetCursor(QPoint cursor) const;
  /// The pick flash around hot area `index` of the page (used by the picking pages).
  void FlashHotArea(std::size_t index);
  /// The frame of the highlight as last drawn, in window client coordinates; none when taken away.
  const std::optional<PageRect>& Highlight() const { return highlight_; }
  const std::array<HotArea, 2>& CornerButtons() const { return cornerButtons_; }
  const std::array<HotArea, 10>& StatusBarKeys() const { return statusBarKeys_; }

  // Photo show.
  /// Lists "Photo/*" of the venue folder (at most 80 files).
  void LoadPhotos();
  const std::vector<std::filesystem::path>& Photos() const { return photos_; }
  bool IsIdleShow() const { return listsPrepared_ && idleShow_; }
  void SetIdleShow(int on);

  // Request queue (all 1 when done).
  int QueuePush(const records::SongRecord& song, int save);
  int QueuePushFront(const records::SongRecord& song);
  /// The head into `song`; an empty queue on a random-request page first queues a random song.
  /// 0, with `song` untouched, when there is none.
  int QueuePop(records::SongRecord& song);
  int QueueContains(const records::SongRecord& song) const;
  int QueueRemoveAt(int index);
  int QueueMoveToFront(int index);
  /// As QueueRemoveAt and QueueMoveToFront for the entry with `serial`, wherever it is now; 0
  /// when it has left the queue.
  int QueueRemoveEntry(std::uint64_t serial);
  int QueueMoveEntryToFront(std::uint64_t serial);
  /// Empties the queue and saves; 0.
  int QueueClear();
  /// On a random-request page, queues a song drawn uniformly from table Song; 1 when queued.
  int QueueRandomSong();
  const RequestQueue& Queue() const { return queue_; }
  std::vector<records::SongRecord> QueueRecords() const;

  // Play counts.
  /// Keeps the count update of one pick of `song`.
  void CountPick(const records::SongRecord& song);
  /// Runs and empties the pending play counts, without waiting for another program's lock:
  /// what meets one is tried again every kPlayCountsRetryMs until it is stored.
  void FlushPlayCounts();
  /// Skin databases opened ahead, for the next listing to use instead of opening them again.
  void TakeSkinsOpenedAhead(std::unique_ptr<SkinsAhead> skins);
  /// Keeps counts that wait for the database in `file` from now on, so that a quit does not lose
  /// them, and adds (and tries) those a former run left there.
  void KeepPlayCountsIn(const std::filesystem::path& file);
  const PendingPlayCounts& PendingCounts() const { return pendingCounts_; }

  // Skins.
  /// Lists the skins of the skin folder; 0 when it holds no "*.zr?" file.
  int EnumSkins();
  /// Opens the skin database `fileName` and loads the root level, its menu items and the two
  /// fixed pages; 1 also for a skin file that is not a database (nothing is loaded then).
  int LoadSkin(std::u16string_view fileName);
  /// Loads the template of page kind `kind` into `page`; 1 when it and its picture loaded.
  int OpenPage(MenuPage& page, int kind);
  /// Loads the first row of `statement` into `page`; 1 when a row was loaded.
  int LoadMenuRecord(MenuPage& page, std::u16string_view statement);
  /// The hot areas of the rows under `keyPath`, moved by the drawing offset.
  void LoadMenuItems(std::u16string_view keyPath, int xOffset, int yOffset);

  // Page cache.
  void CachePage(const MenuPage& page, std::vector<std::uint8_t> pictureBytes);
  int FindCachedPage(int kind, MenuPage& page);
  int FindCachedMenu(std::u16string_view statement, MenuPage& page);
  /// Loads the page picture from `bytes`; 1 when it loaded.
  int LoadPagePicture(MenuPage& page, std::span<const std::uint8_t> bytes);
  void ClearPageCache() { pageCache_.Clear(); }
  const PageCache& PageCacheContents() const { return pageCache_; }
  const RowCache& Rows() const { return rowCache_; }

  // State the drawing and the keys read.
  const records::MenuWindowSettings& WindowSettings() const { return window_; }
  const records::KeyMapSettings& KeySettings() const { return keys_; }
  const records::OtherSettings& Settings() const { return other_; }
  /// The singer recorder; null while recording is off.
  CWaveRecorderWnd* Recorder() { return recorder_ ? &recorder_->Recorder() : nullptr; }
  int BigMenu() const { return bigMenu_; }
  const std::u16string& MenuTable() const { return menuTable_; }
  int CanvasWidth() const { return canvasWidth_; }
  int CanvasHeight() const { return canvasHeight_; }
  int ListAreaHeight() const { return listAreaHeight_; }
  int ListFontHeight() const { return listFontHeight_; }
  int SmallFontHeight() const { return smallFontHeight_; }
  bool ListsPrepared() const { return listsPrepared_; }

  MenuPage& Level(int index) { return levels_.at(static_cast<std::size_t>(index)); }
  int CurrentLevel() const { return currentLevel_; }
  /// Sets the open level (0 to 7).
  void SetCurrentLevel(int index);
  MenuPage& StatusPage() { return statusPage_; }
  MenuPage& StatusControlPage() { return statusControlPage_; }
  /// Rectangles 1 and 2 of the root row as stored (x, y, width, height): the corner buttons.
  const std::array<records::MenuRect, 2>& RootButtons() const { return rootButtons_; }
  std::u16string& KeyPath() { return keyPath_; }
  /// The four typed texts of the input pages.
  std::array<std::u16string, 4>& TypedTexts() { return typed_; }
  const std::vector<HotArea>& HotAreas() const { return hotAreas_; }

  const std::vector<SkinEntry>& Skins() const { return skins_; }
  int CurrentSkin() const { return currentSkin_; }

  // The input pages: what their last drawing showed, and the extra filter they set.
  /// The serials of the queued entries shown as rows on a queue page.
  const std::vector<std::uint64_t>& PageQueueSerials() const { return pageQueueSerials_; }
  /// The skins shown as rows on the skin page.
  const std::vector<SkinEntry>& PageSkins() const { return pageSkins_; }
  const std::u16string& ExtraFilterText() const { return extraFilterText_; }
  int ExtraFilterKind() const { return extraFilterKind_; }
  int ExtraFilterValue() const { return extraFilterValue_; }

 private:
  // ---- the input pages (input_pages.cpp) ----
  int PickSong(int key);
  int OnChoiceKey(int key);
  int OnSpellKey(int key);
  int OnSingerSpellKey(int key);
  // The steps the two spelling pages share; `singer` chooses the list the search opens.
  int SpellKey(int key, bool singer);
  int OnNumberKey(int key);
  int OnQueueKey(int key);
  int OnExitKey(int key);
  int OnShutdownKey(int key);
  // The code pages' entry; 1 when `typed` matched `code` (the caller then acts).
  int CodeKey(int key, std::u16string_view code, bool& matched);
  int OnSkinKey(int key);
  int OnWordCountKey(int key);
  int OnInitialKey(int key);
  // Draws the open input page's own content (from Redraw).
  void DrawInputPage(MenuPage& page);
  void DrawLetterPad(MenuPage& page);
  void DrawNumberPad(MenuPage& page);
  void DrawQueueList(MenuPage& page);
  void DrawRandomPage(MenuPage& page);
  void DrawCodePad(MenuPage& page);
  void DrawSkinList(MenuPage& page);
  void DrawWordCountPad(MenuPage& page);
  void DrawInitialPad(MenuPage& page);
  // The centring offset of a page drawn at its picture's size (kinds 14, 15, 20, 21).
  QPoint CentringOffset(const MenuPage& page) const;
  // Opens the next level as an end page of `kind` with condition `sql`; 1 when it opened.
  int OpenDeeper(int kind, std::u16string_view sql);
  // The pick flash on the page's area of key '0' + k.
  void FlashItem(int k);
  // Paints the items drawn since `first` and shows the canvas at once.
  void PresentCanvas(std::size_t first);
  // The skin file `fileName` opens with the venue's password and holds a root row.
  bool SkinOpens(std::u16string_view fileName) const;
  // The skin entries the skin page offers (databases only; none under option 2).
  std::vector<SkinEntry> OfferedSkins() const;
  // The back key as the filter pages hand it on.
  void SendBack();


  void AfterQueueChange();
  // Reads the open row of the skin recordset into `page`: flags, texts, rectangles, picture bytes.
  std::vector<std::uint8_t> ReadPictureBytes(CAdoRecordset& rs);
  void CopyCached(const CachedPage& cached, MenuPage& page);
  // The page key handlers of the input pages (filled by the input-page work); 0: not used.
  int OnPageKey(int kind, int key);
  void Navigate(int key);
  void StartTimer(int id, int periodMs);
  /// Starts or stops the retry of waiting counts and keeps the counts file in step.
  void PlayCountsRan();
  void StopTimer(int id);
  void Invalidate();
  // Paints the items from `first` on into the canvas.
  void Paint(const std::vector<CanvasItem>& items, std::size_t first);
  void AddPicture(const QImage& picture, const PageRect& rect, std::vector<CanvasItem>& items);
  void AddPicture(const CPicture& picture, const PageRect& rect, std::vector<CanvasItem>& items);
  void DrawPhoto();
  void ShowWrapPopup(std::u16string_view text);
  // Songs passing the in-memory form of `condition` and the extra filter.
  bool SongPasses(const SongView& song, int form, std::u16string_view upper,
                  const std::vector<ConditionTerm>& terms, int column) const;
  void DrawCounter(const MenuPage& page, int pages, bool singers);
  void AddPageButtons(const MenuPage& page, bool filterKeys);
  void RemoveHighlight();
  // The hot area under `cursor` (screen coordinates), and whether it is a corner button.
  struct Hit {
    HotArea area;
    bool corner = false;
  };
  std::optional<Hit> FindHit(QPoint cursor) const;
  void ShowHighlight(const Hit& hit);
  // After a redraw: the frame follows what now lies under the cursor of the last hit test.
  void RefreshHighlight();
  std::uint8_t SlotKey(std::size_t slot) const;
  // Command keys: one key against the rows; the back command; the queue pages; page keys.
  int RunCommandKey(int key, int& visibility);
  int BackCommand();
  void OpenQueuePage(int kind);
  void StepPage(int step);
  void PlayVenueSound(const char* name);
  void ToggleRecording();

  ISongSelectOwner* owner_ = nullptr;
  ISelectScreenPopups* popups_ = nullptr;
  ISelectScreenWindow* screenWindow_ = nullptr;
  ITimerHost* timers_ = nullptr;
  CSleepingClock sleepingClock_;
  ISelectScreenClock* clock_ = &sleepingClock_;
  records::MenuWindowSettings window_;
  records::KeyMapSettings keys_;
  records::OtherSettings other_;
  std::unique_ptr<CRecorderWindow> recorder_;
  int bigMenu_ = 0;
  std::u16string menuTable_ = u"Menu";
  int canvasWidth_ = 520;
  int canvasHeight_ = 390;
  int listAreaHeight_ = 348;
  int listFontHeight_ = 30;
  int smallFontHeight_ = 22;

  int windowLeft_ = 0;
  int windowTop_ = 0;
  int windowWidth_ = 0;
  int windowHeight_ = 0;
  bool listsPrepared_ = false;

  CAdoConnection* mainConnection_ = nullptr;
  CAdoRecordset songRecordset_;
  std::unique_ptr<SkinDatabase> skin_ = std::make_unique<SkinDatabase>();  // never null
  std::unique_ptr<SkinsAhead> skinsAhead_;  // until the first listing

  std::array<MenuPage, kLevelCount> levels_;
  int currentLevel_ = 0;
  MenuPage statusPage_;
  MenuPage statusControlPage_;
  std::array<records::MenuRect, 2> rootButtons_{};
  std::u16string keyPath_;
  std::vector<HotArea> hotAreas_;
  std::size_t mappedHotAreas_ = 0;
  std::array<HotArea, 2> cornerButtons_{};  // main menu, back
  std::array<HotArea, 10> statusBarKeys_{};
  std::uint8_t lastHighlightKey_ = 0;
  std::optional<PageRect> highlight_;
  std::optional<QPoint> lastCursor_;
  std::optional<QPoint> hitCursor_;  // where the last hit test looked

  bool visible_ = false;
  bool mouseActive_ = true;
  int hover_ = 0;
  bool idleShow_ = false;
  int pageNumber_ = 1;
  int savedSingerPage_ = 1;
  std::array<std::u16string, 4> typed_;
  std::u16string extraFilterText_;
  int extraFilterKind_ = 0;
  int extraFilterValue_ = 0;
  std::u16string pageCounter_;
  std::vector<records::SongRecord> pageSongs_;
  std::vector<std::u16string> pageSingers_;
  std::vector<std::uint64_t> pageQueueSerials_;
  std::vector<SkinEntry> pageSkins_;
  PageRect numberRect1_;  // the number page's rectangles 1 and 2, for the confirmation
  PageRect numberRect2_;

  QImage canvas_;
  std::vector<CanvasItem> pageItems_;
  std::vector<CanvasItem> stripItems_;
  std::vector<CanvasItem>* target_ = &pageItems_;  // where the drawing primitives add
  std::vector<std::filesystem::path> photos_;
  std::vector<QImage> photoPictures_;  // with the menu cache: each photo kept after its first load

  bool recording_ = false;  // the record key started a recording

  RequestQueue queue_;
  PendingPlayCounts pendingCounts_;
  std::filesystem::path playCountsFile_;  // where waiting counts outlive the run; empty: nowhere
  bool playCountsSaved_ = false;          // playCountsFile_ holds counts
  std::mt19937 random_;  // seeded once, at construction

  std::vector<SkinEntry> skins_;
  int currentSkin_ = -1;
  PageCache pageCache_;
  RowCache rowCache_;
  // The cached songs that pass a song list's condition and extra filter, kept while these stay
  // the same (the cache never changes while it is filled): a page turn then costs a page, not a
  // walk over the whole cache.
  struct SongFilterResult {
    std::u16string Condition;
    int ExtraKind = 0;
    int ExtraValue = 0;
    std::vector<std::uint32_t> Positions;
  };
  std::optional<SongFilterResult> songFilter_;
};

}  // namespace zr::player
