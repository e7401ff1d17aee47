// The Song page on a venue filled at test time, with its dialogs answered and its message boxes
// recorded by the test.
#include "admin/pages/song_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <functional>

#include "admin/app/setup_base.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/dialogs/song_dialogs.h"
#include "admin_venue.h"
#include "song_page_support.h"
#include "platform/media/test_probes.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "platform/widgets/video_widget.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/setup_table.h"
#include "shared/records/song_table.h"
#include "shared/records/transaction.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using testing::AdminVenue;
using testing::Child;
using testing::Confirm;
using Texts = std::vector<std::string>;

// The page with its dialogs and file pickers answered by the test.
class TestSongPage : public CSongPage {
 public:
  using CSongPage::CSongPage;
  // Answers every dialog the page opens, in place of the user; tests set it before each action
  // that shows one.
  std::function<int(QDialog&)> answer;
  // What PickBatchFiles hands back instead of a file picker; empty unless a test fills it, as
  // BatchAddNumbersOnAsPopSongs does.
  QStringList batch_files;
  // Counts ShowHelp calls; ListsSortsAndFilters expects exactly one after the page starts.
  int helps = 0;
  // Exposes the protected Activate to the tests; SetUp calls it only after the page is sized and
  // shown.
  void Init() { Activate(); }

 protected:
  // With no answer set, every dialog comes back Rejected, so a test that forgets to set one sees
  // the cancel path.
  int ExecDialog(QDialog& dialog) override { return answer ? answer(dialog) : QDialog::Rejected; }
  void ShowHelp() override { ++helps; }
  QStringList PickBatchFiles() override { return batch_files; }
};

class SongPageTest : public ::testing::Test {
 protected:
  // The order matters: the venue and its rows exist before the sheet and page are built, so the
  // page's first list already holds whatever FillSongs (or a subclass's override) stored.
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_TRUE(venue_.Run(u"insert into Singer (Name,PY,Type,SongCount) values ('王菲','WF',1,0)"));
    FillSongs();
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    page_ = std::make_unique<TestSongPage>(sheet_.get());
    page_->resize(780, 560);
    page_->show();
    page_->Init();
  }
  // The page is released before the sheet it was built on, so it never outlives the sheet it was
  // handed.
  void TearDown() override {
    page_.reset();
    sheet_.reset();
  }

  // 2000 songs: every third a dance song (80..89), singers and names in a few groups.
  virtual void FillSongs() {
    // All 2000 inserts share one transaction committed once at the end; subclasses replace this
    // whole method to start from other rows.
    records::CTransaction transaction(venue_.Database());
    CAdoRecordset table;
    table.SetConnection(&venue_.Database());
    ASSERT_EQ(table.Open(u"Song", db::kCmdTable), 1);
    for (int i = 0; i < 2000; ++i) {
      records::SongRow song;
      // Because 7 and 2000 share no factor, i*7 % 2000 gives every number 100000..101999 once, out
      // of order: i=1 gives 100007, i=286 gives 2002 % 2000, so 100002.
      song.SongID = text::Utf8ToUtf16(std::to_string(100000 + (i * 7) % 2000));
      // Every tenth name carries "Love", 200 rows in all; the case-blind name filter later counts
      // exactly these.
      song.Name = text::Utf8ToUtf16((i % 10 == 0 ? "Love歌" : "歌") + std::to_string(i));
      song.Singer = i % 4 == 0 ? u"王菲" : u"张学友";
      // Every third row is a dance type in 80..89, the rest 1..6: i=30 gives 80 + 0 = 80, i=31
      // gives 1 + 31 % 6 = 2.
      song.Type = i % 3 == 0 ? 80 + i % 10 : 1 + i % 6;
      song.Lang = i % 7;
      song.WordNum = 1 + i % 9;
      song.PY = u"G";
      // Plays run 0..99, so the most-requested sort starts at 99 and ends at 0.
      song.DBCount = i % 100;
      // Rows where i is a multiple of 5 are recommended; row 0 is one and row 1 is not, which the
      // first test checks by row image.
      song.Hit = i % 5 == 0;
      ASSERT_TRUE(records::AddSongRow(table, song));
    }
    table.Close();
    ASSERT_TRUE(transaction.Commit());
  }

  CColumnSortList& List() { return *page_->List(); }
  // Texts of one column for every row, in the order the list shows them.
  Texts Cells(int column) { return testing::ColumnTexts(List(), column); }
  Texts Messages() { return testing::MessageTexts(boxes_); }
  void Select(std::initializer_list<int> rows) {
    List().UnselectAllRows();
    for (int row : rows) List().SelectRow(row);
  }
  // Finds a song by its number in column 1 of the list as shown; -1 when it is not listed.
  int RowOf(const std::string& id) {
    const Texts ids = Cells(1);
    const auto found = std::find(ids.begin(), ids.end(), id);
    return found == ids.end() ? -1 : static_cast<int>(found - ids.begin());
  }
  // Labels are found by object name "label" plus the number, e.g. "label1158".
  QString LabelText(int id) { return Child<QLabel>(*page_, ("label" + std::to_string(id)).c_str())->text(); }
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { QTest::keyClick(&List(), static_cast<Qt::Key>(key), modifiers); }

  // Declared first, so it is built before and destroyed after the venue, sheet and page; it
  // records every box and answers Yes until a test calls SetAnswer.
  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"songpage"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<TestSongPage> page_;
};

