/*
 * Drives the menu list page against a made database that holds three Menu rows and one MenuB row.
 * TestMenuPage replaces the modal dialog runner: each dialog goes to the `answer` function set by
 * the case, or is rejected when none is set, and every dialog is counted. Cases act through the
 * page's commands, keys, buttons and popup menu. They then compare the list cells with table rows
 * read straight from the database. Message boxes are recorded and answered yes unless a case sets
 * another answer.
 */
#include "admin/content/menu_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>

#include "admin/app/setup_base.h"
#include "admin/content/menu_item_dlg.h"
#include "admin/controls/column_sort_list.h"
#include "admin/controls/key_capture_edit.h"
#include "admin/controls/static_link.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;
using Texts = std::vector<std::string>;
using Answer = std::function<int(QDialog&)>;

// The page with its dialogs answered by the test.
class TestMenuPage : public DLG_Func_Menu {
 public:
  using DLG_Func_Menu::DLG_Func_Menu;
  // Answer for the coming dialogs; when it is empty, every dialog is cancelled.
  Answer answer;
  int dialogs = 0;
  void Init() { Activate(); }

 protected:
  // Counts each dialog the page would show, so a case can prove that a command opened none.
  int ExecDialog(QDialog& dialog) override {
    ++dialogs;
    return answer ? answer(dialog) : QDialog::Rejected;
  }
};

/// Fills an item dialog: each entry of `edits` sets the edit with that id; then confirms it.
Answer FillItem(std::vector<std::pair<int, QString>> edits, std::function<void(QDialog&)> more = {}) {
  // The edit list is captured by value, so it outlives the call that built it. The lambda returns
  // the dialog's own result, so a refused accept reports Rejected.
  return [=](QDialog& dialog) {
    for (const auto& [id, text] : edits) dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id))->setText(text);
    if (more) more(dialog);
    dialog.accept();
    return dialog.result();
  };
}

// The find dialog must be a QInputDialog; the lambda sets its text and confirms it.
Answer FindText(QString text) {
  return [=](QDialog& dialog) {
    auto& input = dynamic_cast<QInputDialog&>(dialog);
    input.setTextValue(text);
    input.accept();
    return input.result();
  };
}

/// A JPEG file of one colour.
std::filesystem::path Picture(const std::filesystem::path& file, int width, int height, QColor colour) {
  // Makes a single-colour JPEG of the given size, used to check the picture display and its size
  // text.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  image.save(QString::fromStdString(file.string()), "JPEG");
  return file;
}

class MenuPageTest : public ::testing::Test {
 protected:
  // Both tables are emptied first so that MenuIDs and their order are known. The page is shown at
  // a fixed size and filled before each case.
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_TRUE(venue_.Run(u"delete from Menu"));
    ASSERT_TRUE(venue_.Run(u"delete from MenuB"));
    // Rows 1 to 3 of Menu; MenuB's first row has MenuID 1 too.
    ASSERT_TRUE(venue_.Run(u"insert into Menu (MenuID,Name,GroupID,Key,IsEnd,EndType,IsFull,SQL,Left1,Right1,Top1,Bottom1) "
                           u"values (1,'主菜单',NULL,0,0,0,1,NULL,10,20,30,40)"));
    ASSERT_TRUE(venue_.Run(u"insert into Menu (MenuID,Name,GroupID,Key,IsEnd,EndType) values (2,'国语','A',49,1,1)"));
    ASSERT_TRUE(venue_.Run(u"insert into Menu (MenuID,Name,GroupID,Key,IsEnd,EndType) values (3,'歌曲列表','SELTYPE',0,1,1)"));
    ASSERT_TRUE(venue_.Run(u"insert into MenuB (MenuID,Name,GroupID,Left4) values (1,'大主菜单','',800)"));
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    page_ = std::make_unique<TestMenuPage>(sheet_.get());
    page_->resize(728, 456);
    page_->show();
    page_->Init();
  }
  // The page is destroyed before the sheet it was created on.
  void TearDown() override {
    page_.reset();
    sheet_.reset();
  }

  CColumnSortList& List() { return *page_->List(); }
  // Returns the texts of one column for every list row, top to bottom.
  Texts Cells(int column) {
    Texts texts;
    for (int row = 0; row < List().RowCount(); ++row) texts.push_back(text::Utf16ToUtf8(List().CellText(row, column)));
    return texts;
  }
  // Returns the stored values of one column in MenuID order, read from the database rather than
  // from the list.
  Texts Stored(const std::u16string& table, const char16_t* column = u"Name") {
    return venue_.Column(u"select * from " + table + u" order by MenuID", column);
  }
  Texts Messages() {
    Texts texts;
    for (const auto& r : boxes_.Requests()) texts.push_back(text::Utf16ToUtf8(r.caption + u":" + r.text));
    return texts;
  }
  // Clears the selection first, so only the given rows end up selected.
  void Select(std::initializer_list<int> rows) {
    List().UnselectAllRows();
    for (int row : rows) List().SelectRow(row);
  }
  void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(&List(), key, modifiers); }
  void Click(int id) { QTest::mouseClick(page_->Button(id), Qt::LeftButton); }
  std::filesystem::path File(const char* name) { return venue_.Base() / name; }

  // Every question is answered yes unless SetAnswer changes it.
  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"menu"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<TestMenuPage> page_;
};

