/*
 * Drives the singer admin page through its Add, Edit, Find, Refresh, Delete, Recount and Import
 * actions against a per-test venue database seeded with three singers. Each test then compares the
 * list cells, the stored rows and the recorded message boxes. TestSingerPage replaces the
 * dialog-running and file-picking hooks. A test sets `answer` to fill and confirm each dialog, or
 * leaves it empty to reject. The fixture builds the setup sheet before the page and resets them in
 * the opposite order, so the page, built on the sheet, never outlives it. Every message box is
 * recorded and answered Yes unless a test changes the answer.
 */
#include "admin/pages/singer_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "admin/app/setup_base.h"
#include "admin/controls/column_sort_list.h"
#include "admin/controls/static_link.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "tests/shared/fixtures/dbf_records.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;
using Texts = std::vector<std::string>;

// The page with its dialogs answered by the test.
class TestSingerPage : public CSingerPage {
 public:
  using CSingerPage::CSingerPage;
  // Called for each dialog the page runs; when empty, every dialog counts as rejected and is never
  // executed.
  std::function<int(QDialog&)> answer;
  // Returned by PickImportFile in place of a file chooser; an empty string until a test sets it.
  QString import_file;
  // Counts ExecDialog calls so key tests can tell whether a key opened a dialog; tests reset it
  // themselves.
  int dialogs = 0;
  // Exposes the protected Activate, which fills the list; SetUp calls it only after the page is
  // shown.
  void Init() { Activate(); }

 protected:
  // The page sees the code returned here as if the dialog had been executed modally.
  int ExecDialog(QDialog& dialog) override {
    ++dialogs;
    return answer ? answer(dialog) : QDialog::Rejected;
  }
  QString PickImportFile() override { return import_file; }
};

// Fills a singer dialog's fields (an empty text leaves a field alone) and confirms it.
std::function<int(QDialog&)> Fill(QString name, int category = -1, QString count = {}) {
  // Captures by value, so the returned function stays valid after Fill returns.
  return [=](QDialog& dialog) {
    if (!name.isEmpty()) dialog.findChild<QLineEdit*>("edit1081")->setText(name);
    if (category >= 0) dialog.findChild<QComboBox*>("combo1082")->setCurrentIndex(category);
    if (!count.isEmpty()) dialog.findChild<QLineEdit*>("edit1084")->setText(count);
    // accept runs the dialog's own checks; result() stays Rejected when they refuse, and that is
    // what the page then sees.
    dialog.accept();
    return dialog.result();
  };
}

class SingerPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Made reports whether the venue's database was created; nothing else in SetUp can run without
    // it.
    ASSERT_TRUE(venue_.Made());
    // SingerIDs come out as 1, 2 and 3 in this order, which ListsTheTable and the Cells(0) checks
    // rely on.
    for (const char* row : {"('王菲','WF',1,0)", "('张学友','ZXY',0,0)", "('小王子','XWZ',6,0)"}) {
      ASSERT_TRUE(venue_.Run(u"insert into Singer (Name,PY,Type,SongCount) values " + text::Utf8ToUtf16(row)));
    }
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    // The page is created from the sheet, so sheet_ must be non-null first.
    page_ = std::make_unique<TestSingerPage>(sheet_.get());
    page_->resize(760, 520);
    page_->show();
    page_->Init();
  }
  void TearDown() override {
    page_.reset();
    sheet_.reset();
  }

  CColumnSortList& List() { return *page_->List(); }
  Texts Cells(int column) {
    Texts texts;
    // Converts each cell to UTF-8 so the results compare directly with the UTF-8 literals in the
    // tests.
    for (int row = 0; row < List().RowCount(); ++row) texts.push_back(text::Utf16ToUtf8(List().CellText(row, column)));
    return texts;
  }
  Texts Stored(const char16_t* column = u"Name") {
    // Ordered by SingerID, so index n is the n-th inserted row, and back() is the newest one.
    return venue_.Column(std::u16string(u"select * from Singer order by SingerID"), column);
  }
  Texts Messages() {
    Texts texts;
    // One "caption:text" entry per recorded box, in order and cumulative over the whole test.
    for (const auto& r : boxes_.Requests()) texts.push_back(text::Utf16ToUtf8(r.caption + u":" + r.text));
    return texts;
  }
  void Select(std::initializer_list<int> rows) {
    // Clears first, so the selection is exactly the given rows.
    List().UnselectAllRows();
    for (int row : rows) List().SelectRow(row);
  }

  // Declared first, so the recorder exists before the venue and the page and is destroyed after
  // them.
  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"singer"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<TestSingerPage> page_;
};