// Default order is the table's, so row 0 is song i=0 and the row numbers run 1..2000.
TEST_F(SongPageTest, ListsSortsAndFilters) {
  ASSERT_EQ(List().RowCount(), 2000);
  EXPECT_EQ(Cells(0).front(), "1");
  EXPECT_EQ(Cells(0).back(), "2000");
  EXPECT_EQ(List().RowImage(0), 0);  // song 0 is recommended
  EXPECT_EQ(List().RowImage(1), -1);
  // The help may arrive after the page has started, so the test waits up to 5 s for exactly one
  // call.
  EXPECT_TRUE(QTest::qWaitFor([&] { return page_->helps == 1; }, 5000));

  auto* sort = Child<QComboBox>(*page_, "combo1132");
  ASSERT_EQ(sort->count(), 12);
  sort->setCurrentIndex(1);  // "歌曲编号"
  Texts ids = Cells(1);
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  // Numbers sort as text here, and 100000 (from i=0) is the smallest.
  EXPECT_EQ(ids.front(), "100000");
  sort->setCurrentIndex(9);  // "点播": most requested first
  // The plays column is right-aligned to four characters, so the top count 99 reads "  99".
  EXPECT_EQ(Cells(9).front(), "  99");
  EXPECT_EQ(Cells(9).back(), "   0");

  // Find "舞曲-所有" and a singer: the whole decade 80..89 of that singer, and nothing else.
  page_->answer = [](QDialog& dialog) {
    // Type and singer together: 王 matches only 王菲, since every other row has 张学友.
    Child<QComboBox>(dialog, "combo1032")->setCurrentText(QStringLiteral("舞曲-所有"));
    Child<QLineEdit>(dialog, "edit1035")->setText(QStringLiteral("王"));
    // edit1037 must be hidden in this dialog; the test only checks that, not what it holds.
    EXPECT_FALSE(Child<QLineEdit>(dialog, "edit1037")->isVisibleTo(&dialog));
    return Confirm(dialog);
  };
  page_->OnFindSongs();
  ASSERT_GT(List().RowCount(), 0);
  // Every listed type must start with 舞曲-, so all of 80..89 passed, not only 80.
  for (const std::string& type : Cells(5)) EXPECT_TRUE(type.starts_with("舞曲-")) << type;
  for (const std::string& singer : Cells(3)) EXPECT_EQ(singer, "王菲");
  // Name filter typed in small letters matches without case.
  page_->answer = [](QDialog& dialog) {
    // The earlier type and singer are not set here; the count of 200 shows they no longer narrow
    // the list.
    Child<QLineEdit>(dialog, "edit1030")->setText(QStringLiteral("love"));
    return Confirm(dialog);
  };
  // Shift+F opens the find dialog through the keyboard; 200 is the tenth of 2000 names carrying
  // "Love", matched though "love" was typed in small letters.
  Key(Qt::Key_F, Qt::ShiftModifier);
  EXPECT_EQ(List().RowCount(), 200);
  // R rebuilds the full list and returns the criteria to their default-constructed value.
  Key(Qt::Key_R);
  EXPECT_EQ(List().RowCount(), 2000);
  EXPECT_EQ(page_->Criteria(), SongFindCriteria{});

  // A selects every row with Shift held or not; the selection is cleared first so each pass proves
  // itself.
  for (Qt::KeyboardModifiers shift : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    List().UnselectAllRows();
    Key(Qt::Key_A, shift);
    EXPECT_EQ(List().SelectedCount(), 2000);
  }
  // From here the boxes answer No, so Shift+S stops at its question and the question is the only
  // message recorded.
  boxes_.SetAnswer(system::kIdNo);
  Key(Qt::Key_S, Qt::ShiftModifier);
  EXPECT_EQ(Messages(), Texts{"提问:此操作可能需要几分钟时间，是否继续?"});
}

