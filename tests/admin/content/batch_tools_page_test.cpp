/*
 * Tests the batch tools page (DLG_Func_AOther) only through its Qt controls: each test clicks
 * buttons by numeric id, reads edits and group titles, and checks the message boxes that
 * RecordingMessageBoxes records. TestBatchPage overrides the folder, save and open dialogs, so a
 * test sets the answer before a click and afterwards reads back the titles and filters those
 * dialogs were given. The fixture makes a venue with an empty songs folder, starts the setup
 * sheet, builds and shows the page on it, and activates the page. Messages are compared as
 * "caption:text" UTF-8 strings in the order they were raised.
 */
#include "admin/content/batch_tools_page.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <fstream>

#include "admin/app/setup_base.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using testing::AdminVenue;
using Texts = std::vector<std::string>;

// The page with its dialogs answered by the test.
class TestBatchPage : public DLG_Func_AOther {
 public:
  using DLG_Func_AOther::DLG_Func_AOther;
  // The fixture calls this last in SetUp, after the page is shown.
  void Init() { Activate(); }
  // Returned by every PickFolder call, so one value fills any browse edit.
  QString folder;
  // Returned by PickSaveFile; its second member is the chosen filter's index, and index 1 is the
  // one the export test calls the second filter.
  SaveChoice save;
  QString open;
  QStringList titles;     // folder browser titles asked
  QStringList filters;    // the filters of the last file dialog

 protected:
  // Records each title, so a test can tell which prompt each browse button used.
  QString PickFolder(const QString& title) override {
    titles << title;
    return folder;
  }
  // The initial file name is put ahead of the filters, so one list checks both; an empty initial
  // name shows up as an empty first entry.
  SaveChoice PickSaveFile(const QString& initial, const QStringList& f) override {
    filters = f;
    filters.prepend(initial);
    return save;
  }
  // Open dialogs get no initial name here, so filters holds only the filter list.
  QString PickOpenFile(const QStringList& f) override {
    filters = f;
    return open;
  }
};

class BatchToolsPageTest : public ::testing::Test {
 protected:
  // The order matters: the songs folder must exist before a test types it into an edit, and the
  // sheet must exist before the page is built on it.
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    songs_ = venue_.Base() / "songs";
    fs::create_directories(songs_);
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    page_ = std::make_unique<TestBatchPage>(sheet_.get());
    page_->resize(760, 520);
    page_->show();
    page_->Init();
  }
  // Destroys the page before the sheet it was built on.
  void TearDown() override {
    page_.reset();
    sheet_.reset();
  }
  QLineEdit* Edit(int id) { return page_->Control<QLineEdit>("edit", id); }
  QString Group(int id) { return page_->Control<QGroupBox>("group", id)->title(); }
  void Click(int id) { page_->Control<QPushButton>("button", id)->click(); }
  // Joins caption and text with a colon and converts to UTF-8, so expectations can be plain string
  // literals.
  Texts Messages() {
    Texts texts;
    for (const auto& r : boxes_.Requests()) texts.push_back(text::Utf16ToUtf8(r.caption + u":" + r.text));
    return texts;
  }
  QString Songs() { return QString::fromStdString(songs_.string()); }

  AdminVenue venue_{"batch_page"};
  fs::path songs_;
  // Every question is answered Yes until a test calls SetAnswer.
  system::RecordingMessageBoxes boxes_{system::kIdYes};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<TestBatchPage> page_;
};