TEST_F(SingerPageTest, ListsTheTable) {
  EXPECT_EQ(Cells(0), (Texts{"1", "2", "3"}));
  EXPECT_EQ(Cells(1), (Texts{"王菲", "张学友", "小王子"}));
  // The category column follows Type: 1, 0 and 6 in the seeded rows give these three texts.
  EXPECT_EQ(Cells(3), (Texts{"内地女歌手", "内地男歌手", "乐团组合"}));
  // SongCount is right-aligned to width four.
  EXPECT_EQ(Cells(4), (Texts{"   0", "   0", "   0"}));
  EXPECT_TRUE(page_->findChild<QPushButton*>("button1025")->isHidden());
}

// Add derives the pinyin from the name as it is typed; Edit keeps the stored pinyin. A refused
// store, forced here by triggers, leaves the list as it was.
TEST_F(SingerPageTest, AddsAndEditsOnlyWhatIsStored) {
  // A new singer's pinyin follows its name.
  page_->answer = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("edit1081")->setText("张三");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edit1083")->text(), "ZS");
    // Seventeen letters give a fifteen-letter pinyin, the same cut the song dialog's TypedPinyin
    // makes.
    dialog.findChild<QLineEdit*>("edit1081")->setText("ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edit1083")->text(), "ABCDEFGHIJKLMNO");
    dialog.findChild<QLineEdit*>("edit1081")->setText("张三");
    dialog.findChild<QComboBox*>("combo1082")->setCurrentIndex(4);
    dialog.accept();
    return dialog.result();
  };
  page_->Add();
  EXPECT_EQ(Cells(1), (Texts{"王菲", "张学友", "小王子", "张三"}));
  // The new row takes ID 4 and becomes the selected row.
  EXPECT_EQ(Cells(0).back(), "4");
  EXPECT_TRUE(List().IsRowSelected(3));
  EXPECT_EQ(Stored().back(), "张三");
  EXPECT_EQ(Stored(u"PY").back(), "ZS");
  // Combo index 4 is stored as Type 4.
  EXPECT_EQ(Stored(u"Type").back(), "4");

  // Editing: the pinyin stays as it was when the name changes.
  Select({0});
  page_->answer = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("edit1081")->setText("王菲菲");
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edit1083")->text(), "WF");
    dialog.findChild<QLineEdit*>("edit1084")->setText("12");
    dialog.accept();
    return dialog.result();
  };
  page_->Edit();
  EXPECT_EQ(Cells(1)[0], "王菲菲");
  // Count 12 is padded to width four, as in the initial list.
  EXPECT_EQ(Cells(4)[0], "  12");
  EXPECT_EQ(Stored()[0], "王菲菲");

  // A refused store shows an error and leaves the list alone.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse_add before insert on Singer begin select raise(abort, 'no'); end"));
  // Both inserts and updates now abort, so each of the next Add and Edit calls fails once.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse_edit before update on Singer begin select raise(abort, 'no'); end"));
  page_->answer = Fill("李四");
  page_->Add();
  Select({1});
  page_->answer = Fill("张学友友");
  page_->Edit();
  // One error box per refused store: two in all.
  EXPECT_EQ(Messages(), (Texts{"错误:保存歌星失败！", "错误:保存歌星失败！"}));
  EXPECT_EQ(Cells(1), (Texts{"王菲菲", "张学友", "小王子", "张三"}));
}

TEST_F(SingerPageTest, DialogRefusesEmptyTakenAndOutOfRangeInput) {
  struct Case {
    bool add;
    QString name;
    QString count;
    std::string message;
  };
  // Each case is expected to keep the dialog open and show exactly one box with its message.
  const Case cases[] = {
      {true, "王菲", "", "输入错误:此歌星已输入，请确认!"},
      {true, "王菲", "", "输入错误:此歌星已输入，请确认!"},
      {false, "张学友", "", "输入错误:此歌星已输入，请确认!"},  // editing row 0 into row 1's name
      {true, "", "", "输入错误:歌手名输入不能为空，请输入!"},
      {true, "新人", "10001", "输入错误:请输入一个介于 0 和 10000 之间的整数。"},
  };
  for (const Case& c : cases) {
    // Row 0 is selected so that Edit has a row to work on.
    Select({0});
    // Only boxes shown after this point belong to the current case.
    const std::size_t before = boxes_.Requests().size();
    bool stayed = false;
    page_->answer = [&](QDialog& dialog) {
      dialog.findChild<QLineEdit*>("edit1081")->setText(c.name);
      if (!c.count.isEmpty()) dialog.findChild<QLineEdit*>("edit1084")->setText(c.count);
      dialog.accept();
      // A refused accept leaves the dialog open, so its result is not Accepted.
      stayed = dialog.result() != QDialog::Accepted;
      return dialog.result();
    };
    c.add ? page_->Add() : page_->Edit();
    EXPECT_TRUE(stayed) << c.message;
    const Texts messages = Messages();
    EXPECT_EQ(Texts(messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end()), Texts{c.message});
    // No case changes the table.
    EXPECT_EQ(Stored(), (Texts{"王菲", "张学友", "小王子"}));
  }
  // Renaming a singer to its own name in another case is no conflict.
  Select({0});
  // Row 0 is given its own name, which the duplicate check must not count as taken.
  page_->answer = Fill("王菲");
  page_->Edit();
  EXPECT_EQ(List().RowCount(), 3);
}

