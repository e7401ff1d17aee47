// Draws the song book's pages: the layout's draw operations on a QPainter, in the fonts of the
// book ("宋体" 18 pt for the title, 12 pt for the body, as cell heights) and with its logo.
#pragma once

#include <QFont>
#include <QImage>

#include <vector>

#include "admin/printing/song_book_layout.h"

class QPaintDevice;
class QPainter;

namespace zr::admin {

/// "宋体" at the pixel size whose ascent + descent on `device` is `points` at `dpiY`.
QFont CellHeightFont(double points, int dpiY, QPaintDevice* device);

/// The logo of the song book's footer.
QImage SongBookLogo();

class CSongBookPainter {
 public:
  static constexpr double kTitlePoints = 18;
  static constexpr double kBodyPoints = 12;

  /// Fonts for `painter`'s device at `dpiY`.
  CSongBookPainter(QPainter& painter, int dpiY);

  /// Draws one page's operations.
  void Draw(const std::vector<DrawOp>& ops);

  const QImage& Logo() const { return logo_; }

 private:
  QPainter& painter_;
  QFont title_;
  QFont body_;
  QImage logo_;
};

}  // namespace zr::admin
