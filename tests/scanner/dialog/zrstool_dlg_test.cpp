/*
 * Tests the scanner's ZRS tool dialog by clicking its buttons and reading back its edits, the
 * message boxes it raised, its scan session and the files it wrote. A subclass answers the folder
 * and save-file pickers from fields the tests set, and counts how often each picker was asked.
 * Each test gets its own song tree with a venue's singer folders, a shown dialog and a recorder of
 * message boxes. The tests cover browsing and rescanning, exporting with a start number, the
 * maintain button's enabling, and the session's integer parsing.
 */
#include "scanner/dialog/zrstool_dlg.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <algorithm>
#include <QPushButton>

#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/dbf/dbf_file.h"
#include "song_tree.h"
#include "venue_fixture.h"

namespace fs = std::filesystem;
using zr::scanner::testing::SongTree;

namespace {

// The dialog with its two pickers answering from the test.
class TestDialog : public zr::scanner::CZRSToolDlg {
 public:
  // Returned by PickFolder; a test sets it before clicking Browse, and an empty value makes the
  // dialog behave as if the browser was cancelled.
  QString folder;
  QString saveFile;
  // The pick counters show whether a click reached a picker at all; Rescan must never open one,
  // and Export must not open one before its checks pass.
  int folderPicks = 0;
  int savePicks = 0;

 protected:
  QString PickFolder() override {
    ++folderPicks;
    return folder;
  }
  QString PickSaveFile() override {
    ++savePicks;
    return saveFile;
  }
};

// SetUp fills the tree with the venue's songs before showing the dialog, so a browse or rescan in
// any test finds the same 4 singers and 16 songs.
class ZRSToolDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeVenue();
    dialog_.show();
  }

  QLineEdit* Edit(const char* name) { return dialog_.findChild<QLineEdit*>(name); }
  // ASSERT_NE here ends only this helper, but it still fails the test and names the missing
  // button.
  void Click(const char* name) {
    auto* button = dialog_.findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    button->click();
  }
  // Every recorded message box text in the order raised, as UTF-8, so a test can compare the whole
  // sequence at once.
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& request : boxes_.Requests()) texts.push_back(zr::text::Utf16ToUtf8(request.text));
    return texts;
  }

  SongTree tree_{"dialog"};
  TestDialog dialog_;
  zr::system::RecordingMessageBoxes boxes_;
};

using Texts = std::vector<std::string>;

TEST_F(ZRSToolDlgTest, ShowsTheTemplatesTexts) {
  EXPECT_EQ(dialog_.windowTitle(), "ZRS Tool v0.22");
  EXPECT_EQ(Edit("editRoot")->text(), "");
  EXPECT_EQ(Edit("editStartNumber")->text(), "900001");
  const std::pair<const char*, const char*> buttons[] = {{"buttonBrowse", "..."},
                                                         {"buttonRescan", "重新读取"},
                                                         {"buttonExport", "导出ZRS文件"},
                                                         {"buttonMaintain", "维护歌曲库"}};
  for (auto [name, text] : buttons) EXPECT_EQ(dialog_.findChild<QPushButton*>(name)->text(), text) << name;
}

TEST_F(ZRSToolDlgTest, BrowsingScansAtOnceAndShowsTheFolderWithASlash) {
  std::string picked = tree_.Root();
  // The root ends in '/'; dropping it checks that the dialog shows the browsed folder with the
  // slash put back.
  picked.pop_back();
  dialog_.folder = QString::fromStdString(picked);
  Click("buttonBrowse");
  EXPECT_EQ(Edit("editRoot")->text().toStdString(), tree_.Root());
  EXPECT_EQ(Messages(), Texts{"找到4位歌手\n16首有效歌曲"});
  EXPECT_EQ(boxes_.Requests().at(0).caption, u"ZRSTool");

  // Cancelling the browser, or a one-character path, changes nothing.
  for (const char* none : {"", "/"}) {
    dialog_.folder = none;
    Click("buttonBrowse");
  }
  EXPECT_EQ(Edit("editRoot")->text().toStdString(), tree_.Root());
  EXPECT_EQ(boxes_.Requests().size(), 1u);
  // The two ignored browses left the first scan in place.
  ASSERT_NE(dialog_.Session().LastScan(), nullptr);
  EXPECT_EQ(dialog_.Session().LastScan()->SongCount(), 16);

  // A browsed folder that cannot be listed empties the result without a word.
  dialog_.folder = QString::fromStdString((tree_.Path() / "gone").string());
  Click("buttonBrowse");
  EXPECT_EQ(boxes_.Requests().size(), 1u);
  EXPECT_EQ(dialog_.Session().LastScan()->SongCount(), 0);
}

