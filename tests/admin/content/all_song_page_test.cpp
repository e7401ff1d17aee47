// The master song table page and its edit dialog on a venue made by the installer's stand-in,
// driven through their controls, with dialogs answered and message boxes recorded by the test.
#include "admin/content/all_song_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <fstream>
#include <functional>

#include "admin/app/setup_base.h"
#include "admin/content/all_song_edit_dlg.h"
#include "admin/controls/column_sort_list.h"
#include "admin_venue.h"
#include "song_page_support.h"
#include "platform/media/test_probes.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "platform/widgets/video_widget.h"
#include "tests/shared/fixtures/media_fixtures.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using testing::AdminVenue;
using testing::Child;
using testing::Confirm;
using Texts = std::vector<std::string>;

// Replaces the two hooks that would wait on a user. ExecDialog hands the live dialog to the test's
// `answer` callback instead of running it modally. ChooseDbfFile returns the preset `dbf_file`.
// Init lets the fixture run the protected Activate step after the page is shown.
class TestAllSongPage : public CAllSongPage {
 public:
  using CAllSongPage::CAllSongPage;
  // Set by each test before it starts an add, edit or find. It gets the open dialog and may fill
  // in and accept it; its return value is what the page takes as the dialog's result.
  std::function<int(QDialog&)> answer;
  QString dbf_file;
  void Init() { Activate(); }

 protected:
  // With no answer set, every dialog counts as rejected, so no dialog ever waits for input and no
  // data changes.
  int ExecDialog(QDialog& dialog) override { return answer ? answer(dialog) : QDialog::Rejected; }
  QString ChooseDbfFile() override { return dbf_file; }
};

class AllSongPageTest : public ::testing::Test {
 protected:
  // The order matters. The venue must exist before the singer row and Fill add data. Fill runs
  // before the page is built, so Init's first load already sees those rows. The singer row lets
  // add dialogs name an existing singer, which keeps the "singer does not exist" question from
  // appearing.
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_TRUE(venue_.Run(u"insert into Singer (Name,PY,Type,SongCount) values ('王菲','WF',1,0)"));
    // A hook for subclasses to add files and rows before the page loads; the preview fixture
    // overrides it.
    Fill();
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    page_ = std::make_unique<TestAllSongPage>(sheet_.get());
    page_->resize(780, 560);
    page_->show();
    page_->Init();
  }
  // The page is destroyed before the sheet whose pointer it was built from, so it never outlives
  // that sheet.
  void TearDown() override {
    page_.reset();
    sheet_.reset();
  }
  virtual void Fill() {}

  CColumnSortList& List() { return *page_->List(); }
  // Returns the texts of one list column, one entry per row, in the list's current order.
  Texts Cells(int column) { return testing::ColumnTexts(List(), column); }
  // The message boxes shown, from the `from`th on.
  Texts Messages(std::size_t from = 0) { return testing::MessageTexts(boxes_, from); }
  // Clears the selection first, so afterwards exactly the named rows are selected.
  void Select(std::initializer_list<int> rows) {
    List().UnselectAllRows();
    for (int row : rows) List().SelectRow(row);
  }
  // Sends the key to the list widget itself, so the page's key handling for the list runs.
  void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&List(), static_cast<Qt::Key>(key), modifiers);
  }
  // Finds an info label by object name "label" plus the id; for example, 1172 looks up
  // "label1172".
  QString LabelText(int id) { return Child<QLabel>(*page_, ("label" + std::to_string(id)).c_str())->text(); }

  // Records every message box and answers Yes unless a test calls SetAnswer or replaces the sink.
  // It is declared before the page, so it is built before the page and destroyed after it.
  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"allsong_page"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<TestAllSongPage> page_;
};