// Each case pairs a run button with the edit that should take the focus after its error; buttons
// 1139 and 1168 both need the folder edit 1140 first.
TEST_F(BatchToolsPageTest, EmptyInputsAreRefusedWithTheFocusOnTheirEdit) {
  struct Case {
    int button;
    int focus;
    const char* message;
  };
  const Case cases[] = {
      {1139, 1140, "错误:原文件路径不能为空，请输入!"}, {1168, 1140, "错误:原文件路径不能为空，请输入!"},
      {1143, 1144, "错误:原文件路径不能为空，请输入!"}, {1150, 1151, "错误:原文件路径不能为空，请输入!"},
      {1153, 1154, "错误:原文件路径不能为空，请输入!"}, {1157, 1156, "错误:原文件路径不能为空，请输入!"},
      {1160, 1159, "错误:原文件路径不能为空，请输入!"}, {1163, 1164, "错误:原文件路径不能为空，请输入!"},
      {1167, 1166, "错误:原文件路径不能为空，请输入!"}, {1170, 1171, "错误:音量文件名称不能为空，请输入!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    // Counting before each click proves that one click raises exactly one box.
    const auto before = boxes_.Requests().size();
    Click(c.button);
    ASSERT_EQ(boxes_.Requests().size(), before + 1);
    EXPECT_EQ(Messages().back(), c.message);
    EXPECT_EQ(page_->focusWidget(), Edit(c.focus));
  }
  // An empty prefix, once the folder is given.
  Edit(1140)->setText(Songs());
  // With the folder filled in, both buttons get past the folder check and fail on the prefix edit
  // 1002 instead.
  Click(1139);
  Click(1168);
  const Texts messages = Messages();
  EXPECT_EQ(Texts(messages.end() - 2, messages.end()),
            (Texts{"错误:去除内容不能为空，请输入!", "错误:增加前缀内容不能为空，请输入!"}));
  EXPECT_EQ(page_->focusWidget(), Edit(1002));
}

TEST_F(BatchToolsPageTest, ToolsReportTheirCountsAndCaptions) {
  // The start values: check 1146 ticked, no old-code songs, and 89 and 93 in edits 1003 and 1004.
  EXPECT_TRUE(page_->Control<QCheckBox>("check", 1146)->isChecked());
  EXPECT_EQ(Group(1145), "已有歌库0首(旧编码)");
  EXPECT_EQ(Edit(1003)->text(), "89");
  EXPECT_EQ(Edit(1004)->text(), "93");

  Edit(1140)->setText(Songs());
  Edit(1002)->setText("AQ_");
  Click(1168);  // an empty folder
  // The files appear only after the first click, which fails on the empty folder. Adding AQ_ then
  // renames the two OLD files (AQ_x already has it), stripping renames all three, and importing
  // counts three songs.
  for (const char* name : {"OLD00001.mp2", "OLD00002.mp2", "AQ_x.mp2"}) std::ofstream(songs_ / name) << name;
  Click(1168);
  Click(1139);
  // Import reads its own folder edit, 1144, not 1140.
  Edit(1144)->setText(Songs());
  Click(1143);
  EXPECT_EQ(Messages(), (Texts{"错误:增加文件名前缀错误，可能是因为文件夹是空的!", "信息:增加文件名前缀成功，共转换2个文件!",
                               "信息:去除文件名前缀成功，共转换3个文件!",
                               "信息:导入已有歌库成功!信息如下:\r\n处理文件:3\r\n导入歌曲:3\r\n改名歌曲:0"}));
  EXPECT_EQ(Group(1145), "已有歌库3首(旧编码)");

  // Export under the second filter: a UTF-16 list.
  const fs::path list = venue_.Base() / "old.txt";
  page_->save = {QString::fromStdString(list.string()), 1};
  Click(1148);
  // The empty first entry is the initial file name given to the save dialog.
  EXPECT_EQ(page_->filters, (QStringList{"", "DBF Files (*.dbf)", "TXT Files (*.txt)", "All Files (*.*)"}));
  EXPECT_EQ(Messages().back(), "信息:导出已有歌库成功,共导出3条记录!\r\n导出文件为:" + list.string() + "!");
  // Two bytes per character: 23 characters give 46 bytes, so the file holds no byte-order mark.
  EXPECT_EQ(fs::file_size(list), (10u + 10u + 3u) * 2u);  // "OLD00001\r\n" twice and "x\r\n"

  // Clearing asks first; No keeps the rows.
  boxes_.SetAnswer(system::kIdNo);
  // With No the three rows stay; the Yes click that follows empties the table.
  Click(1147);
  EXPECT_EQ(Group(1145), "已有歌库3首(旧编码)");
  boxes_.SetAnswer(system::kIdYes);
  Click(1147);
  EXPECT_EQ(Group(1145), "已有歌库0首(旧编码)");
  // The question uses Yes/No buttons with the second, No, as the default.
  EXPECT_EQ(boxes_.Requests().back().style, system::kMbYesNo | system::kMbIconQuestion | system::kMbDefButton2);
}

// A song dated 2020 gets the fixed reset date, and no box is raised at any point.
TEST_F(BatchToolsPageTest, ResetDatesRunsWithoutAQuestionOrAMessage) {
  ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID,SrcCode,AddDate) values ('000001','ABCD0001','2020-05-06 07:08:09')"));
  Click(1161);
  EXPECT_TRUE(boxes_.Requests().empty());
  EXPECT_EQ(venue_.Column(u"select * from AllSong", u"AddDate"), Texts{"2004-01-01 10:00:00"});
}