TEST_F(SongPageTest, MenusAndThePrintSeam) {
  List().UnselectAllRows();
  // With nothing selected the menu greys out the two entries that need a selected row.
  std::unique_ptr<QMenu> menu = page_->ListMenu();
  Texts items;
  for (QAction* action : menu->actions()) {
    // Separators become "-" and disabled entries gain " (grey)", so one vector comparison covers
    // order, text and state.
    items.push_back(action->isSeparator() ? "-" : action->text().toStdString() + (action->isEnabled() ? "" : " (grey)"));
  }
  EXPECT_EQ(items, (Texts{" 添加歌曲 ", " 批量添加 ", " 修 改  (grey)", " 删 除  (grey)", "-", " 查找... ", " 刷 新 "}));

  CAdoRecordset* handed = nullptr;
  // The handler replaces the page's printing; only the recordset it receives is kept.
  page_->SetPrintListHandler([&](CAdoRecordset& second) { handed = &second; });
  std::unique_ptr<QMenu> lists = page_->SongListMenu();
  ASSERT_EQ(lists->actions().size(), 5);
  EXPECT_EQ(lists->actions()[1]->text(), " 打印歌单 ");
  // The address check shows the print entry hands over the page's own second recordset, not a
  // copy.
  lists->actions()[1]->trigger();
  EXPECT_EQ(handed, &page_->SecondRecordset());
}

TEST_F(SongPageTest, ControlsFollowTheSheetAtAnySizeAndTheVideoShowsOverItsArea) {
  // A page sized by the sheet before it starts: the list grows, the preview keeps to the right and
  // the buttons to the bottom, measured from the template.
  TestSongPage page(sheet_.get());
  // Read before any resize, so this is the page's own template size, and the positions below are
  // the template's.
  const QSize form = page.size();
  QWidget* list = Child<QWidget>(page, "list1008");
  QWidget* area = Child<QWidget>(page, "group1155");
  QWidget* add = Child<QWidget>(page, "button1006");
  QWidget* sort = Child<QWidget>(page, "combo1132");
  const QRect listAt = list->geometry(), areaAt = area->geometry(), addAt = add->geometry(), sortAt = sort->geometry();
  // A size larger than the template from the start; the loop below then checks two growths against
  // the template positions.
  page.resize(form + QSize(120, 60));
  page.show();
  page.Init();
  EXPECT_TRUE(page.Video()->isVisible());
  // Both growths are measured from the same template rectangles: with 420 x 300 the list is 420
  // wider and 300 taller, the preview area 420 to the right, and the button and sort box 300
  // lower.
  for (const QSize grown : {QSize(120, 60), QSize(420, 300)}) {
    SCOPED_TRACE(grown.width());
    page.resize(form + grown);
    // Lets the resize reach the layout before the geometries are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->geometry(), listAt.adjusted(0, 0, grown.width(), grown.height()));
    EXPECT_EQ(area->geometry(), areaAt.translated(grown.width(), 0));
    EXPECT_EQ(add->geometry(), addAt.translated(0, grown.height()));
    EXPECT_EQ(sort->geometry(), sortAt.translated(0, grown.height()));
    // The video widget must cover the preview group exactly at every size.
    EXPECT_EQ(page.Video()->geometry(), area->geometry());
  }
}

