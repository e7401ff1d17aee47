/*
 * Manages the backdrop shown while no video plays. CreateCanvas makes the 800x600 canvas, and
 * LoadBackgrounds lists the picture files. ShowRandomBackground draws one of them onto the canvas
 * or, in hardware mode, sends it to the OSD. SetVisible records whether the backdrop shows. The
 * window's painting asks ChoosePaint what to draw and PaintClient to draw it, and Clear drops the
 * cache and the canvas.
 */
#include "player/playback/backdrop.h"

#include <QPainter>
#include <algorithm>
#include <system_error>

#include "platform/system/program_folder.h"

bool CBackdrop::CreateCanvas() {
  canvas_ = QImage(kCanvasWidth, kCanvasHeight, QImage::Format_RGB32);
  if (canvas_.isNull()) return false;
  font_ = QFont(QStringLiteral("宋体"));
  font_.setPixelSize(36);
  font_.setWeight(QFont::Black);
  FillBlack();
  return true;
}

void CBackdrop::FillBlack() {
  if (!canvas_.isNull()) canvas_.fill(Qt::black);
}

void CBackdrop::LoadBackgrounds(const std::filesystem::path& programFolder, bool useCache) {
  names_.clear();
  cache_.clear();
  // An empty result skips the listing, so the name list stays empty.
  const std::filesystem::path folder = zr::system::FindIgnoringCase(programFolder / "Back");
  std::error_code error;
  if (!folder.empty()) {
    // A listing error ends the loop but keeps the names gathered so far. An entry whose type
    // cannot be read is taken as a file.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      std::error_code typeError;
      if (it->is_directory(typeError)) continue;
      names_.push_back(it->path());
    }
  }
  // The directory's own order differs between file systems: take the names in order.
  std::sort(names_.begin(), names_.end(),
            [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
  // The cut comes after sorting, so the first 30 names by filename are kept.
  if (names_.size() > kMaxNames) names_.resize(kMaxNames);
  // One empty slot per name; each picture is decoded into its slot the first time it is picked.
  if (useCache && !names_.empty()) cache_.resize(names_.size());
}

void CBackdrop::Show(const CPicture& picture, bool hardwareMode, IBackdropOsd* osd) {
  if (hardwareMode) {
    if (osd) osd->SendPictureToOsd(picture);
    return;
  }
  if (canvas_.isNull()) return;
  QPainter painter(&canvas_);
  picture.RenderRect(painter, 0, 0, kCanvasWidth, kCanvasHeight);
}

void CBackdrop::ShowRandomBackground(std::mt19937& random, bool hardwareMode, IBackdropOsd* osd) {
  if (names_.empty()) {
    FillBlack();
    return;
  }
  std::uniform_int_distribution<std::size_t> pick(0, names_.size() - 1);
  // Picks may repeat, so 3n + 1 tries are allowed before falling back to black; with 2 names that
  // is 7 tries. A file that failed to load is retried if it is picked again.
  const std::size_t tries = 3 * names_.size() + 1;
  for (std::size_t attempt = 0; attempt < tries; ++attempt) {
    const std::size_t index = pick(random);
    if (!cache_.empty() && cache_[index].IsLoaded()) {
      Show(cache_[index], hardwareMode, osd);
      return;
    }
    CPicture temporary;
    CPicture& target = cache_.empty() ? temporary : cache_[index];
    if (target.LoadFile(names_[index])) {
      Show(target, hardwareMode, osd);
      return;
    }
  }
  FillBlack();
}

bool CBackdrop::SetVisible(bool on, bool hardwareMode, IBackdropOsd* osd) {
  if (hardwareMode) {
    // In hardware mode the OSD is switched on every call and no repaint is requested, because the
    // window does not draw the backdrop itself.
    if (osd) on ? osd->ShowOsd() : osd->HideOsd();
    shown_ = on;
    return false;
  }
  if (on == shown_) return false;
  shown_ = on;
  return true;
}

CBackdrop::Paint CBackdrop::ChoosePaint(bool minimised, PlayState state, bool hardwareMode) const {
  if (minimised) return Paint::Nothing;
  if (hardwareMode || canvas_.isNull()) return Paint::Default;
  // Shown whenever no video shows, also under a song that has no video of its own.
  if (shown_) return Paint::Canvas;
  return state == StateIdle ? Paint::Black : Paint::Default;
}

void CBackdrop::PaintClient(QPainter& painter, QSize client, Paint paint) const {
  if (paint == Paint::Black) {
    painter.fillRect(QRect(QPoint(0, 0), client), Qt::black);
  } else if (paint == Paint::Canvas && !canvas_.isNull()) {
    // Same size is drawn 1:1 without scaling.
    if (client == canvas_.size()) {
      painter.drawImage(QPoint(0, 0), canvas_);
    } else {
      painter.drawImage(QRect(QPoint(0, 0), client), canvas_);
    }
  }
}

void CBackdrop::Clear() {
  cache_.clear();
  canvas_ = QImage();
}
