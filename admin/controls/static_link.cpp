/*
 * Makes a label act as a link: entering paints it in the hover colour and starts a 100 ms timer
 * that polls the cursor until it leaves, a left press opens the link and marks it visited, and
 * each paint applies the current colour. CPictureCtrl reuses the label to draw one image, scaled
 * into its cut rectangle.
 */
#include "admin/controls/static_link.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>

namespace zr::admin {

CStaticLink::CStaticLink(const QString& link, QWidget* parent) : QLabel(parent), link_(link) {
  setCursor(Qt::PointingHandCursor);
  hover_timer_.setInterval(kHoverTimerMs);
  connect(&hover_timer_, &QTimer::timeout, this, &CStaticLink::HoverTick);
}

bool CStaticLink::OpenUrl(const QString& url) { return QDesktopServices::openUrl(QUrl::fromUserInput(url)); }

QPoint CStaticLink::CursorPosition() const { return mapFromGlobal(QCursor::pos()); }

void CStaticLink::SetColor(QColor color) {
  color_ = color;
  update();
}

void CStaticLink::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  if (hovering_) return;
  hovering_ = true;
  SetColor(QColor::fromRgb(kHoverColor));
  hover_timer_.start();
}

void CStaticLink::HoverTick() {
  // The timer polls the cursor; the hover ends only when a tick finds the cursor outside.
  if (rect().contains(CursorPosition())) return;
  hovering_ = false;
  hover_timer_.stop();
  // The normal colour, also after a visit: the visited colour shows only until the mouse goes.
  SetColor(QColor::fromRgb(kNormalColor));
  if (parentWidget()) parentWidget()->update(geometry().adjusted(0, 0, 0, 10));
}

void CStaticLink::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QLabel::mousePressEvent(event);
  // With no link set, the label's own text is opened.
  const QString target = link_.isEmpty() ? text() : link_;
  if (target.isEmpty()) return;
  if (!OpenUrl(target)) {
    QApplication::beep();
    return;
  }
  visited_ = true;
  SetColor(QColor::fromRgb(kVisitedColor));
}

void CStaticLink::paintEvent(QPaintEvent* event) {
  QPalette colors = palette();
  colors.setColor(QPalette::WindowText, color_);
  // The colour goes through the palette's WindowText, so QLabel's own drawing uses it.
  setPalette(colors);
  QLabel::paintEvent(event);
}

CPictureCtrl::CPictureCtrl(QWidget* parent) : CStaticLink({}, parent) {
  setCursor(Qt::ArrowCursor);
  setAutoFillBackground(false);
}

bool CPictureCtrl::LoadFromFile(const std::filesystem::path& path) {
  // Releasing first means a failed open or decode leaves no picture.
  Release();
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  return LoadFromMemory({reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size())});
}

bool CPictureCtrl::LoadFromMemory(std::span<const std::uint8_t> bytes) {
  Release();
  QImage loaded;
  if (!loaded.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) return false;
  picture_ = std::move(loaded);
  update();
  return true;
}

void CPictureCtrl::Release() {
  picture_ = QImage();
  update();
}

QRect CPictureCtrl::PictureRect() const {
  if (picture_.isNull()) return {};
  // The size is cut to the control and drawImage scales into it: a 300 by 200 picture in a 250 by
  // 250 control is drawn at 250 by 200.
  return rect().intersected(QRect(QPoint(0, 0), picture_.size()));
}

void CPictureCtrl::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRect target = PictureRect();
  // The background outside the picture.
  QRegion outside(rect());
  outside -= QRegion(target);
  for (const QRect& r : outside) painter.fillRect(r, palette().window());
  if (!picture_.isNull()) painter.drawImage(target, picture_);
}

}  // namespace zr::admin
