// CSongSelectDlg's input pages: the keys and drawing of the song and singer lists' picks, the
// spelling, number, queue and random pages, the exit and shutdown code pages, the skin choice
// and the two list filters (word count and first initial).
#include <algorithm>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "player/selection/page_builder.h"
#include "player/selection/song_select_dlg.h"
#include "shared/db/ado_connection.h"
#include "shared/db/sql_text.h"
#include "shared/settings/venue_settings.h"

namespace zr::player {
namespace {

constexpr int kVkBack = 8;  // Backspace: always the back key
// How long a two-digit code stays shown on the spelling pages before it becomes its letter.
constexpr int kTwoDigitCodeMs = 500;
constexpr int kInitialCodeMs = 300;
// How long the chosen initial stays shown before the filter page is left.
constexpr int kInitialShownMs = 500;
// How long the found song's number and name stay on the number page.
constexpr int kNumberShownMs = 2000;
constexpr int kPowerOffDelayMs = 1000;
constexpr int kSkinsPerPage = 6;

bool IsDigit(int key) { return key >= '0' && key <= '9'; }

bool IsLetterKey(int key) { return key >= 'A' && key <= 'Z'; }

// The pad's letter cells have these keys; the key handlers turn them into letters by subtracting
// 128.
bool IsLetterPadKey(int key) {
  return (key >= kLetterPadFirstKey && key <= kLetterPadLastKey) || key == kLetterPadWildcardKey;
}

std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) {
    // Only ASCII letters change; Upper serves to find "WORDNUM" in any case.
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  }
  return out;
}

std::u16string Number(long value) { return text::Utf8ToUtf16(std::to_string(value)); }

// The number of a letter code of one or two digits.
int CodeNumber(std::u16string_view digits) {
  // No check for digits, since callers only push '0' to '9'. Example: u"12" gives 1 * 10 + 2 = 12.
  int n = 0;
  for (char16_t c : digits) n = n * 10 + (c - u'0');
  return n;
}

}  // namespace

// ---- dispatch ----

int CSongSelectDlg::OnPageKey(int kind, int key) {
  // Returns 1 when the page used the key and 0 otherwise; kinds without a handler, such as the
  // random page, always return 0.
  switch (kind) {
    case records::EndSongList: return PickSong(key);
    case records::EndSingerList: return OnChoiceKey(key);
    case records::EndSpelling: return OnSpellKey(key);
    case records::EndSongNumber: return OnNumberKey(key);
    case records::EndQueueDelete: case records::EndQueueFront: return OnQueueKey(key);
    case records::EndSingerSpelling: return OnSingerSpellKey(key);
    case records::EndShutdownCode: return OnShutdownKey(key);
    case records::EndExitCode: return OnExitKey(key);
    case kSkinPageKind: return OnSkinKey(key);
    case kWordCountPageKind: return OnWordCountKey(key);
    case kInitialPageKind: return OnInitialKey(key);
    default: return 0;
  }
}

void CSongSelectDlg::DrawInputPage(MenuPage& page) {
  // Adds the page's own texts and hot areas; unknown kinds add nothing.
  switch (page.EndType) {
    case records::EndSpelling: case records::EndSingerSpelling: DrawLetterPad(page); break;
    case records::EndSongNumber: DrawNumberPad(page); break;
    case records::EndQueueDelete: case records::EndQueueFront: DrawQueueList(page); break;
    case records::EndRandom: DrawRandomPage(page); break;
    case records::EndShutdownCode: case records::EndExitCode: DrawCodePad(page); break;
    case kSkinPageKind: DrawSkinList(page); break;
    case kWordCountPageKind: DrawWordCountPad(page); break;
    case kInitialPageKind: DrawInitialPad(page); break;
    default: break;
  }
}

// ---- shared steps ----

