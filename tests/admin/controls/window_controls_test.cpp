/*
 * Drives the administration window controls through real Qt events and checks what they produce.
 * Anchored children are placed from their starting geometry and the parent's new size. The drag
 * list reorders, renumbers and rechecks its rows, and the image button picks its colours and opens
 * its link. The static link recolours on hover and on a visit, and the picture control fits a
 * loaded image. Most tests show the widget and send it mouse, focus or enter events so that its
 * own handlers run, then read back geometry, pixels, text or state.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "admin/controls/anchor_layout.h"
#include "admin/controls/drag_list_ctrl.h"
#include "admin/controls/image_button.h"
#include "admin/controls/static_link.h"

namespace zr::admin {
namespace {

TEST(AnchorLayout, PlacesByFlags) {
  const QSize start(400, 300);
  const QRect control(100, 50, 80, 20);  // right edge 180 (220 from the parent's), bottom 70
  struct Case {
    std::uint32_t flags;
    QSize client;
    QRect expected;
    bool visible;
  };
  // As the cases show, bit 1 anchors the left edge, 2 the right, 4 the top and 8 the bottom, and
  // 0x10 hides a control that would leave the client. With flags 10 at 500 x 400, the right
  // distance of 220 gives x = 500 - 220 - 80 = 200, and the bottom distance of 230 gives y = 400 -
  // 230 - 20 = 150.
  const Case cases[] = {
      {15, {500, 400}, {100, 50, 180, 120}, true},   // grows with the parent
      {15, {350, 280}, {100, 50, 30, 0}, true},      // and shrinks with it
      {10, {500, 400}, {200, 150, 80, 20}, true},    // keeps its size and right/bottom distances
      {9, {500, 400}, {100, 150, 80, 20}, true},     // left and bottom
      {6, {500, 400}, {200, 50, 80, 20}, true},      // right and top
      {0x10 | 10, {500, 400}, {200, 150, 80, 20}, true},
      {0x10 | 5, {150, 300}, {100, 50, 80, 20}, false},  // would leave the client: hidden
  };
  for (const Case& c : cases) {
    const AnchorPlacement p = AnchorRect(c.flags, control, control, start, c.client);
    EXPECT_EQ(p.visible, c.visible) << c.flags;
    // A hidden control's rectangle is not compared, since it is left where it was rather than
    // placed.
    if (c.visible) EXPECT_EQ(p.rect, c.expected) << c.flags;
  }
}

TEST(AnchorLayout, RelayoutMovesHidesAndShowsAgain) {
  QWidget parent;
  parent.resize(400, 300);
  QWidget stretched(&parent), corner(&parent), hiding(&parent);
  stretched.setGeometry(10, 10, 300, 200);
  corner.setGeometry(320, 260, 70, 30);
  hiding.setGeometry(320, 10, 70, 30);
  CAnchorLayout layout;
  layout.Relayout(&parent);  // before any Add: nothing
  EXPECT_EQ(stretched.geometry(), QRect(10, 10, 300, 200));
  layout.Add(&stretched, 15);
  layout.Add(&corner, 10);
  layout.Add(&hiding, 0x10 | 5);
  layout.Add(&parent, 0);  // flags 0: not added
  EXPECT_EQ(layout.Count(), 3u);
  parent.show();

  // Growing by 200 each way stretches the first child to 500 x 400. The corner child keeps its
  // right distance of 10 and bottom distance of 10, so it lands at 520, 460.
  parent.resize(600, 500);
  layout.Relayout(&parent);
  EXPECT_EQ(stretched.geometry(), QRect(10, 10, 500, 400));
  EXPECT_EQ(corner.geometry(), QRect(520, 460, 70, 30));
  EXPECT_TRUE(hiding.isVisible());

  // The hiding child's right edge of 390 passes the new width of 350, so flag 0x10 hides it.
  parent.resize(350, 300);
  layout.Relayout(&parent);
  EXPECT_FALSE(hiding.isVisible());
  EXPECT_EQ(hiding.geometry(), QRect(320, 10, 70, 30));  // left where it was
  // Positions are worked out from the geometry recorded at Add, not from the last layout, so
  // returning to 400 x 300 gives back the original rectangles.
  parent.resize(400, 300);
  layout.Relayout(&parent);
  EXPECT_TRUE(hiding.isVisible());
  EXPECT_EQ(stretched.geometry(), QRect(10, 10, 300, 200));
}

TEST(DragList, RowDraggedToTheTopBecomesNumberOne) {
  CDragListCtrl list;
  list.setColumnCount(2);
  list.SetUp(true, {100, 101, 102});
  list.AddRow({"", "歌名"}, 100, true);
  list.AddRow({"", "歌星"}, 101, true);
  list.AddRow({"", "unchecked"}, 7, false);
  list.AddRow({"", "编号"}, 8, true);
  // Checked rows are numbered 1, 2, 3 in column 0, and the unchecked row gets blanks.
  list.Renumber();
  list.resize(300, 300);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  QWidget* viewport = list.viewport();
  const QRect first = list.visualItemRect(list.topLevelItem(0));
  const QPoint from = list.visualItemRect(list.topLevelItem(3)).center();
  const QPoint to(from.x(), first.center().y() - 8);  // above the first row; 10 px lower is row 0

  // A press alone does not start a drag. The move with the left button held does, and it creates
  // the floating row picture.
  QTest::mousePress(viewport, Qt::LeftButton, {}, from);
  EXPECT_EQ(list.DragImage(), nullptr);
  QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &move);
  EXPECT_TRUE(list.Dragging());
  // The dragged row's picture hangs from the cursor by its hot spot (8, 8).
  const QLabel* image = list.DragImage();
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->isVisible());
  EXPECT_EQ(image->pos(), viewport->mapToGlobal(to) - QPoint(8, 8));
  EXPECT_EQ(image->size(), list.visualItemRect(list.topLevelItem(3)).size());
  EXPECT_FALSE(image->pixmap().isNull());
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);

  EXPECT_FALSE(list.Dragging());
  EXPECT_EQ(list.DragImage(), nullptr);
  ASSERT_EQ(list.topLevelItemCount(), 4);
  // The dropped row is inserted before row 0 and keeps its parameter, 8. Renumbering then counts
  // only the checked rows, so the unchecked row, now last, still shows blanks.
  EXPECT_EQ(list.topLevelItem(0)->text(1), "编号");
  EXPECT_EQ(list.RowParameter(0), 8);
  const QStringList numbers = {list.topLevelItem(0)->text(0), list.topLevelItem(1)->text(0),
                               list.topLevelItem(2)->text(0), list.topLevelItem(3)->text(0)};
  EXPECT_EQ(numbers, (QStringList{"1", "2", "3", "  "}));
}

// Set up as the export dialog sets it up: grid lines under the rows and between the columns,
// and a row the cursor rests on becomes the selected one.
TEST(DragList, GridLinesAndHoverSelection) {
  CDragListCtrl list;
  list.setColumnCount(2);
  list.SetUp(true, {-1, -1, -1});
  // A 20 ms hover time keeps the wait for hover selection short; the move below sends no button,
  // so only hovering can select row 2.
  list.SetHoverTime(20);
  for (const char* name : {"歌曲编号", "歌曲名称", "歌星"}) list.AddRow({"", name}, 0, true);
  list.header()->resizeSection(0, 40);
  list.resize(300, 200);
  list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
  ASSERT_TRUE(list.GridLines());

  const QRect row = list.visualItemRect(list.topLevelItem(1));
  const QImage picture = list.viewport()->grab().toImage();
  const QRgb grid = list.palette().color(QPalette::Mid).rgb();
  // Column 0 is 40 pixels wide, so x = 39 is its last pixel, where the vertical grid line is
  // drawn.
  EXPECT_EQ(picture.pixel(250, row.bottom()), grid);  // under the row, past the texts
  EXPECT_EQ(picture.pixel(39, row.top() + 2), grid);  // at the right edge of column 0
  EXPECT_NE(picture.pixel(250, row.top() + 2), grid);

  ASSERT_EQ(list.selectedItems().size(), 0);
  QWidget* viewport = list.viewport();
  const QPoint over(200, list.visualItemRect(list.topLevelItem(2)).center().y());
  QMouseEvent move(QEvent::MouseMove, over, viewport->mapToGlobal(over), Qt::NoButton, Qt::NoButton, {});
  QApplication::sendEvent(viewport, &move);
  EXPECT_TRUE(QTest::qWaitFor([&] { return list.currentItem() == list.topLevelItem(2); }, 5000));
  EXPECT_EQ(list.selectedItems(), QList<QTreeWidgetItem*>{list.topLevelItem(2)});
}

TEST(DragList, MoveRulesAndKeptRows) {
  struct Case {
    int row, target;
    QStringList order;
  };
  // Worked cases: moving row 0 to target 2 inserts "a" before "c". Moving row 2 to target 0 puts
  // "c" first, target -1 appends at the end, and a row moved onto itself stays in place.
  const Case cases[] = {{0, 2, {"b", "a", "c"}}, {2, 0, {"c", "a", "b"}}, {0, -1, {"b", "c", "a"}}, {1, 1, {"a", "b", "c"}}};
  for (const Case& c : cases) {
    CDragListCtrl list;
    list.SetUp(false, {-1, -1, -1});
    for (const char* name : {"a", "b", "c"}) list.AddRow({name}, 0, false);
    list.MoveRow(c.row, c.target);
    QStringList order;
    for (int i = 0; i < list.topLevelItemCount(); ++i) order << list.topLevelItem(i)->text(0);
    EXPECT_EQ(order, c.order) << c.row << "->" << c.target;
  }
  // A click without a drag checks the remembered rows again.
  CDragListCtrl list;
  list.SetUp(true, {5, -1, -1});
  list.AddRow({"", "kept"}, 5, true);
  list.AddRow({"", "free"}, 6, true);
  list.resize(200, 200);
  list.show();
  list.SetChecked(0, false);
  list.SetChecked(1, false);
  // The click lands on the second row without dragging. The row whose parameter 5 was given to
  // SetUp is checked again, while the other stays unchecked and row 0 is renumbered "1".
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.topLevelItem(1)).center());
  EXPECT_TRUE(list.IsChecked(0));
  EXPECT_FALSE(list.IsChecked(1));
  EXPECT_EQ(list.topLevelItem(0)->text(0), "1");
  list.CheckAll();
  EXPECT_EQ(list.topLevelItem(1)->text(0), "2");
}

class TestImageButton : public CImageButton {
 public:
  QStringList opened;
  using CImageButton::CImageButton;

 protected:
  // Records the target instead of opening it, so the test can count the opens.
  bool OpenLink(const QString& target) override {
    opened << target;
    return true;
  }
};

TEST(ImageButton, ColourCodes) {
  CImageButton button;
  // SetStateColor returns 3 for an index outside the state table, whether too large or negative,
  // and 0 when it stores the colour.
  EXPECT_EQ(button.SetStateColor(6, Rgb(1, 2, 3)), 3);
  EXPECT_EQ(button.SetStateColor(-1, Rgb(1, 2, 3)), 3);
  EXPECT_EQ(button.SetStateColor(0, Rgb(240, 200, 100)), 0);
  EXPECT_EQ(button.ShadeStateColor(0, 30), 0);
  EXPECT_EQ(button.StateColorAt(0), Rgb(255, 215, 115));
  // A shade of plus or minus 256 is refused with 5, while a bad index is still reported as 3.
  EXPECT_EQ(button.ShadeStateColor(0, 256), 5);
  EXPECT_EQ(button.ShadeStateColor(0, -256), 5);
  EXPECT_EQ(button.ShadeStateColor(6, 1), 3);
  const struct {
    ColorRef color;
    int shade;
    ColorRef expected;
  } shades[] = {{Rgb(240, 200, 100), 30, Rgb(255, 215, 115)},
                {Rgb(20, 200, 100), -30, Rgb(0, 180, 80)},
                {Rgb(10, 20, 30), 255, Rgb(235, 245, 255)},
                {Rgb(10, 20, 30), 0, Rgb(10, 20, 30)}};
  for (const auto& s : shades) EXPECT_EQ(ShadeColor(s.color, s.shade), s.expected) << s.shade;
  // Loading from a resource that exists returns 0, and one that does not returns 1.
  EXPECT_EQ(button.LoadStateBitmaps(":/admin/link.png", Rgb(0, 0, 0)), 0);
  EXPECT_EQ(button.LoadStateBitmaps(":/admin/missing.png", Rgb(0, 0, 0)), 1);
}

TEST(ImageButton, HoverEndsOnLeaveFocusLossAndDisable) {
  QWidget parent;
  TestImageButton button(&parent);
  QPushButton other("next", &parent);
  other.move(0, 60);
  button.setGeometry(0, 0, 100, 40);
  button.setText(" link");
  button.SetStateColor(CImageButton::kHoverBackground, Rgb(1, 1, 1));
  button.SetStateColor(CImageButton::kNormalBackground, Rgb(2, 2, 2));
  parent.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

  button.SetStateColor(CImageButton::kFocusBackground, Rgb(3, 3, 3));
  other.setFocus();
  int step = 0;
  // The x coordinate alternates between 50 and 40, so each call moves the cursor to a point
  // different from the last.
  const auto hover = [&] { QTest::mouseMove(&button, QPoint(40 + (++step % 2) * 10, 20)); };
  hover();
  ASSERT_TRUE(button.Hovering());
  // The first colour of PaintColors is the background. The hover background wins here because
  // another widget holds the focus, so the focus background does not apply.
  EXPECT_EQ(button.PaintColors().first, Rgb(1, 1, 1));
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.Hovering());
  EXPECT_EQ(button.PaintColors().first, Rgb(2, 2, 2));

  hover();
  ASSERT_TRUE(button.Hovering());
  QFocusEvent focus_out(QEvent::FocusOut);
  QApplication::sendEvent(&button, &focus_out);
  EXPECT_FALSE(button.Hovering());

  hover();
  button.setFocus();
  // Disabling ends the hover, and Qt moves the focus away from a disabled widget.
  button.setEnabled(false);
  EXPECT_FALSE(button.Hovering());
  EXPECT_FALSE(button.hasFocus());
}

TEST(ImageButton, DoubleClickIsOnePressAndClickOpensTheLink) {
  TestImageButton button;
  button.resize(100, 40);
  button.SetLinkTarget(QString(300, 'x'));
  // A target longer than 260 characters is cut to 260.
  EXPECT_EQ(button.LinkTarget().size(), 260);
  button.SetLinkTarget("http://example.invalid/");
  button.SetTipText("立即访问http://example.invalid/");
  EXPECT_EQ(button.toolTip(), "立即访问http://example.invalid/");
  button.show();
  int clicks = 0;
  QObject::connect(&button, &QPushButton::clicked, [&] { ++clicks; });
  // What the window system sends for a double click: press, release, double click, release.
  const QPoint at(50, 20);
  const auto send = [&](QEvent::Type type, Qt::MouseButtons buttons) {
    // Each event is sent directly, so the button's handlers see exactly this sequence, with no
    // system double-click detection in between.
    QMouseEvent event(type, at, button.mapToGlobal(at), Qt::LeftButton, buttons, {});
    QApplication::sendEvent(&button, &event);
  };
  send(QEvent::MouseButtonPress, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  send(QEvent::MouseButtonDblClick, Qt::LeftButton);
  send(QEvent::MouseButtonRelease, Qt::NoButton);
  EXPECT_EQ(clicks, 2);  // the double click is a second press
  EXPECT_EQ(button.opened.size(), 2);
  EXPECT_EQ(button.opened.front(), "http://example.invalid/");
}

class TestLink : public CStaticLink {
 public:
  bool open_result = true;
  QPoint cursor{5, 5};
  int opened = 0;
  using CStaticLink::CStaticLink;
  void Press() {
    QTest::mouseClick(this, Qt::LeftButton, {}, QPoint(2, 2));
  }

 protected:
  bool OpenUrl(const QString&) override {
    ++opened;
    return open_result;
  }
  // The hover timer reads this point instead of the real cursor, so the test moves the "cursor"
  // just by assigning it.
  QPoint CursorPosition() const override { return cursor; }
};

TEST(StaticLink, ColoursFollowHoverAndVisits) {
  TestLink link("http://example.invalid/");
  link.setText("site");
  link.resize(80, 20);
  link.show();
  // The colours expected here are blue for normal, red for hover and purple once visited.
  EXPECT_EQ(link.CurrentColor(), QColor(0, 0, 255));
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&link, &enter);
  EXPECT_EQ(link.CurrentColor(), QColor(255, 0, 0));
  link.Press();
  EXPECT_EQ(link.opened, 1);
  EXPECT_TRUE(link.Visited());
  EXPECT_EQ(link.CurrentColor(), QColor(128, 0, 128));  // opened: the visited colour at once
  // The timer notices the cursor has gone, within its 100 ms period; leaving shows the normal
  // colour again, also after a visit.
  link.cursor = QPoint(500, 500);
  // The test waits for the timer instead of sending a Leave event, so this checks the timer's own
  // detection of the cursor moving away.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !link.Hovering(); }, 5000));
  EXPECT_EQ(link.CurrentColor(), QColor(0, 0, 255));
  // Back over it: the hover colour; off again: the normal one.
  link.cursor = QPoint(5, 5);
  QApplication::sendEvent(&link, &enter);
  EXPECT_EQ(link.CurrentColor(), QColor(255, 0, 0));
  link.cursor = QPoint(-1, 5);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !link.Hovering(); }, 5000));
  EXPECT_EQ(link.CurrentColor(), QColor(0, 0, 255));
  EXPECT_TRUE(link.Visited());

  TestLink failing;  // no link: the window text is opened
  failing.setText("x");
  failing.open_result = false;
  failing.show();
  failing.Press();
  EXPECT_EQ(failing.opened, 1);
  // An open that reports failure does not mark the link visited, so it keeps the normal colour.
  EXPECT_FALSE(failing.Visited());
  EXPECT_EQ(failing.CurrentColor(), QColor(0, 0, 255));
}

TEST(PictureCtrl, ShrinksEachDimensionAndReleasesOnFailure) {
  QTemporaryDir dir;
  const std::filesystem::path wide = dir.filePath("wide.png").toStdString();
  QImage(300, 50, QImage::Format_RGB32).save(QString::fromStdString(wide.string()));
  CPictureCtrl picture;
  picture.resize(200, 100);
  ASSERT_TRUE(picture.LoadFromFile(wide));
  EXPECT_EQ(picture.PictureRect(), QRect(0, 0, 200, 50));  // shrunk across, kept down
  picture.resize(400, 30);
  // Each dimension is limited separately: the width of 300 now fits within 400, and the height of
  // 50 is cut to 30, without keeping the image's proportions.
  EXPECT_EQ(picture.PictureRect(), QRect(0, 0, 300, 30));
  EXPECT_FALSE(picture.LoadFromFile(dir.filePath("missing.jpg").toStdString()));
  EXPECT_FALSE(picture.HasPicture());
  // A failed load drops the earlier picture instead of keeping it.
  EXPECT_TRUE(picture.PictureRect().isNull());
}

}  // namespace
}  // namespace zr::admin