TEST_F(SongPageTest, BatchAddNumbersOnAsPopSongs) {
  // A self-added number already in the table, so the batch continues from 900010.
  ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name) values ('900010','A')"));
  page_->OnRefresh();
  const int before = List().RowCount();
  // The files are only names handed to the page; the add does not need them to exist.
  page_->batch_files = {"/songs/一.mpg", "/songs/二.avi", "/songs/三.mp3"};
  page_->OnBatchAdd();
  ASSERT_EQ(List().RowCount(), before + 3);
  // The first added row follows the old last row, numbered one above 900010.
  EXPECT_EQ(Cells(1)[static_cast<std::size_t>(before)], "900011");
  EXPECT_EQ(Cells(1).back(), "900013");
  // Batch rows are type 1, which the list shows as 流行.
  EXPECT_EQ(Cells(5).back(), "流行");
  EXPECT_EQ(Cells(0).back(), std::to_string(before + 3));
  // The test's ids all have six digits, so comparing them as text in SQL keeps numeric order.
  EXPECT_EQ(venue_.Column(u"select Type from Song where SongID>'900010' order by SongID", u"Type"),
            (Texts{"1", "1", "1"}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SongPageTest, AddEditAndARefusedSave) {
  // Add: the next self-added number, pinyin and word count filled while the title is typed.
  page_->answer = [](QDialog& dialog) {
    // The fixture's numbers are all 100000..101999, so the first self-added number offered is
    // 900000.
    EXPECT_EQ(Child<QLineEdit>(dialog, "edit1026")->text(), "900000");
    EXPECT_TRUE(Child<QCheckBox>(dialog, "check1248")->isHidden());
    Child<QLineEdit>(dialog, "edit1027")->setText(QStringLiteral("月亮代表我的心"));
    Child<QLineEdit>(dialog, "edit1005")->setText(QStringLiteral("王菲"));
    // Typing the title fills pinyin initials and the word-count choice: the title has seven
    // characters, hence 7字歌.
    EXPECT_EQ(Child<QLineEdit>(dialog, "edit1009")->text(), "YLDBWDX");
    EXPECT_EQ(Child<QComboBox>(dialog, "combo1020")->currentText(), "7字歌");
    return Confirm(dialog);
  };
  page_->OnAddSong();
  EXPECT_EQ(Cells(1).back(), "900000");
  // The word-count column is right-aligned to three characters: 7 reads "  7".
  EXPECT_EQ(Cells(7).back(), "  7");
  EXPECT_EQ(venue_.Column(u"select PY from Song where SongID='900000'", u"PY"), Texts{"YLDBWDX"});

  // Edit with the write-back to the master table.
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,Name) values ('100003','总库')"));
  // A master-table row for the song being edited; the name written to it is checked after the
  // save.
  const int row = RowOf("100003");
  ASSERT_GE(row, 0);
  Select({row});
  page_->answer = [](QDialog& dialog) {
    // In the edit dialog check1225 is disabled and edit1022 hidden; this case checks only those
    // two states.
    EXPECT_FALSE(Child<QCheckBox>(dialog, "check1225")->isEnabled());
    EXPECT_FALSE(Child<QLineEdit>(dialog, "edit1022")->isVisibleTo(&dialog));
    Child<QLineEdit>(dialog, "edit1027")->setText(QStringLiteral("新名字"));
    // A negative speed is accepted and stored as it is, -500 in table Song.
    Child<QSpinBox>(dialog, "spin1184")->setValue(-500);
    // With check1248 set the save reaches AllSong too, as the next checks show.
    Child<QCheckBox>(dialog, "check1248")->setChecked(true);
    return Confirm(dialog);
  };
  page_->OnEditSong();
  EXPECT_EQ(Cells(2)[static_cast<std::size_t>(row)], "新名字");
  EXPECT_EQ(venue_.Column(u"select Name from AllSong where SongID='100003'", u"Name"), Texts{"新名字"});
  EXPECT_EQ(venue_.Column(u"select WavSpeed from Song where SongID='100003'", u"WavSpeed"), Texts{"-500"});

  // A save the table refuses: the message, and the row keeps what is stored.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse before update on Song begin select raise(abort,'no'); end"));
  // The trigger aborts every update of table Song, so this save fails whatever it writes.
  page_->answer = [](QDialog& dialog) {
    Child<QLineEdit>(dialog, "edit1027")->setText(QStringLiteral("不会保存"));
    return Confirm(dialog);
  };
  page_->OnEditSong();
  // A failed save shows the error box, and neither the list row nor the table takes the unsaved
  // name.
  EXPECT_EQ(Messages().back(), "错误:保存歌曲失败！");
  EXPECT_EQ(Cells(2)[static_cast<std::size_t>(row)], "新名字");
  EXPECT_EQ(venue_.Column(u"select Name from Song where SongID='100003'", u"Name"), Texts{"新名字"});
}