int CSongSelectDlg::OpenDeeper(int kind, std::u16string_view sql) {
  // With no level left above the current one, nothing opens and 0 is returned.
  if (currentLevel_ + 1 >= kLevelCount) return 0;
  MenuPage& next = levels_[static_cast<std::size_t>(currentLevel_ + 1)];
  next.IsEnd = 1;
  next.EndType = kind;
  // Typed conditions are kept whole: a long spelling is neither cut nor overruns the field.
  next.Sql = std::u16string(sql);
  // The level number and page number change only after OpenPage succeeds, though the next level's
  // IsEnd, EndType and Sql are already set.
  if (!OpenPage(next, kind)) return 0;
  // Its keys select the same rows as the page it was opened from.
  next.KeyPath = levels_[static_cast<std::size_t>(currentLevel_)].KeyPath;
  pageNumber_ = 1;
  ++currentLevel_;
  return 1;
}

void CSongSelectDlg::FlashItem(int k) {
  const auto key = static_cast<std::uint8_t>('0' + k);
  // Searches from the last hot area backwards, so the latest area for that digit flashes; a digit
  // without an area flashes nothing. Example: k = 3 looks for key '3'.
  for (std::size_t i = hotAreas_.size(); i-- > 0;) {
    if (hotAreas_[i].Key == key) {
      FlashHotArea(i);
      return;
    }
  }
}

void CSongSelectDlg::PresentCanvas(std::size_t first) {
  // Paints only the items from `first` on, the ones added after the last Redraw, and shows the
  // canvas before the wait that follows.
  Paint(pageItems_, first);
  if (screenWindow_) screenWindow_->PresentCanvas();
}

QPoint CSongSelectDlg::CentringOffset(const MenuPage& page) const {
  // Full pages and pages without a picture stay in place. Example: a canvas of 800x600 and a
  // picture of 640x480 give an offset of (80, 60).
  if (page.IsFull || !page.Picture.IsLoaded()) return {};
  const QSize size = page.Picture.GetSizePixels();
  return {(canvasWidth_ - size.width()) / 2, (canvasHeight_ - size.height()) / 2};
}

// Backspace goes through the usual key path, so the back command runs as if it were pressed.
void CSongSelectDlg::SendBack() { OnKey(kVkBack); }

// ---- song and singer lists ----

int CSongSelectDlg::PickSong(int key) {
  // '0' and '9' open the word-count and initial filters above the list instead of picking a row,
  // so '9' never picks a ninth row.
  if (key == '0' || key == '9') {
    if (OpenDeeper(key == '0' ? kWordCountPageKind : kInitialPageKind, u"")) Redraw();
    return 1;
  }
  const int k = key - '0';
  if (k < 1 || k > static_cast<int>(pageSongs_.size())) return 0;
  const records::SongRecord song = pageSongs_[static_cast<std::size_t>(k - 1)];
  // A song already in the queue is not queued again, and the key counts as unused.
  if (QueueContains(song)) return 0;
  QueuePush(song, 1);
  FlashItem(k);
  Redraw();
  CountPick(song);
  return 1;
}

int CSongSelectDlg::OnChoiceKey(int key) {
  const int k = key - '0';
  if (k < 1 || k > static_cast<int>(pageSingers_.size())) return 0;
  const std::u16string name = pageSingers_[static_cast<std::size_t>(k - 1)];
  FlashItem(k);
  // Kept so that the back command can return the singer list to this page.
  savedSingerPage_ = pageNumber_;
  // The result is not checked: the key counts as used even when no song list opens.
  OpenDeeper(records::EndSongList, u"CSI:" + name);
  Redraw();
  return 1;
}

// ---- letter pad and spelling ----