TEST_F(AllSongPageTest, AddNumbersByLanguageAndFillsTitleSteps) {
  EXPECT_EQ(List().ColumnCount(), 11);
  EXPECT_EQ(List().RowCount(), 0);
  // The number follows the language; title typing fills pinyin and word count.
  page_->answer = [](QDialog& dialog) {
    // The number field is read-only, so the only way to change it is by picking a language.
    auto* number = Child<QLineEdit>(dialog, "edit1063");
    auto* language = Child<QComboBox>(dialog, "combo1066");
    EXPECT_TRUE(number->isReadOnly());
    EXPECT_EQ(number->text(), "100000");
    language->setCurrentText(QStringLiteral("粤语"));
    EXPECT_EQ(number->text(), "200000");
    language->setCurrentText(QStringLiteral("其它"));
    EXPECT_EQ(number->text(), "700000");
    language->setCurrentIndex(0);
    EXPECT_EQ(number->text(), "100000");

    auto* title = Child<QLineEdit>(dialog, "edit1065");
    auto* words = Child<QComboBox>(dialog, "combo1068");
    auto* pinyin = Child<QLineEdit>(dialog, "edit1069");
    // Gives the word-count choice and pinyin expected for each typed title. The bracketed "(live)"
    // adds neither words nor letters, so the first title counts 4. Ten characters land on the top,
    // nine-and-over choice.
    const struct {
      const char* title;
      const char* words;
      const char* pinyin;
    } typed[] = {{"四个字儿 (live)", "4字歌", "SGZE"},
                 {"一二三四五六七八九十", "9字及以上", "YESSWLQBJS"},
                 {"月亮代表心", "5字歌", "YLDBX"}};
    // The last title typed is the one saved, which is why the row later shows 月亮代表心 with word
    // count 5.
    for (const auto& t : typed) {
      title->setText(QString::fromUtf8(t.title));
      EXPECT_EQ(words->currentText().toStdString(), t.words) << t.title;
      EXPECT_EQ(pinyin->text().toStdString(), t.pinyin) << t.title;
    }
    Child<QLineEdit>(dialog, "edit1070")->setText(QStringLiteral("王菲"));
    // Choosing the last entry of combo1067 is what stores the Type of 10 that is checked after the
    // save.
    Child<QComboBox>(dialog, "combo1067")->setCurrentIndex(Child<QComboBox>(dialog, "combo1067")->count() - 1);
    return Confirm(dialog);
  };
  page_->OnAddSong();
  EXPECT_EQ(Messages(), Texts{});
  ASSERT_EQ(Cells(1), Texts{"100000"});
  EXPECT_EQ(Cells(3), Texts{"月亮代表心"});
  // The word count is shown right-aligned in three characters, so 5 appears as "  5".
  EXPECT_EQ(Cells(8), Texts{"  5"});
  EXPECT_EQ(venue_.Column(u"select Type||'/'||WordNum||'/'||PY as v from AllSong", u"v"), Texts{"10/5/YLDBX"});
  // Only the length of AddDate is checked, so the exact time of the stamp does not matter.
  EXPECT_EQ(venue_.Column(u"select AddDate from AllSong", u"AddDate")[0].size(), 19u);

  // The next one is n + 1; a full range is refused and the dialog stays open.
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,Name,Lang) values ('299999','满',1)"));
  int tried = 0;
  page_->answer = [&](QDialog& dialog) {
    EXPECT_EQ(Child<QLineEdit>(dialog, "edit1063")->text(), "100001");
    Child<QLineEdit>(dialog, "edit1065")->setText(QStringLiteral("歌"));
    Child<QComboBox>(dialog, "combo1066")->setCurrentText(QStringLiteral("粤语"));
    // With that range full, accept shows the error and does not set the dialog's result to
    // Accepted. The callback therefore returns Rejected itself.
    dialog.accept();
    ++tried;
    EXPECT_FALSE(dialog.result() == QDialog::Accepted);
    return QDialog::Rejected;
  };
  // Counts the boxes shown so far, so only boxes from this add are compared.
  const std::size_t shown = boxes_.Requests().size();
  page_->OnAddSong();
  EXPECT_EQ(tried, 1);
  EXPECT_EQ(Messages(shown), Texts{"错误:该语种的歌曲编号已用完，不能再添加歌曲!"});
  // Still one row: nothing was added, and the row inserted directly into the table is not listed
  // because no refresh ran.
  EXPECT_EQ(List().RowCount(), 1);
}