TEST_F(SingerPageTest, FindsByNameAndCategoryThenRefreshes) {
  struct Case {
    QString name;
    // Item n is Type n-1: item 7 is Type 6 (小王子) and item 1 is Type 0 (张学友).
    int category_item;  // 0 "所有"
    Texts names;
  };
  const Case cases[] = {{"王", 0, {"王菲", "小王子"}}, {"王", 7, {"小王子"}}, {"", 1, {"张学友"}},
                        {"'", 0, {}}, {"", 0, {"王菲", "张学友", "小王子"}}};
  for (const Case& c : cases) {
    page_->answer = [&](QDialog& dialog) {
      // Every Find dialog opens on "所有"; the last category chosen is not carried over.
      EXPECT_EQ(dialog.findChild<QComboBox*>("combo1084")->currentText(), "所有");
      dialog.findChild<QLineEdit*>("edit1083")->setText(c.name);
      dialog.findChild<QComboBox*>("combo1084")->setCurrentIndex(c.category_item);
      dialog.accept();
      return dialog.result();
    };
    page_->Find();
    EXPECT_EQ(Cells(1), c.names) << c.name.toStdString() << " " << c.category_item;
  }
  page_->answer = Fill("王");  // any find, then refresh shows all again
  page_->Refresh();
  // Refresh drops the find condition and lists all three rows again.
  EXPECT_TRUE(page_->Condition().empty());
  EXPECT_EQ(Cells(1).size(), 3u);
  EXPECT_TRUE(boxes_.Requests().empty());
}

// A confirmed delete removes the selected rows from both the list and the table; rows that the
// database refuses to delete stay in both, with one error box. Answering No deletes nothing.
TEST_F(SingerPageTest, DeletesOnlyWhatTheDatabaseDeleted) {
  // Adds a fourth row with ID 4 and a NULL name.
  ASSERT_TRUE(venue_.Run(u"insert into Singer (Name) values (NULL)"));
  Select({1});
  page_->Delete();
  EXPECT_EQ(Cells(0), (Texts{"1", "3"}));
  EXPECT_EQ(Cells(1), (Texts{"王菲", "小王子"}));
  EXPECT_EQ(Stored(), (Texts{"王菲", "小王子"}));  // the row without a name went too
  // One Yes/No confirmation per Delete; the recorder answers Yes.
  EXPECT_EQ(Messages(), Texts{"提问:此操作将会删除选定的歌星,是否继续?"});

  ASSERT_TRUE(venue_.Run(u"create trigger keep before delete on Singer when old.Name='小王子' "
                         u"begin select raise(abort, 'kept'); end"));
  // 王菲 can go, but the trigger keeps 小王子, so only one row remains.
  Select({0, 1});
  page_->Delete();
  EXPECT_EQ(Cells(1), (Texts{"小王子"}));
  EXPECT_EQ(Stored(), (Texts{"小王子"}));
  EXPECT_EQ(Messages().back(), "错误:删除歌星失败！");

  // From here on, the confirmation is refused.
  boxes_.SetAnswer(system::kIdNo);
  Select({0});
  page_->Delete();
  EXPECT_EQ(List().RowCount(), 1);
}