void CSongSelectDlg::DrawLetterPad(MenuPage& page) {
  // No centring offset here, unlike the initial pad; the confirm and back areas follow the letter
  // cells.
  for (const PadCell& cell : LetterPadCells(page.Rect[0])) {
    hotAreas_.push_back({cell.Rect.Left, cell.Rect.Top, cell.Rect.Right, cell.Rect.Bottom, cell.Key});
  }
  // typed_[1] is the pending digit code, shown above the letters in typed_[0].
  DrawShadowText(typed_[1], page.Rect[1], kFormatCentre, kBlue, true);
  DrawShadowText(typed_[0], page.Rect[2], kFormatCentre, kRed, true);
  const PageRect& confirm = page.Rect[4];
  const PageRect& back = page.Rect[5];
  hotAreas_.push_back({confirm.Left, confirm.Top, confirm.Right, confirm.Bottom, SlotKey(records::KeyConfirm)});
  hotAreas_.push_back({back.Left, back.Top, back.Right, back.Bottom, SlotKey(records::KeyBack)});
  MapHotRects(nullptr);
}

int CSongSelectDlg::OnSpellKey(int key) { return SpellKey(key, false); }

int CSongSelectDlg::OnSingerSpellKey(int key) { return SpellKey(key, true); }

// All four steps below are tried for each key, so one key may count in more than one of them.
int CSongSelectDlg::SpellKey(int key, bool singer) {
  std::u16string& letters = typed_[0];
  std::u16string& code = typed_[1];
  const std::uint16_t confirmKey = keys_.Keys[records::KeyConfirm];
  bool used = false;
  bool search = false;

  // 1. Confirm: a pending code becomes its letter; with none pending, typed letters are searched.
  if (confirmKey != 0 && key == confirmKey) {
    used = true;
    if (!code.empty()) {
      // A code without a letter gives 0 and is dropped; a single digit confirmed counts as its own
      // code, so "7" becomes code 7.
      if (const char16_t letter = LetterOfCode(CodeNumber(code))) letters.push_back(letter);
      code.clear();
    } else if (!letters.empty()) {
      search = true;
    }
  }
  // 2. The keyboard's letter keys type letters.
  if (keys_.KeyMapKind == 1 && IsLetterKey(key)) {
    letters.push_back(static_cast<char16_t>(key));
    code.clear();
    used = true;
  }
  // 3. Digits form a two-digit letter code, shown a moment before it becomes its letter.
  if (IsDigit(key)) {
    code.push_back(static_cast<char16_t>(key));
    used = true;
    // Example: '1' then '2' gives code 12, shown for kTwoDigitCodeMs in cyan for singers or white
    // for songs, then turned into its letter.
    if (code.size() >= 2) {
      Redraw();
      const std::size_t first = pageItems_.size();
      const MenuPage& page = levels_[static_cast<std::size_t>(currentLevel_)];
      DrawShadowText(code, page.Rect[1], kFormatCentre, singer ? kCyan : kWhite, true);
      PresentCanvas(first);
      clock_->Wait(kTwoDigitCodeMs);
      if (const char16_t letter = LetterOfCode(CodeNumber(code))) letters.push_back(letter);
      code.clear();
    }
  }
  // 4. The pad's letter cells.
  if (IsLetterPadKey(key)) {
    code.clear();
    letters.push_back(static_cast<char16_t>(key - 128));
    used = true;
  }
  // Eight letters search without a confirm key.
  if (letters.size() >= 8) search = true;
  if (!used && !search) return 0;

  if (search) {
    std::u16string condition;
    // Song searches, and singer searches with the menu cache, use the "CSO:" condition; only a
    // singer search without it matches PY with LIKE, '?' becoming '_'. Example: "L?H" gives PY
    // like '%L_H%'.
    if (!singer || other_.UseMenuBuffer) {
      condition = u"CSO:" + letters;
    } else {
      // Without the cache the initials may hold the letters anywhere.
      std::u16string pattern = letters;
      std::replace(pattern.begin(), pattern.end(), u'?', u'_');
      condition = u"PY like '%" + pattern + u"%' ";
    }
    // Whether the list opens is not checked; the page redraws either way.
    OpenDeeper(singer ? records::EndSingerList : records::EndSongList, condition);
    code.clear();  // the letters stay: back returns to them
  }
  Redraw();
  return 1;
}

// ---- number page ----

