// The compression page on a made venue: the start checks, a run through the encoder program that
// names the container by the master table, the rename by list and the play list.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include <fstream>

#include "admin/app/setup_base.h"
#include "admin/content/production/comp_song_page.h"
#include "admin_venue.h"
#include "compression_test_support.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

namespace {

namespace fs = std::filesystem;
using namespace zr;
using namespace zr::admin;

// Shorthand for the UTF-16 to UTF-8 conversion used in assertions.
std::string U8(const std::u16string& text) { return text::Utf16ToUtf8(text); }

class CompSongPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    // Two master rows, so list rows for S001 and S002 get their names from the table.
    ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID, SrcCode, Name) values "
                           u"('100001', 'S001', '第一首'), ('100002', 'S002', '第二首')"));
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    source_ = venue_.Base() / "source";
    target_ = venue_.Base() / "target";
    fs::create_directories(source_);
    fs::create_directories(target_);
    // The page is built on the sheet, so the sheet has to exist first.
    page_ = std::make_unique<DLG_Func_CompSong>(sheet_.get());
    page_->Activate();
  }
  void TearDown() override {
    page_.reset();
    sheet_.reset();
  }
  // Edits are found by object name, such as "edit1001".
  QLineEdit* Edit(const char* name) { return page_->findChild<QLineEdit*>(name); }
  void SetText(const char* name, const fs::path& path) { Edit(name)->setText(QString::fromStdString(path.string())); }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& r : boxes_.Requests()) texts.push_back(U8(r.caption + u":" + r.text));
    return texts;
  }

  // Every box is answered OK.
  system::RecordingMessageBoxes boxes_{system::kIdOk};
  zr::admin::testing::AdminVenue venue_{"comp_song"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<DLG_Func_CompSong> page_;
  fs::path source_, target_;
};

TEST_F(CompSongPageTest, StartChecksTheListTargetAndEncoderInTurn) {
  // Each click stops at the first failing check: the empty list, then the target path, then the
  // encoder program, so three clicks give three messages.
  page_->OnStartStop();
  std::ofstream(source_ / "a.mpg") << "a";
  std::ofstream(source_ / "b.txt") << "b";
  // Only a.mpg is listed; b.txt is left out.
  EXPECT_EQ(page_->FillFileList(source_), 1);
  page_->OnStartStop();
  SetText("edit1001", target_);
  page_->OnStartStop();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"错误:源MPEG2列表不能为空,请选择路径生生成文件列表!",
                                                  "错误:目标路径有误,请重新选择!",
                                                  "错误:VirtualDubMod.exe有误,请重新选择!"}));
  EXPECT_FALSE(page_->Run().WorkerActive());
}

TEST_F(CompSongPageTest, RunNamesTheContainerByTheMasterTable) {
  const auto& media = zr::test::CompressionMedia();
  // The test is skipped when the source media cannot be made.
  if (!media.ok) GTEST_SKIP() << "ffmpeg cannot make the sources";
  fs::copy_file(media.twoTracks, source_ / "S001.mpg");
  page_->FillFileList(source_);
  // The list row takes its name from the AllSong row whose SrcCode matches the file title.
  EXPECT_EQ(U8(page_->List().Row(0).name), "第一首");
  SetText("edit1001", target_);
  SetText("edit1002", ZR_ENCODER_PROGRAM);
  page_->OnStartStop();
  // Waits for the worker, up to 180000 ms.
  ASSERT_TRUE(page_->Run().WaitForWorker(180000));
  EXPECT_EQ(U8(page_->List().Row(0).status), "压歌成功");
  EXPECT_EQ(page_->List().Row(0).itemData, 1);
  // The output is named by SongID, and the source gets the AQ_ prefix.
  EXPECT_TRUE(fs::exists(target_ / "100001.zrv"));
  EXPECT_TRUE(fs::exists(source_ / "AQ_S001.mpg"));
  const std::string label = page_->findChild<QLabel*>("static1123")->text().toStdString();
  // Only the part before the time text is compared, because the elapsed time changes between runs.
  EXPECT_EQ(label.substr(0, label.find("用时")), "共1首,已压1,重压0!");
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CompSongPageTest, RenameByListAndPlayList) {
  for (const char* name : {"100001.zrv", "100002.zrv"}) std::ofstream(target_ / name) << name;
  std::ofstream(venue_.Base() / "list.txt") << "S001\r\nS002XX\r\n100002\r\n";
  // The first three clicks fail in turn on the target, the missing list path and a list file that
  // will not open; only the fourth runs.
  page_->OnRenameByList();
  SetText("edit1001", target_);
  page_->OnRenameByList();
  SetText("edit1003", venue_.Base() / "missing.txt");
  page_->OnRenameByList();
  SetText("edit1003", venue_.Base() / "list.txt");
  // Of the three list lines only 100002 matches a file, which gets the RE_ prefix.
  page_->OnRenameByList();
  const std::string missing = (venue_.Base() / "missing.txt").string();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"错误:目标路径有误,请重新选择!", "错误:压缩清单有误,请重新选择!",
                                                  "错误:打开文件:" + missing + "\n产生错误!",
                                                  "信息:共处理3条记录，改名成功1条!"}));
  EXPECT_TRUE(fs::exists(target_ / "RE_100002.zrv"));
  EXPECT_TRUE(fs::exists(target_ / "100001.zrv")) << "S001 is shorter than 6 characters";

  for (const char* name : {"S001.mpg", "S002.mpg", "x.mpg"}) std::ofstream(source_ / name) << name;
  page_->FillFileList(source_);
  // DBList is compared as whole UTF-16LE bytes; x.mpg has no master row, so its name field is
  // empty.
  page_->OnMakePlayList();
  EXPECT_EQ(zr::test::FileText(target_ / "DBList"),
            text::Utf16ToLeBytes(u"4\r\nS001|第一首|ZRPlayer\r\nS001|第一首|ZRPlayer\r\nS002|第二首|ZRPlayer\r\nx||ZRPlayer\r\n"));
  EXPECT_EQ(Messages().back(), "信息:创建点播列表成功!");
}

}  // namespace