TEST_F(SongPageTest, AnEditKeepsPlaysCountedMeanwhileAndTheInformationFollowsTheList) {
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,Name,DBCount) values ('100003','总库',5)"));
  const int row = RowOf("100003");
  ASSERT_GE(row, 0);
  Select({row});
  // Only the caption is checked here; the counts after each save are compared in full below.
  const QString count_before = LabelText(1165);
  EXPECT_TRUE(count_before.startsWith("点播:")) << count_before.toStdString();
  const auto count = [&] {
    return venue_.Column(u"select DBCount from Song where SongID='100003'", u"DBCount");
  };

  // The players count plays while the dialog is open; a save that leaves the count alone keeps
  // them, in the table, the list and the information texts, and in the master table too.
  struct Case {
    // One edit per case: which name to type, what to type in the play count, and what Song and
    // AllSong hold afterwards.
    const char* name;
    const char* count_typed;  // null: the field is left as it was loaded
    const char* stored;
    const char* master;  // the master table's count afterwards
  };
  // First case: the count field keeps the 0..99 value it loaded, yet Song ends at 12 and AllSong
  // keeps its 5; second: a typed 30 reaches both tables.
  const Case cases[] = {{"新名字", nullptr, "12", "5"}, {"又改名", "30", "30", "30"}};
  for (const Case& c : cases) {
    page_->answer = [&](QDialog& dialog) {
      // Runs while the dialog is open, after it has loaded the row, standing in for a player
      // counting a play.
      EXPECT_TRUE(venue_.Run(u"update Song set DBCount=12 where SongID='100003'"));
      Child<QLineEdit>(dialog, "edit1027")->setText(QString::fromUtf8(c.name));
      // A null count_typed leaves the loaded field untouched, so the save must tell "left as
      // loaded" from "typed".
      if (c.count_typed) Child<QLineEdit>(dialog, "edit1188")->setText(QString::fromUtf8(c.count_typed));
      Child<QCheckBox>(dialog, "check1248")->setChecked(true);
      return Confirm(dialog);
    };
    page_->OnEditSong();
    EXPECT_EQ(count(), Texts{c.stored}) << c.name;
    // The list and label show counts as "%4d": 12 becomes "  12".
    const std::string shown = QString::asprintf("%4d", std::stoi(c.stored)).toStdString();
    EXPECT_EQ(Cells(9)[static_cast<std::size_t>(row)], shown);
    EXPECT_EQ(LabelText(1159).toStdString(), std::string("歌名:") + c.name);
    EXPECT_EQ(LabelText(1165).toStdString(), "点播:" + shown);
    EXPECT_EQ(venue_.Column(u"select Name from AllSong where SongID='100003'", u"Name"), Texts{c.name});
    EXPECT_EQ(venue_.Column(u"select DBCount from AllSong where SongID='100003'", u"DBCount"), Texts{c.master});
  }

  // A rebuilt list has no selection: the texts show their captions only.
  for (const auto& rebuild : {std::function<void()>([&] { page_->OnRefresh(); }),
                              std::function<void()>([&] { Child<QComboBox>(*page_, "combo1132")->setCurrentIndex(2); })}) {
    // Selecting fills the information labels; each rebuild, a refresh or a sort change, must clear
    // the selection and leave the captions alone.
    Select({RowOf("100003")});
    ASSERT_EQ(LabelText(1158), "编号:100003");
    rebuild();
    EXPECT_EQ(LabelText(1158), "编号:");
    EXPECT_EQ(LabelText(1159), "歌名:");
    EXPECT_EQ(LabelText(1165), "点播:");
  }
}