void CSongSelectDlg::DrawNumberPad(MenuPage& page) {
  DrawTextSized(typed_[0], page.Rect[0], kFormatCentre, kRed, bigMenu_ ? 68 : 42, false);
  // Remembered so that OnNumberKey can draw the found number and name there after its redraw.
  numberRect1_ = page.Rect[0];
  numberRect2_ = page.Rect[1];
  for (const PadCell& cell : KeypadCells(page.Rect[2], SlotKey(records::KeyConfirm), SlotKey(records::KeyBack))) {
    hotAreas_.push_back({cell.Rect.Left, cell.Rect.Top, cell.Rect.Right, cell.Rect.Bottom, cell.Key});
  }
  MapHotRects(nullptr);
}

int CSongSelectDlg::OnNumberKey(int key) {
  std::u16string& number = typed_[0];
  const std::uint16_t confirmKey = keys_.Keys[records::KeyConfirm];
  // Digits gather in typed_[0]; the sixth digit searches at once, and the confirm key searches
  // with whatever number has been typed.
  if (IsDigit(key)) {
    number.push_back(static_cast<char16_t>(key));
    if (number.size() < 6) {
      Redraw();
      return 1;
    }
  } else if (confirmKey == 0 || key != confirmKey) {
    return 0;
  }

  CAdoRecordset& rs = songRecordset_;
  // A missing connection, a failed query or no matching row only clears what was typed.
  if (mainConnection_ && rs.Open(u"select * from song where SongID=" + SqlQuote(number)) == 1 && !rs.IsEOF()) {
    records::SongRecord song;
    rs.GetText(u"SongID", song.SongID);
    rs.GetText(u"Name", song.Name);
    rs.GetText(u"FileName", song.FileName);
    rs.GetText(u"Singer", song.Singer);
    rs.GetLong(u"WavCount", song.WavCount);
    rs.GetLong(u"WavType", song.WavType);
    rs.GetLong(u"WavSpeed", song.WavSpeed);
    rs.GetLong(u"WavValue", song.WavValue);
    rs.Close();
    // Counted at once when the database is free, and queued even when it is queued already.
    pendingCounts_.CountNow(rs, song.SongID);
    PlayCountsRan();
    QueuePush(song, 1);
    Redraw();
    const std::size_t first = pageItems_.size();
    DrawTextSized(number, numberRect1_, kFormatCentre, kYellow, bigMenu_ ? 68 : 42, false);
    DrawShadowText(song.Name, numberRect2_, kFormatCentre, kYellow, true);
    PresentCanvas(first);
    clock_->Wait(kNumberShownMs);
  } else {
    rs.Close();
  }
  // Cleared whether or not a song was found, so the next number starts empty.
  typed_[0].clear();
  typed_[1].clear();
  Redraw();
  return 1;
}

// ---- queue and random pages ----

void CSongSelectDlg::DrawQueueList(MenuPage& page) {
  // Rebuilt on every draw: OnQueueKey acts only on the rows shown last.
  pageSongs_.clear();
  pageQueueSerials_.clear();
  const auto& entries = queue_.Entries();
  const int rows = static_cast<int>(entries.size());
  // Rounds up. Example: were kSongsPerPage 10, 25 entries would give (25 + 9) / 10 = 3 pages.
  const int pages = (rows + kSongsPerPage - 1) / kSongsPerPage;
  std::u16string_view popup;
  pageNumber_ = WrapPageNumber(pageNumber_, pages, popup);
  if (!popup.empty()) ShowWrapPopup(popup);
  DrawCounter(page, pages, true);

  const int first = (pageNumber_ - 1) * kSongsPerPage;
  for (int k = 0; k < kSongsPerPage && first + k < rows; ++k) {
    const QueueEntry& entry = entries[static_cast<std::size_t>(first + k)];
    const PageRect name = Band(page.Rect[0], k, kSongsPerPage);
    const PageRect singer = Band(page.Rect[1], k, kSongsPerPage);
    DrawShadowText(entry.Song.Name, name, kFormatLeft, kWhite, true);
    DrawShadowText(entry.Song.Singer, singer, kFormatLeft, kBlue, false);
    // One hot area spans from the name's left edge to the singer's right edge, keyed '1' plus the
    // row.
    hotAreas_.push_back({name.Left, name.Top, singer.Right, name.Bottom, static_cast<std::uint8_t>('1' + k)});
    pageSongs_.push_back(entry.Song);
    pageQueueSerials_.push_back(entry.Serial);
  }
  AddPageButtons(page, false);
}

