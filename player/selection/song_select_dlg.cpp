/*
 * The selection screen's logic, apart from drawing and the input pages. SetSettings fixes the
 * canvas size and the menu table. PrepareLists stores the main connection, lists the skins and
 * loads the chosen one, then starts the status-strip timer. Every key enters through OnKey, which
 * tries command keys first, then hands the key to an open end page's handler or to Navigate.
 * Navigate loads the next menu level from the skin database by key path; pages come from the skin
 * recordset or, under the menu buffer option, from the page cache. Each queue change is saved
 * through the owner, and play counts wait in pendingCounts_ until a flush or the retry timer
 * stores them.
 */
#include "player/selection/song_select_dlg.h"

#include <algorithm>
#include <filesystem>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/sql_text.h"
#include "shared/settings/venue_settings.h"

namespace zr::player {
namespace {

// Aliases for the two fixed status pages that LoadSkin opens through OpenPage after every skin
// load.
constexpr int kStatusPageKind = records::EndStatus;
constexpr int kStatusControlPageKind = records::EndStatusControl;

// Decimal text of `value` in UTF-16, spliced into SQL statements for keys, kinds and row offsets;
// 51 gives u"51".
std::u16string Number(long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// The value starts at 0, so 0 is returned whenever GetLong does not store one.
std::int32_t IntField(CAdoRecordset& rs, std::u16string_view name) {
  std::int32_t value = 0;
  rs.GetLong(name, value);
  return value;
}

// Keeps at most units - 1 code units, as a fixed buffer with room for a terminator would; units 5
// and "abcdef" give "abcd", and shorter text passes whole.
std::u16string TextField(CAdoRecordset& rs, std::u16string_view name, std::size_t units) {
  std::u16string text;
  rs.GetText(name, text);
  if (text.size() >= units) text.resize(units - 1);
  return text;
}

// The same limit for a view: units 5 and "abcdef" give min(6, 4) = 4 units, "abcd".
std::u16string Cut(std::u16string_view text, std::size_t units) {
  return std::u16string(text.substr(0, std::min(text.size(), units - 1)));
}

// Stored x, y, width and height become left, top, right and bottom; (10, 20, 30, 40) gives {10,
// 20, 40, 60}.
PageRect ToPageRect(const records::MenuRect& r) {
  return {r.X, r.Y, r.X + r.Width, r.Y + r.Height};
}

std::string SkinPassword() { return settings::DatabasePassword(); }

}  // namespace

// Seeded once from random_device, so the random songs differ from run to run.
CSongSelectDlg::CSongSelectDlg() : random_(std::random_device{}()) {}

// skin_ is never null, so the skin database can be closed here without a check.
CSongSelectDlg::~CSongSelectDlg() { skin_->Close(); }

// Only stores the place; nothing is remapped here.
void CSongSelectDlg::SetWindowRect(int left, int top, int width, int height) {
  windowLeft_ = left;
  windowTop_ = top;
  windowWidth_ = width;
  windowHeight_ = height;
}

// The handler routes every tick of the host to OnTimer; with a null host, StartTimer and StopTimer
// do nothing.
void CSongSelectDlg::SetTimers(ITimerHost* timers) {
  timers_ = timers;
  if (timers_) timers_->SetHandler([this](int id) { OnTimer(id); });
}

void CSongSelectDlg::StartTimer(int id, int periodMs) {
  if (timers_) timers_->StartTimer(id, periodMs);
}

void CSongSelectDlg::StopTimer(int id) {
  if (timers_) timers_->StopTimer(id);
}

void CSongSelectDlg::SetSettings(const records::MenuWindowSettings& window,
                                 const records::KeyMapSettings& keys,
                                 const records::OtherSettings& other, int bigMenu) {
  window_ = window;
  keys_ = keys;
  other_ = other;
  bigMenu_ = bigMenu;
  // Big menu reads table MenuB on an 800x600 canvas; windowed mode reads Menu on 520x390, with
  // smaller list and font heights.
  if (bigMenu_) {
    menuTable_ = u"MenuB";
    canvasWidth_ = 800;
    canvasHeight_ = 600;
    listAreaHeight_ = 535;
    listFontHeight_ = 44;
    smallFontHeight_ = 30;
  } else {
    menuTable_ = u"Menu";
    canvasWidth_ = 520;
    canvasHeight_ = 390;
    listAreaHeight_ = 348;
    listFontHeight_ = 30;
    smallFontHeight_ = 22;
  }
  // The canvas is recreated at the new design size and blacked, so no picture of the former mode
  // remains.
  canvas_ = QImage(canvasWidth_, canvasHeight_, QImage::Format_RGB32);
  canvas_.fill(Qt::black);
  // The recorder: device 0, 4096-byte buffers; without it recording is off for this run.
  recorder_.reset();
  // A failed Init also clears RecordingEnabled in this copy, so later code treats recording as
  // off.
  if (other_.RecordingEnabled) {
    recorder_ = std::make_unique<CRecorderWindow>();
    if (!recorder_->Recorder().Init(0, 4096)) {
      recorder_.reset();
      other_.RecordingEnabled = 0;
    }
  }
}

// The connection is stored first because QueueRandomSong and FlushPlayCounts test it. A failed
// listing or load returns 0 and leaves listsPrepared_ false, so OnKey then ignores page keys.
int CSongSelectDlg::PrepareLists(CAdoConnection& mainConnection) {
  mainConnection_ = &mainConnection;
  songRecordset_.SetConnection(&mainConnection);
  if (!EnumSkins() || !LoadSkin(other_.SkinFile)) return 0;
  if (bigMenu_ && other_.ShowScreensaverPictures) LoadPhotos();
  songFilter_.reset();
  if (other_.UseMenuBuffer) rowCache_.Fill(songRecordset_, other_);
  listsPrepared_ = true;
  // The skin's load could not draw before this; without background music nothing else would.
  Redraw();
  // Every 500 ms, DrawRequestPrompt refreshes the status strip.
  StartTimer(kTimerPrompt, 500);
  return 1;
}

void CSongSelectDlg::OnDestroy() {
  for (int id : {kTimerHide, kTimerPrompt, kTimerPhotoStart, kTimerPhotoNext}) StopTimer(id);
  // The flush comes before its timer stops, because FlushPlayCounts may start the retry timer
  // again through PlayCountsRan.
  FlushPlayCounts();
  StopTimer(kTimerPlayCounts);
  pageCache_.Clear();
  photoPictures_.clear();
  songFilter_.reset();
  rowCache_.Clear();
  skin_->Close();
  recorder_.reset();  // a recording in progress is finished and tagged
}

// ---- keys ----

void CSongSelectDlg::OnKey(int key) {
  const int rawKey = key;
  // Keypad digits 0x60 to 0x69 become '0' to '9', so 0x63 gives '3' and matches the skin's Key
  // column; rawKey keeps the key as pressed for the command keys.
  if (key >= 0x60 && key <= 0x69) key = '0' + (key - 0x60);

  // Any key ends the photo show; in big menu an idle show is replaced by the menu at once.
  StopTimer(kTimerPhotoStart);
  StopTimer(kTimerPhotoNext);
  if (bigMenu_ && idleShow_) {
    idleShow_ = false;
    Redraw();
  }

  int visibility = kCommandLeaves;
  // In windowed mode, a hiding command on a visible screen hides it after 100 ms; a showing or
  // hiding command on a hidden screen shows it first. Otherwise the 8 s hide timer is armed again.
  if (ExecuteCommandKey(key, rawKey, visibility)) {
    if (!bigMenu_) {
      if (visibility == kCommandHides && visible_) {
        StartTimer(kTimerHide, 100);
        return;
      }
      if ((visibility == kCommandShows || visibility == kCommandHides) && !visible_) ShowScreen(true);
    }
    StartTimer(kTimerHide, 8000);
    return;
  }

  StartTimer(kTimerHide, 8000);
  // In windowed mode, a key on a hidden screen only shows it; the key goes no further.
  if (!bigMenu_ && !visible_) {
    ShowScreen(true);
    return;
  }
  if (!listsPrepared_) return;

  MenuPage& current = levels_[static_cast<std::size_t>(currentLevel_)];
  // End pages of these kinds take keys themselves; other end kinds, like non-end pages, navigate.
  if (current.IsEnd) {
    switch (current.EndType) {
      case records::EndSongList: case records::EndSingerList: case records::EndSpelling:
      case records::EndSongNumber: case records::EndQueueDelete: case records::EndQueueFront:
      case records::EndSingerSpelling: case records::EndShutdownCode: case records::EndExitCode:
      case kSkinPageKind: case kWordCountPageKind: case kInitialPageKind:
        OnPageKey(current.EndType, key);
        return;
      default:
        break;
    }
  }
  Navigate(key);
}

void CSongSelectDlg::Navigate(int key) {
  // The stack holds levels 0 to 7: a key that would open a ninth does nothing.
  if (currentLevel_ + 1 >= kLevelCount) return;
  // Child rows one character deeper: key path "12" and key '3' look for GroupID like "12_" AND
  // Key=51.
  keyPath_ = levels_[static_cast<std::size_t>(currentLevel_)].KeyPath;
  const std::u16string statement = u"Select * from " + menuTable_ + u" where GroupID like " +
                                    SqlQuote(keyPath_ + u"_") + u" AND Key=" + Number(key);
  MenuPage& next = levels_[static_cast<std::size_t>(currentLevel_ + 1)];
  // When no row loads, currentLevel_ stays where it was.
  if (!LoadMenuRecord(next, statement)) return;
  // The first two typed texts are cleared, so the new page's input starts empty.
  typed_[0].clear();
  typed_[1].clear();
  if (next.IsEnd) {
    if (!OpenPage(next, next.EndType)) return;
    // An end page's keys select its siblings.
    next.KeyPath = keyPath_;
    pageNumber_ = 1;
    ++currentLevel_;
    Redraw();
  } else {
    // A non-end row's GroupID becomes the key path for the next key; the level opens only when its
    // picture loaded.
    keyPath_ = next.GroupID;
    next.KeyPath = next.GroupID;
    if (!next.Picture.IsLoaded()) return;
    ++currentLevel_;
    Redraw();
  }
}

void CSongSelectDlg::ShowScreen(bool show) {
  // visible_ changes even without a window, so the key logic still follows the screen's state.
  visible_ = show;
  if (screenWindow_) screenWindow_->ShowScreen(show);
}

void CSongSelectDlg::OnTimer(int id) {
  switch (id) {
    case kTimerHide:
      // The hide timer fires once: windowed mode hands the focus back and hides. Big menu instead
      // arms the photo show after 120000 ms, but only when photos were listed.
      StopTimer(kTimerHide);
      if (!bigMenu_) {
        if (owner_) owner_->FocusMainWindow();
        ShowScreen(false);
      }
      SetMouseActive(0);
      if (bigMenu_ && other_.ShowScreensaverPictures && !photos_.empty()) StartTimer(kTimerPhotoStart, 120000);
      break;
    case kTimerPrompt:
      DrawRequestPrompt();
      break;
    case kTimerPhotoStart:
      StopTimer(kTimerPhotoStart);
      // Redraw reads idleShow_ to draw the photo show instead of the menu.
      idleShow_ = true;
      Redraw();
      break;
    case kTimerPhotoNext:
      StopTimer(kTimerPhotoNext);
      Redraw();
      break;
    case kTimerPlayCounts:
      FlushPlayCounts();
      break;
    default:
      break;
  }
}

// ---- request queue ----

void CSongSelectDlg::AfterQueueChange() {
  // Without an owner, the queue file is not rewritten.
  if (owner_) owner_->SaveQueueFile();
}

int CSongSelectDlg::QueuePush(const records::SongRecord& song, int save) {
  queue_.PushBack(song);
  // With save 0, the file is left as it was until a later change saves it.
  if (save) AfterQueueChange();
  return 1;
}

int CSongSelectDlg::QueuePushFront(const records::SongRecord& song) {
  queue_.PushFront(song);
  AfterQueueChange();
  return 1;
}

int CSongSelectDlg::QueuePop(records::SongRecord& song) {
  // On an empty queue, a random song is tried first (only on a random-request page);
  // QueueRandomSong already saves, and the pop saves again.
  if (queue_.Empty()) QueueRandomSong();
  std::optional<records::SongRecord> head = queue_.PopFront();
  if (!head) return 0;
  song = std::move(*head);
  AfterQueueChange();
  return 1;
}

int CSongSelectDlg::QueueContains(const records::SongRecord& song) const {
  return queue_.Contains(song) ? 1 : 0;
}

int CSongSelectDlg::QueueRemoveAt(int index) {
  if (!queue_.RemoveAt(index)) return 0;
  AfterQueueChange();
  return 1;
}

int CSongSelectDlg::QueueMoveToFront(int index) {
  if (!queue_.MoveToFront(index)) return 0;
  AfterQueueChange();
  return 1;
}

int CSongSelectDlg::QueueRemoveEntry(std::uint64_t serial) {
  // The serial is looked up now, so earlier removals that shifted positions do not matter.
  const std::optional<std::size_t> index = queue_.IndexOf(serial);
  return index ? QueueRemoveAt(static_cast<int>(*index)) : 0;
}

int CSongSelectDlg::QueueMoveEntryToFront(std::uint64_t serial) {
  const std::optional<std::size_t> index = queue_.IndexOf(serial);
  return index ? QueueMoveToFront(static_cast<int>(*index)) : 0;
}

int CSongSelectDlg::QueueClear() {
  queue_.Clear();
  AfterQueueChange();
  // 0 even though the queue was emptied, as the header states.
  return 0;
}

int CSongSelectDlg::QueueRandomSong() {
  const MenuPage& top = levels_[static_cast<std::size_t>(currentLevel_)];
  // Only on a random-request page that is an end page or loaded, and only with a main connection.
  if (top.EndType != kRandomPageKind || !(top.IsEnd || top.Loaded) || !mainConnection_) return 0;
  CAdoRecordset& rs = songRecordset_;
  if (rs.Open(u"select count(*) as abc from song") != 1 || rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  const std::int32_t count = IntField(rs, u"abc");
  rs.Close();
  if (count <= 0) return 0;
  // Uniform over 0 to count - 1: with count 5, row is 0 to 4, and offset 4 reads the fifth row by
  // rowid.
  const long row = std::uniform_int_distribution<long>(0, count - 1)(random_);
  // The row at that position of the table: one row read instead of the whole table.
  if (rs.Open(u"select * from Song order by rowid limit 1 offset " + Number(row)) != 1 || rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  const records::SongRecord song = records::ReadSongRecord(rs);
  rs.Close();
  // A row with an empty Name is not queued.
  if (song.Name.empty()) return 0;
  return QueuePush(song, 1);
}

std::vector<records::SongRecord> CSongSelectDlg::QueueRecords() const {
  std::vector<records::SongRecord> records;
  records.reserve(queue_.Count());
  for (const QueueEntry& entry : queue_.Entries()) records.push_back(entry.Song);
  return records;
}

// Only recorded; the database is written at the next flush.
void CSongSelectDlg::CountPick(const records::SongRecord& song) { pendingCounts_.Add(song.SongID); }

void CSongSelectDlg::FlushPlayCounts() {
  // Without the main connection the statements wait for a later flush.
  if (!mainConnection_) return;
  pendingCounts_.Flush(songRecordset_);
  PlayCountsRan();
}

void CSongSelectDlg::PlayCountsRan() {
  if (pendingCounts_.Waiting()) {
    // The timer is started only when not already running, so a pending retry is not pushed back;
    // it stops once nothing waits.
    if (!timers_ || !timers_->IsRunning(kTimerPlayCounts)) StartTimer(kTimerPlayCounts, kPlayCountsRetryMs);
  } else {
    StopTimer(kTimerPlayCounts);
  }
  if (playCountsFile_.empty()) return;
  // The file is rewritten while counts wait, and once more after they are stored so it is emptied;
  // playCountsSaved_ then says whether it still holds any.
  if (pendingCounts_.Waiting() || playCountsSaved_) {
    pendingCounts_.Save(playCountsFile_);
    playCountsSaved_ = pendingCounts_.Count() > 0;
  }
}

void CSongSelectDlg::TakeSkinsOpenedAhead(std::unique_ptr<SkinsAhead> skins) { skinsAhead_ = std::move(skins); }

void CSongSelectDlg::KeepPlayCountsIn(const std::filesystem::path& file) {
  playCountsFile_ = file;
  // Counts a former run left are loaded and, when there are any, tried at once.
  playCountsSaved_ = pendingCounts_.Load(file) > 0;
  if (playCountsSaved_) FlushPlayCounts();
}

// ---- skins ----

int CSongSelectDlg::EnumSkins() {
  // currentSkin_ stays -1 and the list empty when the folder holds no skin file.
  skins_.clear();
  currentSkin_ = -1;
  const std::filesystem::path folder = SkinFolderPath();
  const std::vector<std::u16string> names = SkinFileNames(folder);
  if (names.empty()) return 0;
  skins_ = ListSkins(folder, names, skin_, SkinPassword(), other_.SkinFile, skinsAhead_.get());
  skinsAhead_.reset();  // the others close
  for (std::size_t i = 0; i < skins_.size(); ++i) {
    if (SameFileName(skins_[i].FileName, other_.SkinFile)) {
      currentSkin_ = static_cast<int>(i);
      break;
    }
  }
  // Without a match, the first skin is chosen; SkinFile is then set to the chosen entry's name, so
  // LoadSkin opens that file.
  if (currentSkin_ < 0 && !skins_.empty()) currentSkin_ = 0;
  if (currentSkin_ >= 0) other_.SkinFile = skins_[static_cast<std::size_t>(currentSkin_)].FileName;
  return 1;
}

int CSongSelectDlg::LoadSkin(std::u16string_view fileName) {
  // Pages of the former skin must not show under the new one.
  pageCache_.Clear();
  // A skin that is not a database closes the open one and counts as loaded, with nothing read.
  if (SkinKindOf(fileName) != SkinKindDatabase) {
    skin_->Close();
    return 1;
  }

  std::filesystem::path file = SkinFolderPath() / text::Utf16ToUtf8(fileName);
  // A case-insensitive match, when found, replaces the path built from the name.
  if (std::filesystem::path found = system::FindIgnoringCase(file); !found.empty()) file = found;
  // The skin the listing left open is not opened (and its key derived) a second time.
  if (skin_->File.empty() || skin_->File != file || !skin_->Connection.IsOpen()) {
    skin_->Close();
    if (skin_->Connection.OpenAccess(file.u16string(), SkinPassword()) != 1) return 0;
    skin_->File = file;
  } else {
    // A connection left open is reused; only its recordset is closed before the next query.
    skin_->Recordset.Close();
  }

  CAdoRecordset& rs = skin_->Recordset;
  // The root row is the one with an empty or null GroupID; without one the load fails.
  if (rs.Open(u"select * from " + menuTable_ + u" where GroupID='' or GroupID is NULL") != 1 ||
      rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  MenuPage& root = levels_[0];
  // The root level is reset before reading, so nothing of the former skin's root stays.
  root = MenuPage();
  root.KeyPath.clear();
  LoadPagePicture(root, ReadPictureBytes(rs));
  root.IsFull = IntField(rs, u"IsFull");
  rootButtons_ = {records::ReadMenuRect(rs, 1), records::ReadMenuRect(rs, 2)};
  rs.Close();

  // The root's hot areas: rows whose GroupID is a single character.
  LoadMenuItems(u"", 0, 0);
  statusPage_ = MenuPage();
  statusPage_.IsEnd = 1;
  statusPage_.EndType = kStatusPageKind;
  // The two status pages are rebuilt for the new skin; whether they opened is not checked.
  OpenPage(statusPage_, kStatusPageKind);
  statusControlPage_ = MenuPage();
  statusControlPage_.IsEnd = 1;
  statusControlPage_.EndType = kStatusControlPageKind;
  OpenPage(statusControlPage_, kStatusControlPageKind);
  BuildStatusBarKeys();
  if (root.Picture.IsLoaded()) Redraw();
  return 1;
}

std::vector<std::uint8_t> CSongSelectDlg::ReadPictureBytes(CAdoRecordset& rs) {
  // An empty or unread BMP field gives no bytes, which LoadPagePicture then gets as an empty span.
  const long size = rs.GetFieldActualSize(u"BMP");
  if (size <= 0) return {};
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  if (rs.GetBinary(u"BMP", bytes) != 1) return {};
  return bytes;
}

int CSongSelectDlg::OpenPage(MenuPage& page, int kind) {
  // A cache hit fills the page without touching the database.
  if (other_.UseMenuBuffer && FindCachedPage(kind, page)) return 1;

  CAdoRecordset& rs = skin_->Recordset;
  if (rs.Open(u"select * from " + menuTable_ + u" where GroupID='SELTYPE' AND EndType=" +
              Number(kind)) != 1 ||
      rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  std::vector<std::uint8_t> bytes = ReadPictureBytes(rs);
  // Filled in a copy and moved in only on success, so a failed load leaves `page` as it was.
  MenuPage opened = page;
  if (!LoadPagePicture(opened, bytes)) {
    rs.Close();
    return 0;
  }
  opened.Loaded = 1;
  opened.EndType = kind;
  opened.Statement.clear();
  opened.IsFull = IntField(rs, u"IsFull");
  // Rectangles 1 to 10 of the template row fill Rect[0] to Rect[9].
  for (int n = 1; n <= 10; ++n) opened.Rect[n - 1] = ToPageRect(records::ReadMenuRect(rs, n));
  rs.Close();
  page = std::move(opened);
  // The raw bytes are cached, so a later hit rebuilds the picture from them.
  if (other_.UseMenuBuffer) CachePage(page, std::move(bytes));
  return 1;
}

int CSongSelectDlg::LoadMenuRecord(MenuPage& page, std::u16string_view statement) {
  if (other_.UseMenuBuffer && FindCachedMenu(statement, page)) return 1;

  CAdoRecordset& rs = skin_->Recordset;
  if (rs.Open(statement) != 1 || rs.IsEOF()) {
    rs.Close();
    return 0;
  }
  // Only the first row of the statement is read; later rows are ignored.
  page.Statement = Cut(statement, MenuPage::kStatementUnits);
  page.IsEnd = IntField(rs, u"IsEnd");
  page.GroupID = TextField(rs, u"GroupID", MenuPage::kGroupIdUnits);
  page.EndType = IntField(rs, u"EndType");
  page.Sql = TextField(rs, u"Sql", MenuPage::kSqlUnits);
  page.IsFull = IntField(rs, u"IsFull");
  std::vector<std::uint8_t> bytes = ReadPictureBytes(rs);
  // A row without a picture still counts as loaded.
  LoadPagePicture(page, bytes);
  // Loaded stays 0 for menu rows; OpenPage sets 1 on templates, and QueueRandomSong accepts either
  // flag.
  page.Loaded = 0;
  rs.Close();
  if (other_.UseMenuBuffer) {
    // The cache is keyed by the whole statement, even one too long for the page's field.
    MenuPage copy = page;
    copy.Statement = std::u16string(statement);
    CachePage(copy, std::move(bytes));
  }
  return 1;
}

void CSongSelectDlg::LoadMenuItems(std::u16string_view keyPath, int xOffset, int yOffset) {
  hotAreas_.clear();
  CAdoRecordset& rs = skin_->Recordset;
  // Every child row one character below keyPath gives one hot area.
  if (rs.Open(u"Select * from " + menuTable_ + u" where GroupID like " +
              SqlQuote(std::u16string(keyPath) + u"_")) == 1) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      const records::MenuRect r = records::ReadMenuRect(rs, 4);
      // Rectangle 4 of the row, moved by the offset: (10, 20, 100, 40) with offset (5, 0) gives
      // {15, 20, 115, 60}; the key is the low byte of the Key column.
      hotAreas_.push_back({r.X + xOffset, r.Y + yOffset, r.X + xOffset + r.Width,
                           r.Y + yOffset + r.Height,
                           static_cast<std::uint8_t>(IntField(rs, u"Key") & 0xFF)});
    }
  }
  rs.Close();
  // Kept in canvas coordinates: the mouse maps them through the window's current place.
  mappedHotAreas_ = hotAreas_.size();
}

// ---- page cache ----

void CSongSelectDlg::CachePage(const MenuPage& page, std::vector<std::uint8_t> pictureBytes) {
  if (other_.UseMenuBuffer) pageCache_.Add(page, std::move(pictureBytes));
}

// Copies the template fields and rebuilds the picture from the cached bytes; IsEnd, Sql and
// GroupID are left to FindCachedMenu.
void CSongSelectDlg::CopyCached(const CachedPage& cached, MenuPage& page) {
  const MenuPage& c = cached.Page;
  page.Loaded = c.Loaded;
  page.EndType = c.EndType;
  page.Statement = c.Statement;
  page.IsFull = c.IsFull;
  page.Rect = c.Rect;
  LoadPagePicture(page, cached.PictureBytes);
}

int CSongSelectDlg::FindCachedPage(int kind, MenuPage& page) {
  const CachedPage* cached = pageCache_.FindByKind(kind);
  if (!cached) return 0;
  CopyCached(*cached, page);
  return 1;
}

int CSongSelectDlg::FindCachedMenu(std::u16string_view statement, MenuPage& page) {
  const CachedPage* cached = pageCache_.FindByStatement(statement);
  if (!cached) return 0;
  CopyCached(*cached, page);
  // The statement is cut to the page field's size, as a fresh load cuts it.
  page.Statement = Cut(statement, MenuPage::kStatementUnits);
  page.IsEnd = cached->Page.IsEnd;
  page.Sql = cached->Page.Sql;
  page.GroupID = cached->Page.GroupID;
  return 1;
}

int CSongSelectDlg::LoadPagePicture(MenuPage& page, std::span<const std::uint8_t> bytes) {
  return page.Picture.LoadFromMemory(bytes);
}

void CSongSelectDlg::SetCurrentLevel(int index) {
  // Out-of-range levels are clamped: -1 gives 0 and 9 gives 7.
  currentLevel_ = std::clamp(index, 0, kLevelCount - 1);
}

}  // namespace zr::player