TEST_F(BatchToolsPageTest, VolumesRefuseABaseAtOrBelowZero) {
  Edit(1171)->setText(QString::fromStdString((venue_.Base() / "v.xls").string()));
  // "x" fails as a number before the range check; "0" and "-1" fail the greater-than-zero rule;
  // focus returns to edit 1004 each time.
  for (const char* base : {"0", "-1", "x"}) {
    SCOPED_TRACE(base);
    Edit(1004)->setText(base);
    Click(1170);
    EXPECT_EQ(Messages().back(), std::string(base) == "x" ? "错误:请输入一个数字。" : "错误:基准音量必须大于0，请输入!");
    EXPECT_EQ(page_->focusWidget(), Edit(1004));
  }
  Edit(1004)->setText("93");
  // A valid base gets as far as opening the workbook, which does not exist.
  Click(1170);
  EXPECT_EQ(Messages().back(), "错误:打开文件:" + (venue_.Base() / "v.xls").string() + "\n产生错误!");
}

TEST_F(BatchToolsPageTest, BrowseButtonsFillTheirEdits) {
  // Each pair is a browse button and the edit it fills.
  const std::pair<int, int> browsers[] = {{1141, 1140}, {1142, 1144}, {1149, 1151}, {1152, 1154},
                                          {1155, 1156}, {1158, 1159}, {1162, 1164}};
  page_->folder = Songs();
  for (const auto& [button, edit] : browsers) {
    Click(button);
    EXPECT_EQ(Edit(edit)->text(), Songs()) << button;
  }
  EXPECT_EQ(page_->titles, (QStringList{"请选择去前缀文件所在路径：", "请选择歌曲所在路径(旧编码)：",
                                        "请选择去前缀文件所在路径：", "请选择编码8->6文件所在路径：",
                                        "请选择编码6->8文件所在路径：", "请选择编码6->8文件所在路径：",
                                        "请选择检测DVD大小的所在路径："}));
  // The save dialog for 1165 starts at ErrSong.txt; the open dialog for 1169 asks for .xls files.
  page_->save = {"/tmp/ErrSong.txt", 0};
  Click(1165);
  EXPECT_EQ(Edit(1166)->text(), "/tmp/ErrSong.txt");
  EXPECT_EQ(page_->filters, (QStringList{"ErrSong.txt", "TXT Files (*.txt)", "All Files (*.*)"}));
  page_->open = "/tmp/v.xls";
  Click(1169);
  EXPECT_EQ(Edit(1171)->text(), "/tmp/v.xls");
  EXPECT_EQ(page_->filters, (QStringList{"xls Files (*.xls)", "All Files (*.*)"}));
}

}  // namespace
}  // namespace zr::admin