int CSongSelectDlg::OnQueueKey(int key) {
  MenuPage& page = levels_[static_cast<std::size_t>(currentLevel_)];
  // '0' switches between the delete and front pages in place, on the same level.
  if (key == '0') {
    OpenPage(page, page.EndType == records::EndQueueDelete ? records::EndQueueFront : records::EndQueueDelete);
    Redraw();
    return 1;
  }
  const int k = key - '0';
  if (k < 1 || k > static_cast<int>(pageQueueSerials_.size())) return 0;
  // The entry shown as row k, wherever the queue has moved it since.
  const std::uint64_t serial = pageQueueSerials_[static_cast<std::size_t>(k - 1)];
  // 0 means the entry has already left the queue, and the key then counts as unused.
  const int done = page.EndType == records::EndQueueDelete ? QueueRemoveEntry(serial) : QueueMoveEntryToFront(serial);
  if (!done) return 0;
  FlashItem(k);
  Redraw();
  return 1;
}

void CSongSelectDlg::DrawRandomPage(MenuPage& page) {
  // The random page has no hot areas at all.
  hotAreas_.clear();
  mappedHotAreas_ = 0;
  const std::u16string playing = owner_ ? owner_->CurrentSong().Name : std::u16string();
  DrawShadowText(playing, page.Rect[0], kFormatCentre, kYellow, true);
}

// ---- exit and shutdown codes ----

void CSongSelectDlg::DrawCodePad(MenuPage& page) {
  const QPoint offset = CentringOffset(page);
  const int dx = offset.x(), dy = offset.y();
  // Only asterisks are shown, one for each digit typed.
  DrawTextSized(std::u16string(typed_[0].size(), u'*'), Moved(page.Rect[0], dx, dy), kFormatCentre, kRed,
                bigMenu_ ? 68 : 42, false);
  const std::uint8_t confirm = SlotKey(records::KeyConfirm), back = SlotKey(records::KeyBack);
  auto add = [&](const PageRect& r, std::uint8_t key) {
    const PageRect m = Moved(r, dx, dy);
    hotAreas_.push_back({m.Left, m.Top, m.Right, m.Bottom, key});
  };
  for (const PadCell& cell : KeypadCells(page.Rect[2], confirm, back)) add(cell.Rect, cell.Key);
  add(page.Rect[4], confirm);
  add(page.Rect[5], back);
  // The offset is already added, so every area counts as mapped without MapHotRects.
  mappedHotAreas_ = hotAreas_.size();
}

int CSongSelectDlg::CodeKey(int key, std::u16string_view code, bool& matched) {
  // Returns 1 when the key was used and nothing more follows. It returns 0 with `matched` set when
  // the typed digits equal `code`, and 0 unmatched for a key that is neither a digit nor confirm.
  matched = false;
  std::u16string& typed = typed_[0];
  const std::uint16_t confirmKey = keys_.Keys[records::KeyConfirm];
  const bool confirm = confirmKey != 0 && key == confirmKey;
  if (!confirm && !IsDigit(key)) return 0;
  if (!confirm) {
    typed.push_back(static_cast<char16_t>(key));
    // Six digits check the code at once; the confirm key checks a code of any length.
    if (typed.size() < 6) {
      Redraw();
      return 1;
    }
  }
  // Wrong codes have no limit: the digits vanish and the page waits for the next try.
  if (typed != code) {
    typed.clear();
    Redraw();
    return 1;
  }
  matched = true;
  // The typed digits stay; the caller acts on the match.
  return 0;
}