class SongPageNamesTest : public SongPageTest {
 protected:
  void FillSongs() override {
    ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name,Singer,WordNum) values "
                           u"('100001','北国之春','千昌夫',4),('100002','爱拼才会赢','叶启田',5),"
                           u"('100003','稻香','周杰伦',2),('100004','月亮代表我的心','邓丽君',7),"
                           u"('100005','Love Story','Taylor Swift',9),('100006','茉莉花','宋祖英',3)"));
  }
  // Clicks 10 px inside the left edge of the column's header section, halfway down, so the click
  // lands on that section.
  void ClickHeader(int column) {
    QHeaderView* header = List().header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  }
};

// A sorted query and a header click put names in the same pinyin order; numbers stay numbers.
TEST_F(SongPageNamesTest, NamesSortInPinyinOrderByQueryAndByHeaderClick) {
  // Chinese names in pinyin order (ai, bei, dao, mo, yue) and the Latin-letter entries after them;
  // the singers follow the same rule.
  const Texts names = {"爱拼才会赢", "北国之春", "稻香", "茉莉花", "月亮代表我的心", "Love Story"};
  const Texts singers = {"邓丽君", "千昌夫", "宋祖英", "叶启田", "周杰伦", "Taylor Swift"};
  auto* sort = Child<QComboBox>(*page_, "combo1132");
  sort->setCurrentIndex(2);  // "歌曲名称"
  EXPECT_EQ(Cells(2), names);
  sort->setCurrentIndex(3);  // "歌星"
  EXPECT_EQ(Cells(3), singers);

  sort->setCurrentIndex(0);  // "无": in the table's order
  // Sort 0 keeps the table's order, so the first row is the first inserted, and the header clicks
  // have something to reorder.
  ASSERT_EQ(Cells(2).front(), "北国之春");
  ClickHeader(2);
  EXPECT_EQ(Cells(2), names);
  ClickHeader(3);
  EXPECT_EQ(Cells(3), singers);
  // Word counts are "%3d" texts but sort as numbers, 2 to 9.
  ClickHeader(7);  // 字数, as "%3d": numbers
  EXPECT_EQ(Cells(7), (Texts{"  2", "  3", "  4", "  5", "  7", "  9"}));
}