// Column 0 is a running number from the fill, while the row data holds the MenuID (row 2 gives 3).
// Key codes are padded to three places, MenuID 1's rectangle 1 shows its four stored values, and
// nothing starts selected.
TEST_F(MenuPageTest, OpensOnTheSmallMenuWithEveryRowInMenuIdOrder) {
  EXPECT_EQ(page_->TableCombo()->currentText(), "编辑小菜单");
  EXPECT_EQ(page_->TableCombo()->itemText(1), "编辑大菜单");
  Texts headers;
  for (int c = 0; c < List().ColumnCount(); ++c) {
    headers.push_back(List().model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  }
  EXPECT_EQ(headers, (Texts{"序号", "  菜单名", "组ID", "按键", "最后", "类型", "满屏", "  SQL", "L/R/T/B"}));
  EXPECT_EQ(Cells(0), (Texts{"1", "2", "3"}));
  EXPECT_EQ(Cells(1), (Texts{"主菜单", "国语", "歌曲列表"}));
  EXPECT_EQ(Cells(3), (Texts{"  0", " 49", "  0"}));
  EXPECT_EQ(Cells(4), (Texts{"否", "是", "是"}));
  EXPECT_EQ(Cells(6), (Texts{"是", "否", "否"}));
  EXPECT_EQ(Cells(8), (Texts{"10/20/30/40", "0/0/0/0", "0/0/0/0"}));
  EXPECT_EQ(List().GetRowData(2), 3);
  EXPECT_EQ(List().SelectedCount(), 0);
  EXPECT_EQ(page_->Button(1004)->text(), "temp");
}

// Switching the combo refills the list from MenuB, and later commands use the shown table, so
// MenuID 1 is changed and deleted only in MenuB.
TEST_F(MenuPageTest, ATableChangeRefillsSoCommandsHitTheShownTable) {
  page_->TableCombo()->setCurrentIndex(1);
  EXPECT_EQ(page_->Table(), u"MenuB");
  EXPECT_EQ(Cells(1), Texts{"大主菜单"});

  // MenuID 1 is in both tables: modify and delete work on MenuB's.
  Select({0});
  page_->answer = FillItem({{1092, "大菜单"}});
  page_->Modify();
  EXPECT_EQ(Stored(u"MenuB"), Texts{"大菜单"});
  EXPECT_EQ(Stored(u"Menu"), (Texts{"主菜单", "国语", "歌曲列表"}));

  page_->answer = FillItem({{1092, "新加"}});
  page_->Add();
  EXPECT_EQ(Stored(u"MenuB"), (Texts{"大菜单", "新加"}));
  // The added row gets the next number and is left selected.
  EXPECT_EQ(Cells(0), (Texts{"1", "2"}));
  EXPECT_TRUE(List().IsRowSelected(1));

  Select({0});
  page_->Delete();
  EXPECT_EQ(Stored(u"MenuB"), Texts{"新加"});
  EXPECT_EQ(Stored(u"Menu").size(), 3u);

  // Switching back refills from Menu, which none of the commands touched.
  page_->TableCombo()->setCurrentIndex(0);
  EXPECT_EQ(Cells(1), (Texts{"主菜单", "国语", "歌曲列表"}));
}

// Ctrl+2 stores '2', which is 50. The rectangle edits map to Left1, Right1, Top1 and Bottom1 in
// the order X, Y, Width, Height.
TEST_F(MenuPageTest, AddAndModifyWriteTheDialogsRecord) {
  page_->answer = FillItem({{1092, "粤语"}, {1093, "B"}, {1098, "Lang=1"}, {1099, "10"}, {1101, "20"}, {1102, "100"}, {1103, "50"}},
                           [](QDialog& dialog) {
                             dialog.findChild<QCheckBox*>("check1095")->setChecked(true);
                             dialog.findChild<QComboBox*>("combo1096")->setCurrentIndex(1);
                             QTest::keyClick(dialog.findChild<CKeyCaptureEdit*>("key1094"), Qt::Key_2, Qt::ControlModifier);
                           });
  page_->Add();
  EXPECT_EQ(Cells(0).back(), "4");
  EXPECT_EQ(Cells(8).back(), "10/20/100/50");
  EXPECT_EQ(Cells(3).back(), " 50");
  EXPECT_TRUE(List().IsRowSelected(3));
  EXPECT_EQ(Stored(u"Menu").back(), "粤语");
  EXPECT_EQ(Stored(u"Menu", u"Left1").back(), "10");
  EXPECT_EQ(Stored(u"Menu", u"Right1").back(), "20");
  EXPECT_EQ(Stored(u"Menu", u"Top1").back(), "100");
  EXPECT_EQ(Stored(u"Menu", u"Bottom1").back(), "50");
  EXPECT_EQ(Stored(u"Menu", u"Key").back(), "50");
  EXPECT_EQ(Stored(u"Menu", u"SQL").back(), "Lang=1");

  // A modify right after the add updates that same row.
  page_->answer = [](QDialog& dialog) {
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edit1092")->text(), "粤语");
    dialog.findChild<QLineEdit*>("edit1092")->setText("粤语歌");
    dialog.findChild<QLineEdit*>("edit1093")->clear();
    dialog.accept();
    return dialog.result();
  };
  // Space modifies the selected row, which is the one just added, and the dialog opens with its
  // stored name.
  Key(Qt::Key_Space);
  EXPECT_EQ(Cells(1).back(), "粤语歌");
  EXPECT_EQ(Stored(u"Menu"), (Texts{"主菜单", "国语", "歌曲列表", "粤语歌"}));
  // Clearing the group id stores NULL, so the changed row and MenuID 1 are the two rows with a
  // NULL GroupID.
  EXPECT_EQ(venue_.Column(u"select count(*) as n from Menu where GroupID is NULL", u"n"), Texts{"2"});

  // Cancelled dialogs change nothing.
  page_->answer = {};
  // With no answer set, both dialogs are rejected and no row is written.
  page_->Add();
  page_->Modify();
  EXPECT_EQ(Stored(u"Menu").size(), 4u);
  EXPECT_EQ(List().RowCount(), 4);
}

// Triggers make every insert and update fail and refuse to delete MenuID 2. Each failure shows one
// error box, and the delete, asked once, carries on past the refused row.
TEST_F(MenuPageTest, RefusedWritesShowTheErrorAndLeaveTheListAsTheTableIs) {
  ASSERT_TRUE(venue_.Run(u"create trigger refuse_add before insert on Menu begin select raise(abort, 'no'); end"));
  ASSERT_TRUE(venue_.Run(u"create trigger refuse_edit before update on Menu begin select raise(abort, 'no'); end"));
  ASSERT_TRUE(venue_.Run(u"create trigger refuse_delete before delete on Menu when old.MenuID=2 begin select raise(abort, 'no'); end"));
  page_->answer = FillItem({{1092, "新"}});
  page_->Add();
  Select({1});
  page_->answer = FillItem({{1092, "改"}});
  page_->Modify();
  Select({0, 1, 2});
  page_->Delete();
  EXPECT_EQ(Messages(), (Texts{"错误:保存菜单失败！", "错误:保存菜单失败！", "提问:此操作将会删除选定的菜单,是否继续?",
                               "错误:删除菜单失败！"}));
  // Rows 1 and 3 went; row 2 stays, with its number.
  EXPECT_EQ(Stored(u"Menu"), Texts{"国语"});
  // The list drops exactly the rows the table lost.
  EXPECT_EQ(Cells(1), Texts{"国语"});
  EXPECT_EQ(Cells(0), Texts{"2"});
}

// The delete question comes before the selection check: answering no keeps the rows, and with
// nothing selected the question is still asked but nothing is deleted.
TEST_F(MenuPageTest, DeleteAsksFirstAndNeedsASelection) {
  boxes_.SetAnswer(system::kIdNo);
  Select({0});
  Key(Qt::Key_Delete);
  EXPECT_EQ(Stored(u"Menu").size(), 3u);
  boxes_.SetAnswer(system::kIdYes);
  List().UnselectAllRows();
  // Button 1088 runs the page's delete command.
  Click(1088);
  EXPECT_EQ(Messages(), (Texts{"提问:此操作将会删除选定的菜单,是否继续?", "提问:此操作将会删除选定的菜单,是否继续?"}));
  EXPECT_EQ(Stored(u"Menu").size(), 3u);
  Select({0, 2});
  page_->Delete();
  EXPECT_EQ(Stored(u"Menu"), Texts{"国语"});
  EXPECT_EQ(Cells(0), Texts{"2"});  // the remaining rows keep their numbers
}

// With no selection, or with the selected row already deleted from the table, Modify opens no
// dialog.
TEST_F(MenuPageTest, ModifyNeedsARowThatStillExists) {
  List().UnselectAllRows();
  page_->Modify();
  ASSERT_TRUE(venue_.Run(u"delete from Menu where MenuID=2"));
  Select({1});
  page_->Modify();
  EXPECT_EQ(page_->dialogs, 0);
}

// The picture comes from the table for a single selected row; a row without a picture clears both
// the image and the size text.
TEST_F(MenuPageTest, PicturesComeFromTheTableAndAFailedPictureKeepsTheStoredOne) {
  Select({1});
  page_->answer = FillItem({{1091, QString::fromStdString(Picture(File("a.jpg"), 40, 30, Qt::red).string())}});
  page_->Modify();
  Select({0});
  EXPECT_FALSE(page_->Picture()->HasPicture());
  EXPECT_EQ(page_->SizeText()->text(), "");
  Select({1});
  EXPECT_TRUE(page_->Picture()->HasPicture());
  EXPECT_EQ(page_->SizeText()->text(), "40 × 30");
  List().SelectRow(0);  // more than one row: the shown picture stays
  EXPECT_EQ(page_->SizeText()->text(), "40 × 30");

  // An empty path keeps the stored picture; an unreadable file fails the write and keeps it too.
  Select({1});
  page_->answer = FillItem({{1092, "国语歌"}});
  page_->Modify();
  // A path to a missing file fails the whole write, so the new name is not saved either.
  page_->answer = FillItem({{1092, "不存"}, {1091, QString::fromStdString(File("missing.jpg").string())}});
  page_->Modify();
  EXPECT_EQ(Messages(), Texts{"错误:保存菜单失败！"});
  EXPECT_EQ(Cells(1)[1], "国语歌");
  EXPECT_EQ(Stored(u"Menu")[1], "国语歌");
  // Selecting another row and then this one again reloads the picture from the table.
  Select({0});
  Select({1});
  EXPECT_EQ(page_->SizeText()->text(), "40 × 30");

  // Bytes that are no picture show nothing.
  ASSERT_TRUE(venue_.Run(u"update Menu set BMP=x'0102' where MenuID=3"));
  Select({2});
  EXPECT_FALSE(page_->Picture()->HasPicture());
  EXPECT_EQ(page_->SizeText()->text(), "");
}

// Matching ignores case, so "seltype" finds SELTYPE, and it looks in both Name and GroupID. The
// quote and percent of "'%" are taken as plain text and match no row, while an empty text shows
// every row.
TEST_F(MenuPageTest, FindKeepsRowsWhoseNameOrGroupIdHoldsTheTextAndRefreshClearsIt) {
  struct Case {
    QString text;
    Texts names;
  };
  for (const Case& c : {Case{"seltype", {"歌曲列表"}}, Case{"菜单", {"主菜单"}}, Case{"A", {"国语"}},
                        Case{"'%", {}}, Case{"", {"主菜单", "国语", "歌曲列表"}}}) {
    SCOPED_TRACE(c.text.toStdString());
    page_->answer = FindText(c.text);
    Key(Qt::Key_F);
    EXPECT_EQ(Cells(1), c.names);
  }
  page_->answer = FindText("国");
  // Button 1089 runs find; the filtered fill numbers its rows from 1, so the single matching row
  // shows "1".
  Click(1089);
  EXPECT_EQ(Cells(0), Texts{"1"});
  EXPECT_EQ(page_->Filter(), u"国");
  // Shift+R refreshes, which clears the stored filter and shows every row again.
  Key(Qt::Key_R, Qt::ShiftModifier);
  EXPECT_EQ(page_->Filter(), u"");
  EXPECT_EQ(Cells(1).size(), 3u);
  // A cancelled find keeps the list.
  page_->answer = {};
  page_->Find();
  EXPECT_EQ(Cells(1).size(), 3u);
}

// The scale command multiplies every rectangle value of Menu by 0.65, even while MenuB is shown.
// It asks nothing and leaves MenuB alone: 10 becomes 6, 20 becomes 13, 30 becomes 19 and 40
// becomes 26.
TEST_F(MenuPageTest, ScalingConvertsMenuOnlyInOneTransactionWithoutAQuestion) {
  ASSERT_TRUE(venue_.Run(u"update Menu set Left10=30, Bottom5=20 where MenuID=2"));
  page_->TableCombo()->setCurrentIndex(1);  // the big menu shown: still Menu is scaled
  Click(1004);
  EXPECT_EQ(Messages(), Texts{});
  EXPECT_EQ(Stored(u"Menu", u"Left1"), (Texts{"6", "0", "0"}));
  EXPECT_EQ(Stored(u"Menu", u"Right1")[0], "13");
  EXPECT_EQ(Stored(u"Menu", u"Top1")[0], "19");
  EXPECT_EQ(Stored(u"Menu", u"Bottom1")[0], "26");
  EXPECT_EQ(Stored(u"Menu", u"Left10")[1], "19");
  EXPECT_EQ(Stored(u"Menu", u"Bottom5")[1], "13");
  EXPECT_EQ(Stored(u"MenuB", u"Left4"), Texts{"800"});

  // A refused row leaves every row as it was.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse before update on Menu when old.MenuID=3 begin select raise(abort, 'no'); end"));
  // A trigger that refuses MenuID 3 aborts the whole run. Row 1's Left1 stays 6 instead of
  // becoming 4 (6 × 0.65 = 3.9), and one error is shown.
  page_->ScaleSmallMenu();
  EXPECT_EQ(Stored(u"Menu", u"Left1")[0], "6");
  EXPECT_EQ(Messages(), Texts{"错误:转换小菜单失败！"});
}

TEST_F(MenuPageTest, KeysAndThePopupMenu) {
  // Insert adds; A selects every row, with or without Shift; other letters do nothing.
  page_->answer = FillItem({{1092, "键"}});
  Key(Qt::Key_Insert);
  EXPECT_EQ(List().RowCount(), 4);
  List().UnselectAllRows();
  Key(Qt::Key_A, Qt::ShiftModifier);
  EXPECT_EQ(List().SelectedCount(), 4);
  List().UnselectAllRows();
  Key(Qt::Key_A);
  EXPECT_EQ(List().SelectedCount(), 4);
  const int dialogs = page_->dialogs;
  Key(Qt::Key_M);
  Key(Qt::Key_I);
  EXPECT_EQ(page_->dialogs, dialogs);
  EXPECT_TRUE(boxes_.Requests().empty());

  // Lists each popup entry as "text:command id", with "-" for a separator and a grey mark on
  // disabled entries.
  auto items = [&] {
    Texts texts;
    const std::unique_ptr<QMenu> menu = page_->ListMenu();
    for (QAction* action : menu->actions()) {
      texts.push_back(action->isSeparator() ? "-"
                                            : action->text().toStdString() + ":" + std::to_string(action->data().toInt()) +
                                                  (action->isEnabled() ? "" : " (grey)"));
    }
    return texts;
  };
  List().UnselectAllRows();
  // With nothing selected, modify and delete are disabled, while add, find and refresh stay
  // enabled.
  EXPECT_EQ(items(), (Texts{" 添加菜单 :1265", " 修 改 :1266 (grey)", " 删 除 :1267 (grey)", "-", " 查找... :1268", " 刷 新 :1269"}));
  Select({0});
  EXPECT_EQ(items()[1], " 修 改 :1266");
  page_->ListMenu()->actions()[2]->trigger();
  EXPECT_EQ(Stored(u"Menu").size(), 3u);

  // A double click modifies.
  page_->answer = FillItem({{1092, "双击"}});
  // The centre of row 0's name cell, where the clicks land.
  const QRect cell = List().visualRect(List().model()->index(0, 1));
  // As a real double click: press and release, then the second press as the double click.
  QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(Cells(1)[0], "双击");
}

}  // namespace
}  // namespace zr::admin
