// The selection screen as the main window uses it: placement, settings, lists, the request
// queue, drawing, keys and the mouse.
#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "player/app/monitor_placement.h"
#include "player/skin/skins_ahead.h"
#include "player/selection/select_screen_popups.h"
#include "shared/records/settings_records.h"
#include "shared/records/song_record.h"

namespace zr {
class CAdoConnection;
}

class ISongSelectScreen {
 public:
  virtual ~ISongSelectScreen() = default;
  /// Moves the screen to `rect` (screen coordinates); shows it when `show` is set.
  virtual void Place(const ScreenRect& rect, bool show) = 0;
  virtual void SetSettings(const zr::records::MenuWindowSettings& window, const zr::records::KeyMapSettings& keys,
                           const zr::records::OtherSettings& other, int bigMenu) = 0;
  /// Lists and loads the skin and prepares the lists on the main connection; 0 on failure.
  virtual int PrepareLists(zr::CAdoConnection& connection) = 0;
  /// Takes the head of the queue; 0 (record untouched) when there is none.
  virtual int QueuePop(zr::records::SongRecord& record) = 0;
  /// Appends a copy (saving the queue file when `save` is set).
  virtual int QueuePush(const zr::records::SongRecord& record, int save) = 0;
  /// Puts a copy at the head of the queue.
  virtual int QueuePushFront(const zr::records::SongRecord& record) = 0;
  /// The queued records, head first.
  virtual std::vector<zr::records::SongRecord> QueueRecords() const = 0;
  virtual void Redraw() = 0;
  /// Gives the screen the keyboard focus.
  virtual void TakeFocus() = 0;
  virtual void OnKey(int virtualKey, int flags) = 0;
  virtual bool IsMouseActive() const = 0;
  virtual void SetMouseActive(int on) = 0;
  virtual int GetHover() const = 0;
  virtual void SetHover(int hover) = 0;
  virtual void ShowPopupMenu() = 0;
  /// The status popup the screen shows its messages on (the main window's first popup).
  virtual void SetPopups(zr::player::ISelectScreenPopups* popups) {}
  /// Runs the pending play-count updates.
  virtual void FlushPlayCounts() = 0;
  /// Where counts that wait for a busy database outlive the run (the file's former counts are
  /// taken up).
  virtual void KeepPlayCountsIn(const std::filesystem::path& file) {}
  /// Skin databases opened ahead, for the screen's listing (closed unused by default).
  virtual void TakeSkinsOpenedAhead(std::unique_ptr<zr::player::SkinsAhead> skins) {}
};