TEST_F(AllSongPageTest, EmptyTitleAndMissingSingerKeepTheDialogOpen) {
  int asked_singer = 0;
  // The first singer question is answered No and the second Yes. Any other box must be the
  // empty-title error.
  system::SetMessageBoxSink([&](const system::MessageBoxRequest& request) {
    if (request.text == u"所输入的演唱歌手不存在，是否继续？") {
      ++asked_singer;
      EXPECT_EQ(request.style & system::kMbDefButton2, system::kMbDefButton2) << "No is the default";
      return asked_singer == 1 ? system::kIdNo : system::kIdYes;
    }
    EXPECT_EQ(text::Utf16ToUtf8(request.caption + u":" + request.text), "输入有误:歌曲名称不能为空,请输入!");
    return system::kIdOk;
  });
  page_->answer = [](QDialog& dialog) {
    dialog.accept();  // no title
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    Child<QLineEdit>(dialog, "edit1065")->setText(QStringLiteral("无名歌手的歌"));
    Child<QLineEdit>(dialog, "edit1070")->setText(QStringLiteral("不存在"));
    // The singer is unknown and the answer is No, so the dialog is not accepted.
    dialog.accept();  // No: stays open
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // Accepting again asks the singer question a second time; the Yes answer saves, so
    // asked_singer ends at 2.
    return Confirm(dialog);  // Yes
  };
  page_->OnAddSong();
  EXPECT_EQ(asked_singer, 2);
  EXPECT_EQ(Cells(4), Texts{"不存在"});
}

TEST_F(AllSongPageTest, EditUpdatesInPlaceAndRefusedWritesShowTheBox) {
  // Row 0 has a DBCount of 3. The middle row has no SongID.
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,Name,Singer,Lang,Type,HC,WordNum,PY,DBCount) values "
                         u"('100000','A1','老歌','王菲',0,1,0,2,'LG',3),(NULL,NULL,'没编号',NULL,0,1,0,3,'MBH',0),"
                         u"('100001','A2','另一首','王菲',0,1,0,3,'LYS',0)"));
  page_->OnRefresh();
  ASSERT_EQ(List().RowCount(), 3);
  Select({0});
  // Selecting a row fills the info labels from its record; Lang 0 shows as 国语 and HC 0 as 原 唱.
  EXPECT_EQ(LabelText(1172), "编号:100000");
  EXPECT_EQ(LabelText(1175), "语别:国语");
  EXPECT_EQ(LabelText(1180), "音轨:原 唱");
  page_->answer = [](QDialog& dialog) {
    EXPECT_EQ(Child<QLineEdit>(dialog, "edit1063")->text(), "100000");
    Child<QLineEdit>(dialog, "edit1065")->setText(QStringLiteral("新名字"));
    // Unlike in the add dialog, changing the title here leaves the stored pinyin LG in place.
    EXPECT_EQ(Child<QLineEdit>(dialog, "edit1069")->text(), "LG") << "an edit keeps the pinyin";
    Child<QLineEdit>(dialog, "edit1224")->setText(QStringLiteral("42"));
    Child<QComboBox>(dialog, "combo1067")->setCurrentIndex(Child<QComboBox>(dialog, "combo1067")->count() - 1);
    return Confirm(dialog);
  };
  // Space on the list opens the edit dialog for the selected row.
  Key(Qt::Key_Space);
  EXPECT_EQ(List().RowCount(), 3);
  EXPECT_EQ(Cells(3)[0], "新名字");
  EXPECT_EQ(Cells(10)[0], "42");
  // One concatenated value checks the new name, the Type of 10 from the last combo entry and the
  // DBCount of 42 from edit1224.
  EXPECT_EQ(venue_.Column(u"select Name||Type||DBCount as v from AllSong where SongID='100000'", u"v"), Texts{"新名字1042"});

  // A write the table refuses: the box, and the list as the table is.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse_update before update on AllSong begin select raise(abort,'no'); end"));
  ASSERT_TRUE(venue_.Run(u"create trigger refuse_insert before insert on AllSong begin select raise(abort,'no'); end"));
  page_->answer = [](QDialog& dialog) {
    Child<QLineEdit>(dialog, "edit1065")->setText(QStringLiteral("不会保存"));
    Child<QLineEdit>(dialog, "edit1070")->setText(QStringLiteral("王菲"));
    return Confirm(dialog);
  };
  page_->OnEditSong();
  EXPECT_EQ(Messages(), Texts{"错误:保存歌曲失败！"});
  // The list keeps the old name because it shows what is in the table, not what was typed in the
  // dialog.
  EXPECT_EQ(Cells(3)[0], "新名字");
  page_->OnAddSong();
  // The failed add shows a second box, and neither the list nor the table gains a row.
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(List().RowCount(), 3);
  EXPECT_EQ(venue_.Column(u"select count(*) as n from AllSong", u"n"), Texts{"3"});
}

