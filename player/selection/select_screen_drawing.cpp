// CSongSelectDlg's drawing: the levels and their content, the status strip, the corner and
// strip buttons, the mouse mode with its hot areas and highlight, and the idle photo show.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/system/program_folder.h"
#include "player/selection/canvas_renderer.h"
#include "player/selection/song_select_dlg.h"

namespace zr::player {
namespace {

// Half-open test: the left and top edges are inside, the right and bottom edges are not, so two
// areas that share an edge never both claim a point.
bool Contains(const HotArea& a, QPoint p) {
  return p.x() >= a.Left && p.x() < a.Right && p.y() >= a.Top && p.y() < a.Bottom;
}

// The pages drawn centred, whose hot areas move with their picture.
bool IsCentredKind(int kind) {
  // ShowHighlight shifts the frames of corner buttons on these end pages.
  return kind == records::EndShutdownCode || kind == records::EndExitCode || kind == 20 || kind == 21;
}

}  // namespace

// ---- primitives ----

void CSongSelectDlg::AddPicture(const CPicture& picture, const PageRect& rect, std::vector<CanvasItem>& items) {
  AddPicture(picture.Image(), rect, items);
}

void CSongSelectDlg::AddPicture(const QImage& picture, const PageRect& rect, std::vector<CanvasItem>& items) {
  // A null image adds nothing, so a page without a picture shows the black fill Redraw laid down.
  if (picture.isNull()) return;
  CanvasItem item;
  item.kind = CanvasItem::Picture;
  item.rect = rect;
  item.picture = picture;
  items.push_back(std::move(item));
}

void CSongSelectDlg::DrawShadowText(std::u16string_view text, const PageRect& rect, unsigned format,
                                    ColorRef colour, bool listFont) {
  // Appends to whatever target_ points at, so callers set target_ first; the font height comes
  // from the list or small font setting.
  CanvasItem item;
  item.kind = CanvasItem::Text;
  item.rect = rect;
  item.text = std::u16string(text);
  item.colour = colour;
  item.fontHeight = listFont ? listFontHeight_ : smallFontHeight_;
  item.format = format;
  target_->push_back(std::move(item));
}

void CSongSelectDlg::DrawTextSized(std::u16string_view text, const PageRect& rect, unsigned format,
                                   ColorRef colour, int pixelHeight, bool onePerLine) {
  std::u16string shown;
  // E.g. "AB中" gives "A\nB\n中".
  if (onePerLine) {
    // Characters below 128 each end their line; the others break by the word breaks.
    for (char16_t c : text) {
      shown.push_back(c);
      if (c < 128) shown.push_back(u'\n');
    }
  } else {
    shown = std::u16string(text);
  }
  CanvasItem item;
  item.kind = CanvasItem::Text;
  item.rect = rect;
  item.text = std::move(shown);
  item.colour = colour;
  item.fontHeight = pixelHeight;
  item.format = format;
  target_->push_back(std::move(item));
}

void CSongSelectDlg::Paint(const std::vector<CanvasItem>& items, std::size_t first) {
  // Paints only the items from `first` on, leaving what is already on the canvas; an index at or
  // past the end paints nothing.
  if (first >= items.size()) return;
  PaintCanvasItems(canvas_, std::span<const CanvasItem>(items).subspan(first));
}

void CSongSelectDlg::Invalidate() {
  if (screenWindow_) screenWindow_->InvalidateCanvas();
}

// ---- the whole canvas ----

void CSongSelectDlg::Redraw() {
  // Nothing is drawn until the lists are prepared.
  if (!listsPrepared_) return;
  // On the big menu the idle photo show replaces the whole menu, and any mouse highlight is
  // removed first.
  if (bigMenu_ && idleShow_) {
    RemoveHighlight();
    DrawPhoto();
    return;
  }
  MenuPage& current = levels_[static_cast<std::size_t>(currentLevel_)];
  // The key path is copied before drawing, because LoadMenuItems and key handling use keyPath_,
  // not the level.
  keyPath_ = current.KeyPath;
  // Hot areas are rebuilt on each redraw. Zeroing mappedHotAreas_ lets MapHotRects offset every
  // area added in this pass.
  hotAreas_.clear();
  mappedHotAreas_ = 0;
  pageItems_.clear();
  target_ = &pageItems_;
  canvas_.fill(Qt::black);

  int x = 0, y = 0, width = canvasWidth_;
  // A full-canvas current level hides the levels beneath it, so drawing starts there; otherwise
  // every level from the root is stacked. x, y and width end as the topmost picture's placement,
  // which the menu items and corner buttons use. E.g. a 400x300 picture on an 800x600 canvas gives
  // x 200, y 150 and width 400.
  for (int i = current.IsFull ? currentLevel_ : 0; i <= currentLevel_; ++i) {
    const MenuPage& page = levels_[static_cast<std::size_t>(i)];
    // An unloaded picture resets the placement to the whole canvas; AddPicture then adds nothing.
    if (page.IsFull || !page.Picture.IsLoaded()) {
      x = 0, y = 0, width = canvasWidth_;
      AddPicture(page.Picture, {0, 0, canvasWidth_, canvasHeight_}, pageItems_);
    } else {
      width = page.Picture.GetSizePixels().width();
      x = (canvasWidth_ - width) / 2;
      y = (canvasHeight_ - page.Picture.GetSizePixels().height()) / 2;
      AddPicture(page.Picture, {x, y, x + width, y + page.Picture.GetSizePixels().height()}, pageItems_);
    }
  }
  // An end page takes clicks on its own areas only: the menu it was opened from keeps its key
  // path, and its rows lie under the page's letters and rows.
  if (!current.IsEnd) LoadMenuItems(keyPath_, x, y);
  PlaceCornerButtons(x, y, width);
  if (current.IsEnd) {
    // The end page's content is chosen by its kind: song list, singer list, or an input page for
    // any other kind.
    if (current.EndType == records::EndSongList) QuerySongs(current);
    else if (current.EndType == records::EndSingerList) QuerySingers(current);
    else DrawInputPage(current);
  }
  Paint(pageItems_, 0);

  // While the cursor is over the strip, the control strip is drawn in place of the request prompt.
  if (hover_) {
    stripItems_.clear();
    AddPicture(statusControlPage_.Picture, {0, listAreaHeight_, canvasWidth_, canvasHeight_}, stripItems_);
    Paint(stripItems_, 0);
  } else {
    DrawRequestPrompt();
  }
  RefreshHighlight();
  Invalidate();
}

void CSongSelectDlg::DrawRequestPrompt() {
  if (hover_ || !listsPrepared_) return;
  // Without an owner, no song name is shown as playing.
  const std::u16string playing = owner_ ? owner_->CurrentSong().Name : std::u16string();
  std::u16string next;
  if (!queue_.Empty()) {
    next = queue_.Entries().front().Song.Name;
  } else {
    const MenuPage& current = levels_[static_cast<std::size_t>(currentLevel_)];
    next = current.EndType == kRandomPageKind && current.IsEnd ? u"随机点播" : u"请点播";
  }

  const PageRect& r1 = statusPage_.Rect[0];
  const PageRect& r2 = statusPage_.Rect[1];
  const int width = r1.Right - r1.Left;
  const double position = owner_ ? owner_->PlayPosition() : 0;
  const double duration = owner_ ? owner_->PlayDuration() : 0;
  int progress = 0;
  // The filled width follows play position. E.g. width 300 at 30 s of 120 s gives 75 pixels. It is
  // clamped to 0..width, and there is no bar when the duration is 0 or less.
  if (duration > 0) progress = std::clamp(static_cast<int>(position / duration * width), 0, std::max(0, width));

  stripItems_.clear();
  // target_ is saved so the texts below go to the strip list, then restored for the caller.
  std::vector<CanvasItem>* previous = target_;
  target_ = &stripItems_;
  // Strip rectangles are stored relative to the strip and moved down by the list area height.
  const int top = listAreaHeight_;
  AddPicture(statusPage_.Picture, {0, top, canvasWidth_, canvasHeight_}, stripItems_);
  if (other_.ShowProgressBar && progress > 0) {
    CanvasItem bar;
    bar.kind = CanvasItem::Fill;
    bar.rect = {r1.Left, r1.Top + top, r1.Left + progress, r1.Bottom + top};
    bar.colour = kMagenta;
    stripItems_.push_back(bar);
  }
  DrawShadowText(playing, {r1.Left, r1.Top + top, r1.Right, r1.Bottom + top}, kFormatLeft, kYellow, false);
  DrawShadowText(next, {r2.Left, r2.Top + top, r2.Right, r2.Bottom + top}, kFormatLeft, kYellow, false);
  target_ = previous;
  Paint(stripItems_, 0);
  Invalidate();
}

// ---- hot areas ----

std::uint8_t CSongSelectDlg::SlotKey(std::size_t slot) const {
  // Only the low byte of the configured key is sent; at() throws for a slot outside keys_.Keys.
  return static_cast<std::uint8_t>(keys_.Keys.at(slot) & 0xFF);
}

void CSongSelectDlg::BuildStatusBarKeys() {
  // Strip buttons 0..8 send these keys in this order. Any further button sends 1, which opens the
  // right-click menu when that option is set, or else the main-menu key.
  static constexpr std::array<std::size_t, 9> kSlots = {
      records::KeyStop, records::KeyVocal, records::KeyReplay, records::KeyPrioritize, records::KeyDeleteSong,
      records::KeyPause, records::KeyMute, records::KeyVolumeDown, records::KeyVolumeUp};
  for (std::size_t i = 0; i < statusBarKeys_.size(); ++i) {
    const PageRect& r = statusControlPage_.Rect[i];
    const std::uint8_t key = i < kSlots.size() ? SlotKey(kSlots[i])
                             : other_.RightClickMenu ? std::uint8_t{1}
                                                     : SlotKey(records::KeyMainMenu);
    statusBarKeys_[i] = {r.Left, r.Top + listAreaHeight_, r.Right, r.Bottom + listAreaHeight_, key};
  }
}

void CSongSelectDlg::PlaceCornerButtons(int x, int y, int width) {
  const std::array<std::size_t, 2> cornerSlots = {records::KeyMainMenu, records::KeyBack};
  for (std::size_t i = 0; i < 2; ++i) {
    const records::MenuRect& r = rootButtons_[i];
    // Corner buttons are measured from the right edge of the topmost picture: X is the distance
    // back from that edge.
    const int left = x + width - r.X;
    const int top = y + r.Y;
    cornerButtons_[i] = {left, top, left + r.Width, top + r.Height, SlotKey(cornerSlots[i])};
  }
}

// Offsets only the hot areas added since the last call, by the centring of `picture`, so no area
// is moved twice. A null picture leaves them in place but still marks them as mapped.
void CSongSelectDlg::MapHotRects(const QImage* picture) {
  int dx = 0, dy = 0;
  if (picture && !picture->isNull()) {
    dx = (canvasWidth_ - picture->width()) / 2;
    dy = (canvasHeight_ - picture->height()) / 2;
  }
  for (std::size_t i = mappedHotAreas_; i < hotAreas_.size(); ++i) {
    HotArea& a = hotAreas_[i];
    a.Left += dx, a.Right += dx, a.Top += dy, a.Bottom += dy;
  }
  mappedHotAreas_ = hotAreas_.size();
}

HotArea CSongSelectDlg::ToScreen(const HotArea& area) const {
  // Canvas-to-window scale; a window with no size yet maps 1:1.
  const double sx = windowWidth_ > 0 ? static_cast<double>(windowWidth_) / canvasWidth_ : 1.0;
  const double sy = windowHeight_ > 0 ? static_cast<double>(windowHeight_) / canvasHeight_ : 1.0;
  // Flooring each edge keeps the mapped areas adjacent when the scale is fractional.
  auto mapX = [&](int v) { return windowLeft_ + static_cast<int>(std::floor(v * sx)); };
  auto mapY = [&](int v) { return windowTop_ + static_cast<int>(std::floor(v * sy)); };
  return {mapX(area.Left), mapY(area.Top), mapX(area.Right), mapY(area.Bottom), area.Key};
}

// ---- mouse ----

void CSongSelectDlg::RemoveHighlight() {
  if (!highlight_) return;
  highlight_.reset();
  lastHighlightKey_ = 0;
  if (screenWindow_) screenWindow_->SetHighlight(std::nullopt);
}

std::optional<CSongSelectDlg::Hit> CSongSelectDlg::FindHit(QPoint cursor) const {
  std::optional<Hit> hit;
  // The back button, then the main-menu button: the last one containing the cursor counts.
  for (std::size_t i : {std::size_t{1}, std::size_t{0}}) {
    const HotArea screen = ToScreen(cornerButtons_[i]);
    if (Contains(screen, cursor)) hit = Hit{screen, true};
  }
  // A page hot area is returned at the first match and beats the corner buttons.
  for (const HotArea& area : hotAreas_) {
    const HotArea screen = ToScreen(area);
    if (Contains(screen, cursor)) return Hit{screen, false};
  }
  // Strip buttons count only in mouse mode and only when no corner button matched.
  if (!hit && mouseActive_) {
    for (const HotArea& area : statusBarKeys_) {
      const HotArea screen = ToScreen(area);
      if (Contains(screen, cursor)) return Hit{screen, false};
    }
  }
  return hit;
}

void CSongSelectDlg::ShowHighlight(const Hit& hit) {
  const HotArea& a = hit.area;
  // The frame is kept in window coordinates, where the widget draws it.
  PageRect frame{a.Left - windowLeft_, a.Top - windowTop_, a.Right - windowLeft_, a.Bottom - windowTop_};
  const MenuPage& current = levels_[static_cast<std::size_t>(currentLevel_)];
  if (hit.corner && current.IsEnd && IsCentredKind(current.EndType)) {
    // The frame of a corner button on a centred page sits left and down of the button.
    const int shift = bigMenu_ ? 10 : 6;
    frame = {frame.Left - shift, frame.Top + shift, frame.Right - shift, frame.Bottom + shift};
  }
  // An unchanged frame and key send nothing, so moving within one area does not repaint.
  if (highlight_ == frame && lastHighlightKey_ == a.Key) return;
  highlight_ = frame;
  lastHighlightKey_ = a.Key;
  if (screenWindow_) screenWindow_->SetHighlight(highlight_);
}

void CSongSelectDlg::RefreshHighlight() {
  // Outside mouse mode, or before any cursor position is known, the highlight is removed.
  const std::optional<Hit> hit = mouseActive_ && hitCursor_ ? FindHit(*hitCursor_) : std::nullopt;
  if (hit) {
    ShowHighlight(*hit);
  } else {
    RemoveHighlight();
  }
}

int CSongSelectDlg::HitTest(QPoint cursor) {
  hitCursor_ = cursor;
  const std::optional<Hit> hit = FindHit(cursor);
  if (!hit) {
    RemoveHighlight();
    const double sx = windowWidth_ > 0 ? static_cast<double>(windowWidth_) / canvasWidth_ : 1.0;
    const double sy = windowHeight_ > 0 ? static_cast<double>(windowHeight_) / canvasHeight_ : 1.0;
    const int cx = cursor.x() - windowLeft_;
    const int cy = cursor.y() - windowTop_;
    // With no hit, a cursor anywhere across the strip's height (scaled to the window, edges
    // included) switches on hover.
    const bool overStrip = cx >= 0 && cx <= canvasWidth_ * sx && cy >= listAreaHeight_ * sy && cy <= canvasHeight_ * sy;
    SetHover(overStrip ? 1 : 0);
    return 0;
  }
  ShowHighlight(*hit);
  return hit->area.Key;
}

CursorShape CSongSelectDlg::OnSetCursor(QPoint cursor) const {
  if (!mouseActive_) return CursorShape::None;
  auto over = [&](const auto& areas) {
    return std::any_of(areas.begin(), areas.end(), [&](const HotArea& a) { return Contains(ToScreen(a), cursor); });
  };
  return over(hotAreas_) || over(cornerButtons_) || over(statusBarKeys_) ? CursorShape::Hand : CursorShape::Default;
}

void CSongSelectDlg::OnMouseMove(QPoint cursor) {
  SetMouseActive(1, cursor);
  if (listsPrepared_) HitTest(cursor);
}

void CSongSelectDlg::OnLButtonUp() {
  // A click acts on the highlighted area's key, so a click with nothing highlighted does nothing.
  const std::uint8_t key = highlight_ ? lastHighlightKey_ : 0;
  // Key 1 is no key: its hot area opens the right-click menu.
  if (key == 1) {
    ShowPopupMenu();
  } else if (key != 0) {
    OnKey(key);
  }
}

void CSongSelectDlg::SetMouseActive(int on) {
  SetMouseActive(on, screenWindow_ ? screenWindow_->CursorPos() : lastCursor_.value_or(QPoint()));
}

void CSongSelectDlg::SetMouseActive(int on, QPoint cursor) {
  if (on) {
    // Moves of up to 2 pixels are the jitter of a resting mouse.
    if (lastCursor_ && std::abs(cursor.x() - lastCursor_->x()) <= 2 && std::abs(cursor.y() - lastCursor_->y()) <= 2) {
      return;
    }
    // Only a move beyond the jitter updates the last position and shows a hidden screen.
    lastCursor_ = cursor;
    if (listsPrepared_ && !visible_) ShowScreen(true);
  }
  // Only a change of mode stops the photo show and redraws.
  if ((on != 0) != mouseActive_) {
    if (on) {
      StopTimer(kTimerPhotoStart);
      StopTimer(kTimerPhotoNext);
      idleShow_ = false;
    }
    mouseActive_ = on != 0;
    Redraw();
  }
  if (on) {
    if (owner_) owner_->SetVideoCursorVisible(1);
    // Each real move restarts the 6000 ms kTimerHide.
    StartTimer(kTimerHide, 6000);
  } else {
    if (owner_) owner_->SetVideoCursorVisible(0);
    if (screenWindow_) screenWindow_->SetCursorShape(CursorShape::None);
  }
}

void CSongSelectDlg::SetHover(int on) {
  // Redraws only on a change, since each move over empty canvas calls this.
  if (on == hover_) return;
  hover_ = on;
  Redraw();
}

void CSongSelectDlg::FlashHotArea(std::size_t index) {
  // An index out of range, or no window, flashes nothing.
  if (index >= hotAreas_.size() || !screenWindow_) return;
  const HotArea a = ToScreen(hotAreas_[index]);
  screenWindow_->FlashFrame({a.Left - windowLeft_, a.Top - windowTop_, a.Right - windowLeft_, a.Bottom - windowTop_});
}

// ---- photo show ----

void CSongSelectDlg::LoadPhotos() {
  photos_.clear();
  photoPictures_.clear();
  const std::filesystem::path plain = std::filesystem::path(system::ProgramFolder()) / "Photo";
  // The folder name is matched ignoring case. A missing folder or a non-directory leaves both
  // lists empty.
  const std::filesystem::path folder = system::FindIgnoringCase(plain);
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    if (!entry.is_directory(ec)) files.push_back(entry.path());
  }
  // In name order, so the 80 kept do not depend on the file system's listing order.
  std::sort(files.begin(), files.end());
  // Only the first kMaxPhotos names are kept.
  if (files.size() > kMaxPhotos) files.resize(kMaxPhotos);
  photos_ = std::move(files);
  // With the menu buffer on, one empty slot is reserved per photo. DrawPhoto fills them as it
  // loads, and it takes equal counts to mean caching is on.
  if (other_.UseMenuBuffer && !photos_.empty()) photoPictures_.assign(photos_.size(), QImage());
}

void CSongSelectDlg::SetIdleShow(int on) { idleShow_ = on != 0; }

void CSongSelectDlg::DrawPhoto() {
  const std::size_t count = photos_.size();
  if (count == 0) return;
  const bool cached = photoPictures_.size() == count;
  // Tries up to count+3 random picks and skips files that fail to load. If every pick fails,
  // nothing is painted and kTimerPhotoNext is not started, so the show stops.
  for (std::size_t attempt = 0; attempt < count + 3; ++attempt) {
    const std::size_t index = std::uniform_int_distribution<std::size_t>(0, count - 1)(random_);
    QImage photo;
    if (cached && !photoPictures_[index].isNull()) {
      photo = photoPictures_[index];
    } else if (photo.load(QString::fromStdString(photos_[index].string()))) {
      if (cached) photoPictures_[index] = photo;
    } else {
      continue;
    }
    pageItems_.clear();
    // The photo covers only the list area, above the status strip.
    AddPicture(photo, {0, 0, canvasWidth_, listAreaHeight_}, pageItems_);
    Paint(pageItems_, 0);
    Invalidate();
    StartTimer(kTimerPhotoNext, 10000);
    return;
  }
}

}  // namespace zr::player