int CSongSelectDlg::OnExitKey(int key) {
  bool matched = false;
  const int used = CodeKey(key, other_.ExitCode, matched);
  if (matched && owner_) owner_->PostQuitRequest();
  return used;
}

int CSongSelectDlg::OnShutdownKey(int key) {
  bool matched = false;
  const int used = CodeKey(key, other_.ShutdownCode, matched);
  if (!matched) return used;
  if (owner_) owner_->ClosePlayback();
  // The pause falls between closing playback and the remaining steps.
  clock_->Wait(kPowerOffDelayMs);
  // Nothing may be lost when the machine goes down: the counts run, a recording is finished.
  FlushPlayCounts();
  recorder_.reset();
  // With both cleared, the record key no longer matches any command.
  other_.RecordingEnabled = 0;
  if (owner_) {
    // PostQuitRequest follows whatever PowerOff returns.
    owner_->PowerOff();  // refused or not, the player quits
    owner_->PostQuitRequest();
  }
  return 0;
}

// ---- skin choice ----

std::vector<SkinEntry> CSongSelectDlg::OfferedSkins() const {
  std::vector<SkinEntry> offered;
  // Mode 2 offers no skins at all.
  if (other_.SkinChangeMode == 2) return offered;
  // Only skin databases: a skin file holds no menus, so the screen would be left without any.
  for (const SkinEntry& skin : skins_) {
    if (skin.Kind == SkinKindDatabase) offered.push_back(skin);
  }
  return offered;
}

void CSongSelectDlg::DrawSkinList(MenuPage& page) {
  const std::vector<SkinEntry> offered = OfferedSkins();
  pageSkins_.clear();
  const int count = static_cast<int>(offered.size());
  const int pages = (count + kSkinsPerPage - 1) / kSkinsPerPage;
  // Clamped rather than wrapped, unlike the queue list; with no skins the page number stays 1.
  pageNumber_ = std::clamp(pageNumber_, 1, std::max(1, pages));
  DrawCounter(page, pages, true);
  const int first = (pageNumber_ - 1) * kSkinsPerPage;
  for (int k = 0; k < kSkinsPerPage && first + k < count; ++k) {
    const SkinEntry& skin = offered[static_cast<std::size_t>(first + k)];
    const PageRect band = Band(page.Rect[0], k, kSkinsPerPage);
    // The skin now in use is drawn in yellow.
    DrawShadowText(skin.DisplayName, band, kFormatLeft, SameFileName(skin.FileName, other_.SkinFile) ? kYellow : kWhite,
                   true);
    hotAreas_.push_back({band.Left, band.Top, band.Right, band.Bottom, static_cast<std::uint8_t>('1' + k)});
    pageSkins_.push_back(skin);
  }
  AddPageButtons(page, false);
}

bool CSongSelectDlg::SkinOpens(std::u16string_view fileName) const {
  std::filesystem::path file = SkinFolderPath() / text::Utf16ToUtf8(fileName);
  if (std::filesystem::path found = system::FindIgnoringCase(file); !found.empty()) file = found;
  SkinDatabase skin;
  if (skin.Connection.OpenAccess(file.u16string(), settings::DatabasePassword()) != 1) return false;
  // A skin counts as opening only when its menu table has at least one root row, with GroupID
  // empty or NULL.
  const bool root = skin.Recordset.Open(u"select * from " + menuTable_ + u" where GroupID='' or GroupID is NULL") == 1 &&
                    !skin.Recordset.IsEOF();
  skin.Close();
  return root;
}

