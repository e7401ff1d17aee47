// CSongSelectDlg, the selection screen's plain class: its settings copies, the menu levels and
// fixed pages loaded from the skin, the request queue and pending play counts, the skin list and
// the two caches. The widget that shows it forwards to this class and paints what it holds.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "player/queue/pending_play_counts.h"
#include "player/queue/request_queue.h"
#include "player/selection/menu_page.h"
#include "player/selection/select_screen_popups.h"
#include "player/skin/page_cache.h"
#include "player/skin/row_cache.h"
#include "player/skin/skin_list.h"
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
};

/// A clickable area of the open page, in screen coordinates, with the key it stands for.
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

  CSongSelectDlg();
  ~CSongSelectDlg();
  CSongSelectDlg(const CSongSelectDlg&) = delete;
  CSongSelectDlg& operator=(const CSongSelectDlg&) = delete;

  // Lifecycle, in the order the main window calls it.
  void SetOwner(ISongSelectOwner* owner) { owner_ = owner; }
  /// The status popup the screen shows its messages on; null shows nothing.
  void SetPopups(ISelectScreenPopups* popups) { popups_ = popups; }
  /// The window's place on the screen: origin and the scale from the canvas to the window.
  void SetWindowRect(int left, int top, int width, int height);
  /// Takes copies of the three settings records and the mode (big menu or windowed).
  void SetSettings(const records::MenuWindowSettings& window, const records::KeyMapSettings& keys,
                   const records::OtherSettings& other, int bigMenu);
  /// Lists and loads the skin, fills the row cache when the menu cache option is on; 1 when
  /// the screen is ready, 0 when no skin could be listed or loaded.
  int PrepareLists(CAdoConnection& mainConnection);
  /// Runs the pending play counts and frees the caches (before the main connection closes).
  void OnDestroy();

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
  /// Runs and empties the pending play counts.
  void FlushPlayCounts();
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
  const std::vector<HotArea>& HotAreas() const { return hotAreas_; }

  const std::vector<SkinEntry>& Skins() const { return skins_; }
  int CurrentSkin() const { return currentSkin_; }

 private:
  void AfterQueueChange();
  // Reads the open row of the skin recordset into `page`: flags, texts, rectangles, picture bytes.
  std::vector<std::uint8_t> ReadPictureBytes(CAdoRecordset& rs);
  void CopyCached(const CachedPage& cached, MenuPage& page);

  ISongSelectOwner* owner_ = nullptr;
  ISelectScreenPopups* popups_ = nullptr;
  records::MenuWindowSettings window_;
  records::KeyMapSettings keys_;
  records::OtherSettings other_;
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
  double scaleX_ = 1.0;
  double scaleY_ = 1.0;
  bool listsPrepared_ = false;

  CAdoConnection* mainConnection_ = nullptr;
  CAdoRecordset songRecordset_;
  SkinDatabase skin_;

  std::array<MenuPage, kLevelCount> levels_;
  int currentLevel_ = 0;
  MenuPage statusPage_;
  MenuPage statusControlPage_;
  std::array<records::MenuRect, 2> rootButtons_{};
  std::u16string keyPath_;
  std::vector<HotArea> hotAreas_;

  RequestQueue queue_;
  PendingPlayCounts pendingCounts_;
  std::mt19937 random_;  // seeded once, at construction

  std::vector<SkinEntry> skins_;
  int currentSkin_ = -1;
  PageCache pageCache_;
  RowCache rowCache_;
};

}  // namespace zr::player
