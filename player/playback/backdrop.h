// The backdrop shown while no video plays: an 800x600 canvas with a picture chosen at random
// from the venue's "Back/" folder, painted over the main window. In hardware-decoder mode the
// pictures go to the decoder card's on-screen display instead.
#pragma once

#include <QFont>
#include <QImage>
#include <QSize>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "player/app/play_state.h"
#include "player/playback/picture.h"

class QPainter;

/// Where backdrops go in hardware-decoder mode: the decoder card's on-screen display.
class IBackdropOsd {
 public:
  virtual ~IBackdropOsd() = default;
  virtual void SendPictureToOsd(const CPicture& picture) = 0;
  virtual void ShowOsd() = 0;
  virtual void HideOsd() = 0;
};

class CBackdrop {
 public:
  static constexpr int kCanvasWidth = 800;
  static constexpr int kCanvasHeight = 600;
  static constexpr std::size_t kMaxNames = 30;

  /// How the main window paints its client area.
  enum class Paint { Nothing, Default, Canvas, Black };

  /// Makes the black 800x600 canvas with its font ("宋体", 36 pixels, heavy).
  bool CreateCanvas();
  bool HasCanvas() const { return !canvas_.isNull(); }
  /// Lists the files of ProgramFolder's "Back/" folder, by name, at most 30; with `useCache`
  /// (and at least one name) each picture is decoded once and kept.
  void LoadBackgrounds(const std::filesystem::path& programFolder, bool useCache);
  /// Shows a picture picked at random from the names (black when none loads).
  void ShowRandomBackground(std::mt19937& random, bool hardwareMode, IBackdropOsd* osd);
  /// Shows or hides the backdrop; true when the window must be repainted.
  bool SetVisible(bool on, bool hardwareMode, IBackdropOsd* osd);
  bool Visible() const { return shown_; }

  /// What the window's painting shows in this state.
  Paint ChoosePaint(bool minimised, PlayState state, bool hardwareMode) const;
  /// Paints the canvas onto a client area of `client` (1:1 at 800x600, else stretched), or black.
  void PaintClient(QPainter& painter, QSize client, Paint paint) const;
  /// Releases the cache and the canvas.
  void Clear();

  const QImage& Canvas() const { return canvas_; }
  const std::vector<std::filesystem::path>& Names() const { return names_; }
  bool Cached() const { return !cache_.empty(); }

 private:
  void Show(const CPicture& picture, bool hardwareMode, IBackdropOsd* osd);
  void FillBlack();

  QImage canvas_;
  QFont font_;
  bool shown_ = true;
  std::vector<std::filesystem::path> names_;
  std::vector<CPicture> cache_;
};