int CSongSelectDlg::OnSkinKey(int key) {
  const int k = key - '0';
  if (k < 1 || k > static_cast<int>(pageSkins_.size())) return 0;
  const std::u16string file = pageSkins_[static_cast<std::size_t>(k - 1)].FileName;
  // Picking the skin already in use does nothing.
  if (SameFileName(file, other_.SkinFile)) return 0;
  // The new skin is checked on its own connection first: a skin that fails keeps the current one,
  // its menus and the setting.
  if (!SkinOpens(file) && !SkinOpens(file)) return 0;
  const std::u16string previous = other_.SkinFile;
  // When loading fails, the previous skin is loaded again, without checking whether that works.
  if (!LoadSkin(file)) {
    LoadSkin(previous);
    return 0;
  }
  other_.SkinFile = file;
  for (std::size_t i = 0; i < skins_.size(); ++i) {
    // When several entries match, the last one is taken.
    if (SameFileName(skins_[i].FileName, file)) currentSkin_ = static_cast<int>(i);
  }
  ClearPageCache();
  // Every open level above the root is rebuilt from the new skin, deepest first: end pages reopen
  // by kind, and menu levels reload from their statement.
  for (int i = currentLevel_; i >= 1; --i) {
    MenuPage& level = levels_[static_cast<std::size_t>(i)];
    if (level.IsEnd) {
      OpenPage(level, level.EndType);
    } else {
      // A copy, so that the statement passed to LoadMenuRecord is not a reference into the level
      // it fills.
      const std::u16string statement = level.Statement;
      LoadMenuRecord(level, statement);
    }
  }
  // Only mode 0 stores the choice through the owner.
  if (other_.SkinChangeMode == 0 && owner_) owner_->StoreSkinFile(file);
  FlashItem(k);
  Redraw();
  return 1;
}

// ---- list filters ----

void CSongSelectDlg::DrawWordCountPad(MenuPage& page) {
  const QPoint offset = CentringOffset(page);
  for (int n = 0; n < 10; ++n) {
    // Rectangles 1 to 9 hold the keys '1' to '9', rectangle 10 the key '0'.
    const PageRect r = Moved(page.Rect[static_cast<std::size_t>(n)], offset.x(), offset.y());
    // Example: n = 0 gives key '1', and n = 9 gives key '0'.
    hotAreas_.push_back({r.Left, r.Top, r.Right, r.Bottom, static_cast<std::uint8_t>(n == 9 ? '0' : '1' + n)});
  }
  mappedHotAreas_ = hotAreas_.size();
}

int CSongSelectDlg::OnWordCountKey(int key) {
  if (!IsDigit(key)) return 0;
  const int digit = key - '0';
  std::u16string filter, condition;
  int kind = kWordCountPageKind;
  // '9' means nine or more words, '1' to '8' exactly that many, and '0' means no filter, with kind
  // 0.
  if (digit == 9) {
    filter = u" AND WordNum>=9";
    condition = u"WordNum>=9";
  } else if (digit >= 1) {
    filter = u" AND WordNum=" + Number(digit);
    condition = u"WordNum=" + Number(digit);
  } else {
    condition = u"1";
    kind = 0;
  }
  // The list is the level below the filter page; max keeps the index at 0 when the filter page is
  // the root.
  MenuPage& list = levels_[static_cast<std::size_t>(std::max(0, currentLevel_ - 1))];
  if (Upper(list.Sql).find(u"WORDNUM") != std::u16string::npos) {
    // A list by word count has its own condition swapped rather than narrowed.
    list.Sql = condition;
    SetExtraFilter(u"", 0, 0);
  } else {
    // The value is the digit, or 0 when there is no filter.
    SetExtraFilter(filter, kind, kind ? digit : 0);
  }
  // The back command keeps the filter just set, because the page it leaves is a filter page.
  SendBack();
  return 1;
}

void CSongSelectDlg::DrawInitialPad(MenuPage& page) {
  const QPoint offset = CentringOffset(page);
  const int dx = offset.x(), dy = offset.y();
  for (const PadCell& cell : LetterPadCells(page.Rect[0])) {
    const PageRect r = Moved(cell.Rect, dx, dy);
    hotAreas_.push_back({r.Left, r.Top, r.Right, r.Bottom, cell.Key});
  }
  DrawShadowText(typed_[3], Moved(page.Rect[1], dx, dy), kFormatCentre, kBlue, true);
  DrawShadowText(typed_[2], Moved(page.Rect[2], dx, dy), kFormatCentre, kRed, true);
  const PageRect confirm = Moved(page.Rect[4], dx, dy);
  const PageRect back = Moved(page.Rect[5], dx, dy);
  hotAreas_.push_back({confirm.Left, confirm.Top, confirm.Right, confirm.Bottom, SlotKey(records::KeyConfirm)});
  hotAreas_.push_back({back.Left, back.Top, back.Right, back.Bottom, SlotKey(records::KeyBack)});
  mappedHotAreas_ = hotAreas_.size();
}