TEST_F(AllSongPageTest, DeleteTakesTheSelectedKeysAndTheRowsWithoutANumberAndAsksFirst) {
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,Name) values ('100000','一'),(NULL,'没编号'),('100001','二'),"
                         u"('100002','三')"));
  // Creates a media file for 100000 so the test can check later that deleting the song leaves the
  // file on disk.
  std::ofstream(venue_.Folder() / "Song" / "100000.zrv") << "x";
  page_->OnRefresh();
  ASSERT_EQ(List().RowCount(), 4);
  Select({0});
  // Answering No to the question leaves all four rows in place.
  boxes_.SetAnswer(system::kIdNo);
  Key(Qt::Key_Delete);
  ASSERT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_EQ(Messages()[0], "提问:此操作将会删除选定的歌曲,是否继续?");
  EXPECT_EQ(boxes_.Requests()[0].style, system::kMbYesNo | system::kMbIconQuestion);
  EXPECT_EQ(List().RowCount(), 4);

  boxes_.SetAnswer(system::kIdYes);
  // Two rows are deleted. Each delete by number also takes every row without a number, so only
  // 100001 remains.
  Select({0, 3});
  page_->OnDeleteSongs();
  EXPECT_EQ(Cells(1), (Texts{"100001"})) << "the row without a number went with the first delete";
  // Column 0 holds the row's position, so the single remaining row shows 1.
  EXPECT_EQ(Cells(0), (Texts{"1"}));
  EXPECT_EQ(venue_.Column(u"select ifnull(SongID,'null') as v from AllSong order by v", u"v"), (Texts{"100001"}));
  EXPECT_TRUE(fs::exists(venue_.Folder() / "Song" / "100000.zrv")) << "files stay";
  EXPECT_FALSE(page_->Busy());

  // A refused delete keeps its row in the list.
  ASSERT_TRUE(venue_.Run(u"create trigger refuse before delete on AllSong begin select raise(abort,'no'); end"));
  Select({0});
  page_->OnDeleteSongs();
  EXPECT_EQ(Cells(1), (Texts{"100001"}));
  EXPECT_EQ(Messages().back(), "错误:以下歌曲删除失败:\r\n100001");
}

// With nothing selected, the question is still asked and answered Yes, but no row goes.
TEST_F(AllSongPageTest, DeleteWithoutASelectionAsksAndThenDoesNothing) {
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,Name) values ('100000','一')"));
  page_->OnRefresh();
  List().UnselectAllRows();
  Key(Qt::Key_Delete);
  EXPECT_EQ(Messages(), Texts{"提问:此操作将会删除选定的歌曲,是否继续?"});
  EXPECT_EQ(List().RowCount(), 1);
  EXPECT_EQ(venue_.Column(u"select SongID from AllSong", u"SongID"), Texts{"100000"});
}