class SongPageFilesTest : public SongPageTest {
 protected:
  void FillSongs() override {
    // A second song folder, registered through the player settings, so deletes and scans look in
    // two folders.
    path_folder_ = venue_.Base() / "path1";
    fs::create_directories(path_folder_);
    records::PlayerSettings settings = records::LoadPlayerSettings(venue_.Database());
    settings.Folders = {text::Utf8ToUtf16(path_folder_.string())};
    ASSERT_TRUE(records::SavePlayerSettings(venue_.Database(), settings));
    ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name) values ('100001','A'),('100002','B'),('100003','C')"));
    // 100001 has files in both folders, 100002 one in the venue's Song folder, 100003 none.
    for (const fs::path& file : {venue_.Folder() / "Song" / "100001.zrv", path_folder_ / "100001.zrd",
                                 venue_.Folder() / "Song" / "100002.zrv"}) {
      std::ofstream(file) << "x";
    }
  }
  fs::path path_folder_;
};

TEST_F(SongPageFilesTest, DeleteAsksTwiceBeforeFilesGo) {
  // Row 0 is 100001, the song with files in both folders.
  Select({0});
  EXPECT_EQ(LabelText(1158), "编号:100001");
  // Yes (files too), then the confirmation cancelled: nothing is deleted.
  boxes_.SetAnswer(system::kIdYes);
  // Counts how many times the typed confirmation is asked.
  int confirmations = 0;
  page_->answer = [&](QDialog& dialog) {
    ++confirmations;
    auto* ok = Child<QPushButton>(dialog, "buttonOk");
    auto* edit = Child<QLineEdit>(dialog, "edit1000");
    edit->setText(QStringLiteral("ok"));
    // OK is enabled only for the exact text "OK"; "ok" in small letters is not enough.
    EXPECT_FALSE(ok->isEnabled());
    edit->setText(QStringLiteral("OK"));
    EXPECT_TRUE(ok->isEnabled());
    dialog.reject();
    return dialog.result();
  };
  page_->OnDeleteSongs();
  EXPECT_EQ(confirmations, 1);
  // The question about deleting files defaults to its second button.
  EXPECT_EQ(boxes_.Requests().back().style & system::kMbDefButton2, system::kMbDefButton2);
  EXPECT_EQ(Cells(1), (Texts{"100001", "100002", "100003"}));
  EXPECT_TRUE(fs::exists(path_folder_ / "100001.zrd"));
  // A cancelled confirmation leaves the page out of its busy state.
  EXPECT_FALSE(page_->Busy());
  Select({1});
  EXPECT_EQ(LabelText(1158), "编号:100002");
  // 100002 was inserted without a Lang, and its label reads 国语.
  EXPECT_EQ(LabelText(1161), "语别:国语");

  // Confirmed: the rows go, and their containers from every song folder.
  Select({0, 1});
  // Both rows selected and the confirmation answered: rows and files from both folders go
  // together.
  page_->answer = [](QDialog& dialog) {
    Child<QLineEdit>(dialog, "edit1000")->setText(QStringLiteral("OK"));
    return Confirm(dialog);
  };
  page_->OnDeleteSongs();
  // The one remaining row is renumbered from 1.
  EXPECT_EQ(Cells(1), Texts{"100003"});
  EXPECT_EQ(Cells(0), Texts{"1"});
  EXPECT_FALSE(fs::exists(venue_.Folder() / "Song" / "100001.zrv"));
  EXPECT_FALSE(fs::exists(path_folder_ / "100001.zrd"));
  EXPECT_FALSE(fs::exists(venue_.Folder() / "Song" / "100002.zrv"));
}

TEST_F(SongPageFilesTest, ScanReportsAndOffersTheSingerRecount) {
  // The question, then the result: 100003 has no file; answering Yes would go on to the recount.
  int asked = 0;
  // Replaces the recording boxes for this test: the first box (the question) gets Yes, the second,
  // the result, gets No.
  system::SetMessageBoxSink([&](const system::MessageBoxRequest& request) {
    ++asked;
    EXPECT_TRUE(asked != 2 || request.text.find(u"共找到2首有效的歌曲") != std::u16string::npos)
        << text::Utf16ToUtf8(request.text);
    // No on the result box skips the singer recount it offers.
    return asked == 1 ? system::kIdYes : system::kIdNo;
  });
  // 100003 has no file in either folder, so the scan drops it and reports the other two as valid.
  page_->ScanSongFolders();
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(Cells(1), (Texts{"100001", "100002"}));
  // After the scan the button's caption reads as it did before it started.
  EXPECT_EQ(Child<QPushButton>(*page_, "button1023")->text(), "扫描歌曲改动(&S)");
}