// The export names the files it left out of the song list and why, ten at the most, then their
// count.
TEST_F(ZRSToolDlgTest, TheExportNamesTheFilesItLeftOut) {
  // Root plus "Singer A/" plus 130 characters plus ".mpg" is past 128 bytes, and the emoji cannot
  // be written in GBK, so 12 files are scanned as songs (28 = 16 + 12) but left out of the written
  // list.
  const std::string longName(130, 'x');
  tree_.File("Singer A/" + longName + ".mpg");
  for (int i = 0; i < 11; ++i) tree_.File("邓丽君/\xF0\x9F\x98\x80" + std::to_string(i) + ".mpg");
  dialog_.folder = QString::fromStdString(tree_.Root());
  Click("buttonBrowse");
  ASSERT_EQ(Messages(), Texts{"找到4位歌手\n28首有效歌曲"});
  dialog_.saveFile = QString::fromStdString((tree_.Path() / "odd").string());
  Click("buttonExport");
  ASSERT_EQ(Messages().size(), 2u);
  const std::string message = Messages()[1];
  EXPECT_EQ(message.rfind("ZRS文件已写入, 共16首\n以下歌曲文件的路径无法写入ZRS文件,没有列入:\n", 0), 0u) << message;
  EXPECT_NE(message.find(tree_.Root() + "Singer A/" + longName + ".mpg (路径超过128字节)"), std::string::npos) << message;
  EXPECT_NE(message.find("(含有GBK编码以外的字符)"), std::string::npos) << message;
  const std::string tail = "\n……共12个文件";
  // Only ten of the twelve names are listed; the tail gives the full count.
  EXPECT_EQ(message.substr(message.size() - tail.size()), tail) << message;
  // The two counts, the heading, ten names and the total.
  EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1 + 10 + 1) << message;
  zr::CDbfFile dbf;
  ASSERT_EQ(dbf.Open(tree_.Path() / "odd.zrs"), 1);
  EXPECT_EQ(dbf.GetRecordCount(), 16);
}

TEST_F(ZRSToolDlgTest, RescanUsesTheTypedRoot) {
  Click("buttonRescan");  // empty: nothing at all
  EXPECT_TRUE(Messages().empty());

  // A missing folder yields "目录不存在", the first expected message.
  Edit("editRoot")->setText(QString::fromStdString((tree_.Path() / "nowhere").string()));
  Click("buttonRescan");
  Edit("editRoot")->setText(QString::fromStdString(tree_.Root() + "邓丽君"));
  Click("buttonRescan");  // its sub-folders are none, its files are in the root: no songs
  Edit("editRoot")->setText(QString::fromStdString(tree_.Root()));
  // "9x" is not an integer, yet the rescan below still reports the full tree.
  Edit("editStartNumber")->setText("9x");
  Click("buttonRescan");  // the bad number is reported, and the scan runs all the same
  EXPECT_EQ(Messages(), (Texts{"目录不存在", "找到0位歌手\n0首有效歌曲", "Please enter an integer.",
                                  "找到4位歌手\n16首有效歌曲"}));
  EXPECT_EQ(dialog_.folderPicks, 0);
}

