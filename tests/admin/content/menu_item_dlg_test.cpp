/*
 * Exercises the menu-row helpers (value scaling, list cell text, picture size text, table choice)
 * and the menu item dialog that edits one MenuRecord. Each dialog case loads a record with
 * SetRecord, drives child controls found by object name, calls accept and reads the outcome back
 * with GetRecord. Controls are named after numeric ids such as "edit1092", so the fixture turns an
 * id into the matching widget and fails the case when none exists. Message boxes go to a recorder,
 * and the picture file dialog is replaced by a field that the case sets.
 */
#include "admin/content/menu_item_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "admin/content/menu_rows.h"
#include "admin/controls/key_capture_edit.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

namespace zr::admin {
namespace {

using records::MenuRecord;
using records::MenuRect;

// Each case pairs an input with its scaled result; 20 × 0.65 = 13 and 800 × 0.65 = 520 land
// exactly, so only the half-way inputs show which way the rounding goes.
TEST(MenuRowsTest, ScalingRoundsTheSinglePrecisionProduct) {
  struct Case {
    std::int32_t in, out;
  };
  // 0.65 in single precision is 0.64999998: the halves of 10 and 30 fall just short.
  for (const Case& c : {Case{10, 6}, Case{20, 13}, Case{30, 19}, Case{0, 0}, Case{1, 1}, Case{800, 520},
                        Case{600, 390}, Case{-10, -5}}) {
    EXPECT_EQ(ScaleMenuValue(c.in), c.out) << c.in;
  }
}

// Key 'Z' is 90 and shows as " 90", padded to three places like EndType 21. IsEnd 1 and the
// default IsFull 0 show as the two yes/no words. The rectangle cell reads X/Y/Width/Height, so {X
// 10, Width 100, Y 20, Height 50} gives "10/20/100/50".
TEST(MenuRowsTest, ListCellsFormatEveryField) {
  MenuRecord r;
  r.Name = u"歌曲";
  r.GroupID = u"AB";
  r.Key = 'Z';
  r.IsEnd = 1;
  r.EndType = 21;
  r.SQL = u"Lang=1";
  r.Rect[0] = {.X = 10, .Width = 100, .Y = 20, .Height = 50};
  const auto cells = MenuRowCells(r);
  const std::vector<std::string> expected = {"歌曲", "AB", " 90", "是", " 21", "否", "Lang=1", "10/20/100/50"};
  std::vector<std::string> got;
  for (const auto& cell : cells) got.push_back(text::Utf16ToUtf8(cell));
  EXPECT_EQ(got, expected);
  EXPECT_EQ(text::Utf16ToUtf8(PictureSizeText(40, 30)), "40 × 30");
  // Combo index 0 picks the Menu table and index 1 picks MenuB.
  EXPECT_EQ(MenuTableForIndex(0), u"Menu");
  EXPECT_EQ(MenuTableForIndex(1), u"MenuB");
}

// The dialog with the file dialog answered by the test.
class TestItemDlg : public CMenuItemDlg {
 public:
  using CMenuItemDlg::CMenuItemDlg;
  // Path handed back by the overridden picker; an empty string acts as a cancelled pick.
  QString picked;

 protected:
  // Replaces the file dialog, so the browse button gets `picked` without opening any window.
  QString PickPictureFile() override { return picked; }
};

class MenuItemDlgTest : public ::testing::Test {
 protected:
  // Looks a child up by object name and records a failure when it is missing, but still returns
  // the null pointer.
  template <class T = QLineEdit>
  T* Control(const QString& name) {
    T* control = dialog_.findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name.toStdString();
    return control;
  }
  // Line edits are named "edit" plus their id, so id 1092 becomes "edit1092".
  QLineEdit* Edit(int id) { return Control(QStringLiteral("edit%1").arg(id)); }
  QComboBox* Types() { return Control<QComboBox>("combo1096"); }
  CKeyCaptureEdit* KeyEdit() { return Control<CKeyCaptureEdit>("key1094"); }
  // Joins the caption and text of each recorded box as "caption:text", in the order the boxes were
  // shown.
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& r : boxes_.Requests()) texts.push_back(text::Utf16ToUtf8(r.caption + u":" + r.text));
    return texts;
  }