// A venue with one ffmpeg-made container (440 Hz on track 1, 880 Hz on track 2) and a song
// without a file; the preview plays to headless renderers.
class SongPagePreviewTest : public SongPageTest {
 protected:
  void FillSongs() override {
    // The container is made with ffmpeg, so the fixture needs ffmpeg and a built media file before
    // any row is added.
    ASSERT_TRUE(fixtures::HaveFfmpeg());
    ASSERT_TRUE(fixtures::EngineMedia().ok);
    // Only 100001 gets a file, in the venue's Song folder.
    fs::copy_file(fixtures::EngineMedia().zrv, venue_.Folder() / "Song" / "100001.zrv");
    ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name) values ('100001','有歌'),('100002','没文件')"));
  }
  double Position() {
    // Stays -1 if GetPosition leaves it unset.
    double seconds = -1;
    page_->Preview().GetPosition(&seconds);
    return seconds;
  }
  int Heard() {
    // The meter is reset before each reading, so a track switch is not mixed with what played
    // before.
    meter_.Reset();
    return meter_.Dominant(0);
  }
  media::ToneMeter meter_;
};

TEST_F(SongPagePreviewTest, AutoPlaySwitchesSeeksAndStopsOnAMultipleSelection) {
  // Output goes to headless renderers that feed meter_.
  page_->Preview().SetRenderers(media::HeadlessWith(meter_));
  auto* play = Child<QPushButton>(*page_, "button1004");
  auto* seek = Child<QSlider>(*page_, "seek1154");
  EXPECT_FALSE(play->isEnabled());
  // check1213 turns on auto play, so selecting a song with a file starts it.
  Child<QCheckBox>(*page_, "check1213")->setChecked(true);

  // 100002 has no file, so the play button stays disabled.
  Select({1});  // no file: nothing plays
  EXPECT_FALSE(play->isEnabled());
  Select({0});
  ASSERT_TRUE(play->isEnabled());
  // While a song plays the button reads 暂 停, the pause caption; 播 放 comes back after the click
  // below.
  EXPECT_EQ(play->text(), "暂 停");
  EXPECT_EQ(LabelText(1188), "音轨:原 唱");
  // Track 1 of the container is the 440 Hz tone.
  EXPECT_EQ(Heard(), 440);

  // button1005 switches to track 2, the 880 Hz tone.
  Child<QPushButton>(*page_, "button1005")->click();
  EXPECT_EQ(LabelText(1188), "音轨:伴 唱");
  EXPECT_EQ(Heard(), 880);

  EXPECT_TRUE(QTest::qWaitFor([&] { return seek->value() > 0; }, 10000)) << "the seek bar follows the song";
  // SeekTo takes tenths of a percent: 600 of 1000 is 60%, 6 s of the 10 s song, checked to within
  // 1 s.
  page_->SeekTo(600);  // 60% of the 10 s song
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(Position() - 6.0) < 1.0; }, 5000)) << Position();

  play->click();
  EXPECT_EQ(play->text(), "播 放");
  // The pause reaches the sinks asynchronously: the position is taken once it has settled.
  QTest::qWait(300);
  // After a 300 ms settle, two readings 300 ms apart must differ by under 0.2 s.
  const double paused = Position();
  QTest::qWait(300);
  EXPECT_NEAR(Position(), paused, 0.2);

  // A multiple selection stops the preview outright: no enabled button, no position timer and no
  // graph.
  Select({0, 1});
  EXPECT_FALSE(play->isEnabled());
  EXPECT_FALSE(page_->PositionTimerActive());
  EXPECT_EQ(page_->Preview().Graph(), nullptr);
}

}  // namespace
}  // namespace zr::admin