TEST_F(AllSongPageTest, SortFindKeysAndMenu) {
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,Name,Type,DBCount) values ('100000','xa1','b',90,1),"
                         u"('100001','B2','a',95,9),('100002','A12','c',9,5),('100003','Z','d',99,0)"));
  page_->OnRefresh();
  auto* sort = Child<QComboBox>(*page_, "combo1133");
  ASSERT_EQ(sort->count(), 10);
  // Sort index 9 orders by DBCount descending (9, 5, 1, 0), as the list query for sort row 9 does.
  sort->setCurrentIndex(9);  // "点播"
  EXPECT_EQ(Cells(1), (Texts{"100001", "100002", "100000", "100003"}));
  EXPECT_EQ(Cells(10), (Texts{"9", "5", "1", "0"}));
  // Returns to index 0 so the find results that follow are in number order.
  sort->setCurrentIndex(0);

  page_->answer = [](QDialog& dialog) {
    auto* src = Child<QLineEdit>(dialog, "edit1037");
    EXPECT_TRUE(src->isVisibleTo(&dialog)) << "mode 1 shows the source number";
    Child<QComboBox>(dialog, "combo1032")->setCurrentText(QStringLiteral("电影-所有"));
    return Confirm(dialog);
  };
  // Types 90, 95 and 99 match the chosen type, and type 9 does not, so 100002 drops out.
  Key(Qt::Key_F, Qt::ShiftModifier);
  EXPECT_EQ(Cells(1), (Texts{"100000", "100001", "100003"}));
  page_->answer = [](QDialog& dialog) {
    Child<QLineEdit>(dialog, "edit1037")->setText(QStringLiteral("a1"));
    return Confirm(dialog);
  };
  // 100002 (type 9) is back, so the earlier type filter does not apply to this search. The source
  // text a1 matches xa1 and A12 regardless of case.
  Key(Qt::Key_F);
  EXPECT_EQ(Cells(1), (Texts{"100000", "100002"}));
  // Shift+R lists every row again and resets the find criteria to their defaults.
  Key(Qt::Key_R, Qt::ShiftModifier);
  EXPECT_EQ(List().RowCount(), 4);
  EXPECT_EQ(page_->Criteria(), SongFindCriteria{});

  // Both A and Shift+A select all four rows.
  for (Qt::KeyboardModifiers shift : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
    List().UnselectAllRows();
    Key(Qt::Key_A, shift);
    EXPECT_EQ(List().SelectedCount(), 4);
  }
  List().UnselectAllRows();
  Texts items;
  // Each call builds a new menu. With no selection, edit and delete are disabled; " (grey)" marks
  // them in the collected texts, and the labels keep their padding spaces.
  const std::unique_ptr<QMenu> menu = page_->ListMenu();
  for (QAction* action : menu->actions()) {
    items.push_back(action->isSeparator() ? "-" : action->text().toStdString() + (action->isEnabled() ? "" : " (grey)"));
  }
  EXPECT_EQ(items, (Texts{" 添加歌曲 ", " 修 改  (grey)", " 删 除  (grey)", "-", " 查找... ", " 刷 新 "}));
  Select({0});
  EXPECT_TRUE(page_->ListMenu()->actions()[1]->isEnabled());
  EXPECT_TRUE(page_->ListMenu()->actions()[2]->isEnabled());
  // Insert opens the add dialog; other letters do nothing.
  int dialogs = 0;
  page_->answer = [&](QDialog&) {
    ++dialogs;
    return QDialog::Rejected;
  };
  Key(Qt::Key_Insert);
  Key(Qt::Key_S);
  EXPECT_EQ(dialogs, 1);
}

// A venue whose container is named in other case than its number's file name; the preview
// plays to headless renderers.
class AllSongPagePreviewTest : public AllSongPageTest {
 protected:
  // Copies the media under an upper-case extension so the case-insensitive file lookup is
  // exercised; 100002 gets no file. A failed ASSERT here only ends Fill.
  void Fill() override {
    ASSERT_TRUE(fixtures::HaveFfmpeg());
    ASSERT_TRUE(fixtures::EngineMedia().ok);
    fs::copy_file(fixtures::EngineMedia().zrv, venue_.Folder() / "Song" / "100001.ZRV");
    ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,Name) values ('100001','有歌'),('100002','没文件')"));
  }
  // The preview plays into it until TearDown closes the page, so it outlives the test body.
  media::ToneMeter meter;
};