  // Rectangle n holds 100n+1 for X, +2 for Y, +3 for Width and +4 for Height, so rectangle 4 is
  // 301/302/303/304 and no two values are equal. The picture path is filled so a case can show
  // that it never reaches the dialog.
  static MenuRecord Stored() {
    MenuRecord r;
    r.MenuID = 7;
    r.Name = u"歌星";
    r.GroupID = u"B";
    r.Key = '2';
    r.IsEnd = 1;
    r.EndType = records::EndSingerList;
    r.IsFull = 1;
    r.SQL = u"Type=3";
    for (int n = 0; n < 10; ++n) r.Rect[n] = {.X = 100 * n + 1, .Width = 100 * n + 3, .Y = 100 * n + 2, .Height = 100 * n + 4};
    r.BmpFile = u"/never/shown.jpg";
    return r;
  }

  system::RecordingMessageBoxes boxes_;
  TestItemDlg dialog_;
};

// The second argument true treats the record as a new row: no field is shown, yet accepting keeps
// the caller's MenuID and takes every other field from the empty controls.
TEST_F(MenuItemDlgTest, ANewRowStartsEmptyWithTheTypeNone) {
  dialog_.SetRecord(Stored(), true);
  EXPECT_EQ(dialog_.windowTitle(), "编辑菜单");
  for (int id : {1092, 1093, 1098, 1091}) EXPECT_EQ(Edit(id)->text(), "") << id;
  for (int n = 1; n <= 10; ++n) {
    // Each of the ten rectangles has its own four edits, and all of them start at "0".
    for (QLineEdit* edit : dialog_.RectEdits(n)) EXPECT_EQ(edit->text(), "0");
  }
  ASSERT_EQ(Types()->count(), 19);
  EXPECT_EQ(Types()->currentText(), "无");
  EXPECT_EQ(Types()->itemText(18), "状态栏控制");
  EXPECT_FALSE(Control<QCheckBox>("check1095")->isChecked());
  EXPECT_EQ(KeyEdit()->Key(), 0);
  dialog_.accept();
  EXPECT_EQ(dialog_.result(), QDialog::Accepted);
  MenuRecord zero;
  zero.MenuID = 7;  // the caller's record, every value from the empty controls
  EXPECT_EQ(dialog_.GetRecord(), zero);
}

// Loading an existing row fills every edit from the record except the picture path. Accepting
// writes the controls back, so changing Y and Width of rectangle 1 alters only those fields and
// clears BmpFile.
TEST_F(MenuItemDlgTest, AStoredRowRoundTripsThroughTheControlsByTheirIds) {
  dialog_.SetRecord(Stored(), false);
  EXPECT_EQ(Edit(1092)->text(), "歌星");
  EXPECT_EQ(Edit(1093)->text(), "B");
  EXPECT_EQ(Edit(1098)->text(), "Type=3");
  EXPECT_EQ(Edit(1091)->text(), "");  // the stored picture is never read back into a path
  EXPECT_EQ(KeyEdit()->text(), "2");
  EXPECT_EQ(Types()->currentText(), "选歌星");
  EXPECT_TRUE(Control<QCheckBox>("check1097")->isChecked());
  // x, y, width, height from left to right, by id.
  struct Case {
    std::array<int, 4> ids;
    std::array<const char*, 4> texts;
  };
  // Rectangle 1 uses ids 1099 and 1101–1103, skipping 1100, which is the browse button; rectangle
  // 4 uses 1112–1115 and rectangle 10 uses 1136–1139.
  for (const Case& c : {Case{{1099, 1101, 1102, 1103}, {"1", "2", "3", "4"}},
                        Case{{1112, 1113, 1114, 1115}, {"301", "302", "303", "304"}},
                        Case{{1136, 1137, 1138, 1139}, {"901", "902", "903", "904"}}}) {
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(Edit(c.ids[i])->text(), c.texts[i]) << c.ids[i];
  }
  Edit(1101)->setText("20");
  Edit(1102)->setText("100");
  dialog_.accept();
  ASSERT_EQ(dialog_.result(), QDialog::Accepted);
  MenuRecord expected = Stored();
  expected.BmpFile.clear();
  expected.Rect[0].Y = 20;
  expected.Rect[0].Width = 100;
  EXPECT_EQ(dialog_.GetRecord(), expected);
}

// An EndType outside the listed types (21) adds a 20th item that shows the number. Accepting
// without touching the combo keeps 21, while picking index 3 stores EndSpelling instead.
TEST_F(MenuItemDlgTest, APlayerOnlyTypeShowsItsNumberAndIsKeptUnlessChanged) {
  MenuRecord r = Stored();
  r.EndType = 21;
  dialog_.SetRecord(r, false);
  ASSERT_EQ(Types()->count(), 20);
  EXPECT_EQ(Types()->currentText(), "21");
  dialog_.accept();
  EXPECT_EQ(dialog_.GetRecord().EndType, 21);

  Types()->setCurrentIndex(3);
  dialog_.accept();
  EXPECT_EQ(dialog_.GetRecord().EndType, records::EndSpelling);

  // The extra item belongs to that row only.
  dialog_.SetRecord(Stored(), false);
  // Loading another row removes the added item again, so the count is back to 19.
  EXPECT_EQ(Types()->count(), 19);
}