TEST_F(SingerPageTest, SelectionShowsNameAndPicture) {
  // The picture is looked up as Singer/<name>.jpg under the venue folder.
  QImage(40, 30, QImage::Format_RGB32).save(QString::fromStdString((venue_.Folder() / "Singer" / "张学友.jpg").string()));
  Select({1});
  EXPECT_EQ(List().SelectedCount(), 1);
  EXPECT_EQ(List().NextSelectedRow(-1), 1);
  EXPECT_EQ(page_->SelectedName(), "张学友");
  EXPECT_TRUE(page_->Picture()->HasPicture());
  // Selecting another row as well keeps the name and picture of the first one.
  List().SelectRow(2);  // a second row: unchanged
  EXPECT_EQ(page_->SelectedName(), "张学友");
  EXPECT_TRUE(page_->Picture()->HasPicture());
  Select({0});  // no picture file
  EXPECT_EQ(page_->SelectedName(), "王菲");
  EXPECT_FALSE(page_->Picture()->HasPicture());
}

TEST_F(SingerPageTest, ListKeysWithOrWithoutShift) {
  struct Case {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int dialogs;
  };
  // F, Shift+F and Insert each open one dialog; A and Shift+R open none.
  const Case cases[] = {{Qt::Key_F, {}, 1}, {Qt::Key_F, Qt::ShiftModifier, 1}, {Qt::Key_Insert, {}, 1},
                        {Qt::Key_A, {}, 0}, {Qt::Key_R, Qt::ShiftModifier, 0}};
  for (const Case& c : cases) {
    page_->dialogs = 0;
    QTest::keyClick(&List(), c.key, c.modifiers);
    EXPECT_EQ(page_->dialogs, c.dialogs) << c.key;
  }
  QTest::keyClick(&List(), Qt::Key_A);
  // Plain A selects all three rows.
  EXPECT_EQ(List().SelectedCount(), 3);
}

TEST_F(SingerPageTest, RecountsTheShownSingers) {
  int number = 900000;
  // The SongIDs run from 900001; 王菲 appears in three songs, once of them twice in the same song.
  for (const char* singer : {"王菲", "王菲/张学友", "王菲/王菲", "张学友友", "", "小王子"}) {
    ASSERT_TRUE(venue_.Run(text::Utf8ToUtf16("insert into Song (SongID,Name,Singer) values ('" + std::to_string(++number) +
                                             "','x','" + singer + "')")));
  }
  page_->answer = [](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("edit1083")->setText("王菲");
    dialog.accept();
    return dialog.result();
  };
  // Finds only 王菲, so the first Recount updates that singer alone.
  page_->Find();  // the recount counts the singers shown
  page_->Recount();
  EXPECT_EQ(Messages(), (Texts{"提问:此操作可能需要几分钟时间，是否继续?", "信息:扫描完成!"}));
  // 王菲 gets 3: each song that names the singer counts once, even 王菲/王菲. The others keep 0.
  EXPECT_EQ(Stored(u"SongCount"), (Texts{"3", "0", "0"}));
  // Recount drops the find condition and restores the button's text.
  EXPECT_TRUE(page_->Condition().empty());
  EXPECT_EQ(page_->findChild<QPushButton*>("button1079")->text(), "扫描歌曲数(&S)");
  page_->Recount();
  // A full recount gives 张学友 1 (from 王菲/张学友; 张学友友 is not counted) and 小王子 1.
  EXPECT_EQ(Stored(u"SongCount"), (Texts{"3", "1", "1"}));
  EXPECT_EQ(Cells(4), (Texts{"   3", "   1", "   1"}));
}