TEST_F(AllSongPagePreviewTest, PlaysTheSelectedSongsContainerFoundWithoutCase) {
  // The headless renderers feed the meter, so the sound can be measured without any devices.
  page_->Preview().Player().SetRenderers(media::HeadlessWith(meter));
  auto* play = Child<QPushButton>(*page_, "button1168");
  EXPECT_FALSE(play->isEnabled());
  // Automatic play is off, so selecting a row starts nothing and the play button stays disabled.
  Select({0});  // automatic play is off when the page opens
  EXPECT_FALSE(play->isEnabled());
  EXPECT_EQ(LabelText(1173), "歌名:有歌");

  // Turns automatic play on; after this, selecting a row that has a file starts playback.
  Child<QCheckBox>(*page_, "check1214")->setChecked(true);
  Select({1});  // no file: nothing plays
  EXPECT_FALSE(play->isEnabled());
  Select({0});
  ASSERT_TRUE(play->isEnabled());
  EXPECT_EQ(play->text(), "暂 停");
  meter.Reset();
  // The dominant frequency measured is 440 before button1169 switches the track and 880 after it.
  EXPECT_EQ(meter.Dominant(0), 440);
  Child<QPushButton>(*page_, "button1169")->click();
  EXPECT_EQ(LabelText(1180), "音轨:伴 唱");
  meter.Reset();
  EXPECT_EQ(meter.Dominant(0), 880);

  // With two rows selected, playback stops and the player holds no graph.
  Select({0, 1});
  EXPECT_FALSE(play->isEnabled());
  EXPECT_EQ(page_->Preview().Player().Graph(), nullptr);
  // With no selection, each label falls back to its caption alone.
  List().UnselectAllRows();
  EXPECT_EQ(LabelText(1172), "编号:");
  EXPECT_EQ(LabelText(1180), "音轨:");
}

// The page in a sheet larger than its design (a maximised window): the video plays in box 1166
// where the controls were laid out, not at the template's place over the list, and follows the
// box when the page changes size again.
TEST_F(AllSongPagePreviewTest, TheVideoSitsInItsBoxInALargerPageAndFollowsIt) {
  // Rebuilds the page at a larger size than the fixture used.
  page_.reset();
  page_ = std::make_unique<TestAllSongPage>(sheet_.get());
  page_->resize(1340, 690);
  page_->show();
  page_->Init();
  // Lets layout and resize events run before any geometry is read.
  QCoreApplication::processEvents();
  auto* box = Child<QWidget>(*page_, "group1166");
  QWidget* video = page_->Preview().Video();
  ASSERT_NE(video, nullptr);
  // An x past 580 shows the box moved right with the wider page.
  EXPECT_GT(box->x(), 780 - 200) << "the box is anchored to the right edge";
  EXPECT_EQ(video->geometry(), box->geometry());
  // The list's top rows stay uncovered.
  EXPECT_FALSE(video->geometry().intersects(List().geometry()));

  page_->Preview().Player().SetRenderers(media::HeadlessWith(meter));
  Child<QCheckBox>(*page_, "check1214")->setChecked(true);
  Select({0});
  ASSERT_TRUE(Child<QPushButton>(*page_, "button1168")->isEnabled());
  // The sizes end back at 780x560; the video must match the box after each resize.
  for (const QSize size : {QSize(1000, 640), QSize(1366, 700), QSize(780, 560)}) {
    page_->resize(size);
    QCoreApplication::processEvents();
    EXPECT_EQ(video->geometry(), box->geometry()) << size.width() << "x" << size.height();
  }
}

}  // namespace
}  // namespace zr::admin