// The capture edit keeps only the key code: Ctrl+Z gives 'Z', Shift+5 gives '5', Alt+Shift+F5
// gives 116 and a bare Q gives 'Q'.
TEST_F(MenuItemDlgTest, TheHotKeyIsStoredWithoutItsModifiers) {
  dialog_.SetRecord({}, true);
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::uint16_t code;
  };
  for (const Case& c : {Case{Qt::Key_Z, Qt::ControlModifier, 'Z'}, Case{Qt::Key_5, Qt::ShiftModifier, '5'},
                        Case{Qt::Key_F5, Qt::AltModifier | Qt::ShiftModifier, 116}, Case{Qt::Key_Q, {}, 'Q'}}) {
    QTest::keyClick(KeyEdit(), c.key, c.modifiers);
    dialog_.accept();
    EXPECT_EQ(dialog_.GetRecord().Key, c.code) << c.code;
  }
}

// Name, GroupID, SQL and the picture path accept exactly 16, 31, 63 and 127 characters. One
// character more makes accept show an error, leave the dialog Rejected and keep the last accepted
// record unchanged.
TEST_F(MenuItemDlgTest, LongTextsAndEmptyNumbersAreRefusedNotCut) {
  struct Case {
    int id;
    int limit;
    std::u16string MenuRecord::*field;
  };
  for (const Case& c : {Case{1092, 16, &MenuRecord::Name}, Case{1093, 31, &MenuRecord::GroupID},
                        Case{1098, 63, &MenuRecord::SQL}, Case{1091, 127, &MenuRecord::BmpFile}}) {
    SCOPED_TRACE(c.id);
    dialog_.SetRecord(Stored(), false);
    Edit(c.id)->setText(QString(c.limit, u'字'));
    // The result is reset before each accept, so the check sees this accept's outcome and not the
    // one before it.
    dialog_.setResult(QDialog::Rejected);
    dialog_.accept();
    EXPECT_EQ(dialog_.result(), QDialog::Accepted);
    EXPECT_EQ(dialog_.GetRecord().*c.field, std::u16string(static_cast<std::size_t>(c.limit), u'字'));

    const MenuRecord before = dialog_.GetRecord();
    Edit(c.id)->setText(QString(c.limit + 1, u'字'));
    dialog_.setResult(QDialog::Rejected);
    dialog_.accept();
    EXPECT_EQ(dialog_.result(), QDialog::Rejected);
    EXPECT_EQ(Messages().back(), "输入错误:请输入不超过 " + std::to_string(c.limit) + " 个字符。");
    EXPECT_EQ(dialog_.GetRecord(), before);
  }
  // An empty number edit is refused too, with its own message, rather than being stored as 0.
  dialog_.SetRecord(Stored(), false);
  Edit(1139)->clear();
  dialog_.setResult(QDialog::Rejected);
  dialog_.accept();
  EXPECT_EQ(dialog_.result(), QDialog::Rejected);
  EXPECT_EQ(Messages().back(), "输入错误:请输入一个整数。");
}

// The X edit takes digits only, so typing "1a-2" leaves "12". The browse button copies the picked
// path into edit 1091, and an empty pick leaves the edit as it was.
TEST_F(MenuItemDlgTest, NumberEditsTakeDigitsOnlyAndBrowseFillsThePicturePath) {
  dialog_.SetRecord({}, true);
  QLineEdit* x = Edit(1099);
  x->clear();
  QTest::keyClicks(x, "1a-2");
  EXPECT_EQ(x->text(), "12");

  dialog_.picked = "/pictures/菜单.jpg";
  QTest::mouseClick(Control<QPushButton>("button1100"), Qt::LeftButton);
  EXPECT_EQ(Edit(1091)->text(), "/pictures/菜单.jpg");
  dialog_.picked.clear();  // cancelled: the path stays
  QTest::mouseClick(Control<QPushButton>("button1100"), Qt::LeftButton);
  EXPECT_EQ(Edit(1091)->text(), "/pictures/菜单.jpg");
  dialog_.accept();
  EXPECT_EQ(dialog_.GetRecord().BmpFile, u"/pictures/菜单.jpg");
  EXPECT_EQ(dialog_.GetRecord().Rect[0].X, 12);
}

}  // namespace
}  // namespace zr::admin