TEST_F(ZRSToolDlgTest, ExportWritesTheLastScan) {
  dialog_.saveFile = QString::fromStdString((tree_.Path() / "list").string());
  Click("buttonExport");  // before any scan
  EXPECT_EQ(Messages(), Texts{"没有有效歌曲"});
  EXPECT_EQ(dialog_.savePicks, 0);

  Edit("editRoot")->setText(QString::fromStdString(tree_.Root()));
  Click("buttonRescan");
  Edit("editStartNumber")->setText("abc");
  Click("buttonExport");
  EXPECT_EQ(Messages().back(), "Please enter an integer.");
  EXPECT_EQ(dialog_.savePicks, 0);

  // Surrounding blanks are trimmed, as ParseInteger's " 12 " case shows, and the first record
  // takes the number 900100.
  Edit("editStartNumber")->setText(" 900100 ");
  Click("buttonExport");
  EXPECT_EQ(dialog_.savePicks, 1);
  zr::CDbfFile written;
  ASSERT_EQ(written.Open(tree_.Path() / "list.zrs"), 1);
  EXPECT_EQ(written.GetRecordCount(), 16);
  ASSERT_EQ(written.GoTop(), 1);
  EXPECT_EQ(written.GetField("SONGID"), "900100");

  // 16 songs from 999990 run to 1000005, which is past six digits, so the dialog refuses before
  // writing.
  Edit("editStartNumber")->setText("999990");
  Click("buttonExport");
  EXPECT_EQ(Messages().back(), "歌曲编号超出6位数字,请修改ZRS文件起始编号");

  // An empty save name acts as a cancel, which must raise no message box.
  dialog_.saveFile = "";
  const std::size_t before = boxes_.Requests().size();
  Edit("editStartNumber")->setText("1");
  Click("buttonExport");  // cancelled in the save dialog
  EXPECT_EQ(boxes_.Requests().size(), before);
}

TEST_F(ZRSToolDlgTest, MaintainBringsTheInstalledSongTableInLine) {
  // The installed song table starts empty, so maintaining adds all 16 songs and deletes none.
  zr::scanner::testing::Venue venue("dialog");
  ASSERT_TRUE(venue.Made());
  auto* maintain = dialog_.findChild<QPushButton*>("buttonMaintain");
  EXPECT_FALSE(maintain->isEnabled());  // before a scan
  dialog_.folder = QString::fromStdString(tree_.Root());
  Click("buttonBrowse");
  EXPECT_TRUE(maintain->isEnabled());
  Click("buttonMaintain");
  EXPECT_EQ(Messages(), (Texts{"找到4位歌手\n16首有效歌曲", "删除0首无效歌曲\n新增16首有效歌曲"}));
  EXPECT_EQ(venue.Column(u"select count(*) as n from Song", u"n"), Texts{"16"});
}

// The maintain button is offered only for the folder that was read, while the edit shows it.
TEST_F(ZRSToolDlgTest, MaintainIsOfferedOnlyAfterASuccessfulScanOfTheShownRoot) {
  auto* maintain = dialog_.findChild<QPushButton*>("buttonMaintain");
  struct Step {
    std::string typed;
    bool rescan;
    bool offered;
  };
  std::string unslashed = tree_.Root();
  unslashed.pop_back();
  const Step steps[] = {
      {tree_.Root(), false, false},                            // typed, not read yet
      {tree_.Root(), true, true},                              // read
      {unslashed, false, true},                                // the same folder spelt another way
      {tree_.Root() + "./", false, true},
      {tree_.Root() + "Singer A", false, false},               // another folder
      {tree_.Root(), false, true},                             // back to the one that was read
      {(tree_.Path() / "nowhere").string(), true, false},      // "目录不存在": the result is empty
      {tree_.Root(), false, false},                            // the failed scan replaced the good one
  };
  // SCOPED_TRACE names the typed path of the failing step, and marks a step that clicked Rescan.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.typed + (step.rescan ? " (read)" : ""));
    Edit("editRoot")->setText(QString::fromStdString(step.typed));
    if (step.rescan) Click("buttonRescan");
    EXPECT_EQ(maintain->isEnabled(), step.offered);
  }
}

TEST(ScanSession, ParsesIntegersAsTheDialogDoes) {
  using zr::scanner::CScanSession;
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"900001", 900001}, {" 12 ", 12}, {"-5", -5}, {"+7", 7}, {"", std::nullopt}, {"  ", std::nullopt},
      {"1.5", std::nullopt}, {"12a", std::nullopt}, {"99999999999", std::nullopt}};
  for (auto [text, number] : cases) EXPECT_EQ(CScanSession::ParseInteger(text), number) << text;
}

}  // namespace