int CSongSelectDlg::OnInitialKey(int key) {
  // typed_[2] holds the letters and typed_[3] the code, with the same steps as SpellKey, but shown
  // with the page's centring offset.
  std::u16string& letters = typed_[2];
  std::u16string& code = typed_[3];
  const std::uint16_t confirmKey = keys_.Keys[records::KeyConfirm];
  const MenuPage& page = levels_[static_cast<std::size_t>(currentLevel_)];
  const QPoint offset = CentringOffset(page);
  bool used = false;
  bool chosen = false;

  if (confirmKey != 0 && key == confirmKey) {
    used = true;
    if (!code.empty()) {
      if (const char16_t letter = LetterOfCode(CodeNumber(code))) letters.push_back(letter);
      code.clear();
    } else if (!letters.empty()) {
      chosen = true;
    }
  }
  if (keys_.KeyMapKind == 1 && IsLetterKey(key)) {
    letters.push_back(static_cast<char16_t>(key));
    code.clear();
    used = true;
  }
  if (IsDigit(key)) {
    code.push_back(static_cast<char16_t>(key));
    used = true;
    if (code.size() >= 2) {
      Redraw();
      const std::size_t first = pageItems_.size();
      DrawShadowText(code, Moved(page.Rect[1], offset.x(), offset.y()), kFormatCentre, kCyan, true);
      PresentCanvas(first);
      clock_->Wait(kInitialCodeMs);
      if (const char16_t letter = LetterOfCode(CodeNumber(code))) letters.push_back(letter);
      code.clear();
    }
  }
  if (IsLetterPadKey(key)) {
    code.clear();
    letters.push_back(static_cast<char16_t>(key - 128));
    used = true;
  }
  // Unlike spelling, any letter chooses at once, and only the first one is used.
  if (!letters.empty()) chosen = true;
  if (!used && !chosen) return 0;
  if (!chosen) {
    Redraw();
    return 1;
  }

  // The first letter chosen is shown a moment, then filters the list below.
  Redraw();
  const std::size_t first = pageItems_.size();
  DrawShadowText(letters, Moved(page.Rect[2], offset.x(), offset.y()), kFormatCentre, kRed, true);
  PresentCanvas(first);
  clock_->Wait(kInitialShownMs);

  const char16_t initial = letters.front();
  std::u16string filter;
  const std::u16string condition = u"CSO:" + std::u16string(1, initial);
  int kind = 0, value = 0;
  // '?' stands for every initial, so no filter is set and kind stays 0.
  if (initial != u'?') {
    // Jet compares without case; the initials are upper-case letters.
    filter = u" AND substr(PY,1,1)='" + std::u16string(1, initial) + u"' COLLATE NOCASE";
    kind = kInitialPageKind;
    value = initial;
  }
  MenuPage& list = levels_[static_cast<std::size_t>(std::max(0, currentLevel_ - 1))];
  // A list already chosen by a "CSO:" condition gets that condition swapped for this initial; any
  // other list is narrowed by a filter on the first letter of PY.
  if (list.Sql.find(u"CSO:") != std::u16string::npos) {
    list.Sql = condition;
    SetExtraFilter(u"", 0, 0);
  } else {
    SetExtraFilter(filter, kind, value);
  }
  // Cleared before SendBack: with letters left, the back command on this page would delete one of
  // them instead of leaving the page.
  letters.clear();
  code.clear();
  SendBack();
  return 1;
}

}  // namespace zr::player