// Seven dBase records, one of them marked deleted, are imported into a table that already holds
// 王菲. 周杰伦, 五月天, Long and Mr$M are added; the deleted record, A/B and the duplicate 王菲 are not.
TEST_F(SingerPageTest, ImportsADbaseFile) {
  const std::filesystem::path file = venue_.Base() / "singers.dbf";
  const std::string script = R"(
import dbf, sys
t = dbf.Table(sys.argv[1], 'NAME C(30); SEX C(10); PINYIN C(20)', codepage='cp936', dbf_type='db3')
t.open(dbf.READ_WRITE)
for r in [('周杰伦', '男', ''), ('删除者', '女', ''), ('A/B', '男', ''), ('王菲', '女', ''),
          ('五月天', '乐队', ''), ('Long', '女', 'ABCDEFGHIJKLMNOPQ'), ('Mr$M', '外星', '')]:
    t.append(r)
dbf.delete(t[1])
t.close()
)";
  const std::filesystem::path maker = venue_.Base() / "make_singers.py";
  std::ofstream(maker) << script;
  // Needs python3 with the dbf module; a nonzero exit stops the test.
  ASSERT_EQ(std::system(("/usr/bin/python3 '" + maker.string() + "' '" + file.string() + "'").c_str()), 0);
  std::ifstream in(file, std::ios::binary);
  // Snapshot of the file, used to check that the import leaves it unchanged.
  const std::string before{std::istreambuf_iterator<char>(in), {}};

  page_->import_file = QString::fromStdString(file.string());
  page_->Import();
  EXPECT_EQ(Messages(), Texts{"信息:导入成功，共处理7条记录，导入4条记录!"});
  EXPECT_EQ(Stored(), (Texts{"王菲", "张学友", "小王子", "周杰伦", "五月天", "Long", "Mr$M"}));
  // Long keeps its PINYIN column cut to fifteen letters; Mr$M, with no pinyin, becomes its
  // upper-cased name.
  EXPECT_EQ(Stored(u"PY"), (Texts{"WF", "ZXY", "XWZ", "ZJL", "WYT", "ABCDEFGHIJKLMNO", "MR$M"}));
  // 男 gives 0, 女 gives 1, 乐队 gives 6 and 外星 gives 2.
  EXPECT_EQ(Stored(u"Type"), (Texts{"1", "0", "6", "0", "6", "1", "2"}));
  EXPECT_EQ(Cells(1).size(), 7u);
  // The import button gets its text back after the import.
  EXPECT_EQ(page_->findChild<QPushButton*>("button1025")->text(), "导 入(&I)");
  std::ifstream again(file, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), before);  // read only

  // A path with no file behind it gives the open error.
  page_->import_file = QString::fromStdString((venue_.Base() / "missing.dbf").string());
  page_->Import();
  EXPECT_EQ(Messages().back(), "错误:打开数据库文件失败，请检查!");
}

// A venue's singer file (100,000 records): while it is read the page shows its count in a
// progress window and keeps handling events (a timer of the program runs, the window repaints),
// so the program never looks frozen. With ZR_TEST_CAPTURE set to a folder, the progress window
// is captured there (xwd) while it shows, for a look at it under a real X server.
TEST_F(SingerPageTest, ALargeFileShowsItsProgressWhileTheProgramKeepsRunning) {
  constexpr int kSingers = 100000;
  std::vector<fixtures::DbfRecord> records;
  // Each record gets a different name, so none of them is skipped as a duplicate.
  for (int i = 0; i < kSingers; ++i) records.push_back({{{"NAME", "歌手" + std::to_string(i)}, {"SEX", "男"}}});
  const std::filesystem::path file = venue_.Base() / "many.dbf";
  fixtures::WriteDbf(file, {{"NAME", 'C', 30, 0}, {"SEX", 'C', 10, 0}, {"PINYIN", 'C', 20, 0}}, records);

  int ticks = 0;
  std::vector<int> shown_counts;
  QTimer program_timer;
  // These ticks can only happen if the import lets the event loop run.
  QObject::connect(&program_timer, &QTimer::timeout, [&] {
    ++ticks;
    for (QProgressDialog* progress : page_->findChildren<QProgressDialog*>()) {
      if (!progress->isVisible() || !progress->labelText().startsWith(QStringLiteral("处理:"))) continue;
      // mid(3) drops the three characters of "处理:", leaving the count.
      shown_counts.push_back(progress->labelText().mid(3).toInt());
      const QByteArray folder = qgetenv("ZR_TEST_CAPTURE");
      // Captures only once, on the third reading.
      if (!folder.isEmpty() && shown_counts.size() == 3) {
        const std::string capture = "xwd -id " + std::to_string(progress->window()->winId()) + " -out '" +
                                    folder.toStdString() + "/singer_import_progress.xwd'";
        EXPECT_EQ(std::system(capture.c_str()), 0);
      }
    }
  });
  program_timer.start(100);
  page_->import_file = QString::fromStdString(file.string());
  page_->Import();
  program_timer.stop();
  EXPECT_EQ(Messages(), Texts{"信息:导入成功，共处理100000条记录，导入100000条记录!"});
  // More than three ticks at 100 ms means events were processed for over 300 ms of the import.
  EXPECT_GT(ticks, 3);
  ASSERT_GE(shown_counts.size(), 2u);
  EXPECT_GT(shown_counts.front(), 0);
  // The shown count never goes down, and it grows at least once.
  EXPECT_TRUE(std::is_sorted(shown_counts.begin(), shown_counts.end()));
  EXPECT_LT(shown_counts.front(), shown_counts.back());
  // The progress window is gone once Import returns.
  for (QProgressDialog* progress : page_->findChildren<QProgressDialog*>()) EXPECT_FALSE(progress->isVisible());
}

}  // namespace
}  // namespace zr::admin
