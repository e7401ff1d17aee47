// The song edit, find and delete-confirmation dialogs and the song-list export dialog.
#include "admin/pages/dialogs/song_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <fstream>
#include <functional>
#include <sstream>

#include "admin/app/help_dlg.h"
#include "admin/controls/drag_list_ctrl.h"
#include "admin/pages/dialogs/export_list_dlg.h"
#include "admin/pages/dialogs/singer_dialogs.h"
#include "admin/pages/dialogs/song_path_dlg.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/records/song_codes.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;
using Texts = std::vector<std::string>;

// Reports a missing child by name without stopping the test and returns whatever findChild found.
template <typename T>
T* Child(QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// WordCountRow counts a title's characters, skipping spaces (U+3000 too) and any parenthesized
// part in ASCII or full-width parentheses. The count indexes kWordCountList, with nine and more
// sharing the last row; a blank title gives -1.
TEST(SongEditTyping, WordCountAndPinyinOfATitle) {
  const std::pair<const char*, const char*> counts[] = {
      {"一二三四五六七", "7字歌"},
      {"一二三四五六七八九十十一", "9字及以上"},
      {"月亮船(现场版)", "3字歌"},
      {"月亮船（现场版）", "3字歌"},
      {"月 亮\u3000船", "3字歌"},
      {"一", "1字歌"},
  };
  for (const auto& [title, row] : counts) {
    const int index = CSongEditDlg::WordCountRow(QString::fromUtf8(title));
    ASSERT_GE(index, 0) << title;
    EXPECT_EQ(text::Utf16ToUtf8(records::kWordCountList[static_cast<std::size_t>(index)]), row) << title;
  }
  EXPECT_EQ(CSongEditDlg::WordCountRow(QString()), -1);
  EXPECT_EQ(CSongEditDlg::WordCountRow(QStringLiteral("  ")), -1);
  // Seventeen initials keep fifteen; sixteen stay whole.
  EXPECT_EQ(CSongEditDlg::TypedPinyin(QStringLiteral("ABCDEFGHIJKLMNOPQ")), "ABCDEFGHIJKLMNO");
  EXPECT_EQ(CSongEditDlg::TypedPinyin(QStringLiteral("ABCDEFGHIJKLMNOP")), "ABCDEFGHIJKLMNOP");
  // A Chinese title gives the upper-case initials of its pinyin.
  EXPECT_EQ(CSongEditDlg::TypedPinyin(QStringLiteral("月亮代表我的心")), "YLDBWDX");
}

class SongDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    // 王菲 is the only known singer, so any other singer name triggers the unknown-singer question.
    ASSERT_TRUE(venue_.Run(u"insert into Singer (Name) values ('王菲')"));
    // 100002's title contains a comma and 100003 has no singer; the export test depends on both.
    ASSERT_TRUE(venue_.Run(u"insert into Song (SongID,Name,Singer,Type,WordNum) values "
                           u"('100001','甲','王菲',81,1),('100002','乙,丙','王菲',3,2),('100003','丁','',1,1)"));
  }
  Texts Messages() {
    Texts texts;
    for (const auto& r : boxes_.Requests()) texts.push_back(text::Utf16ToUtf8(r.caption + u":" + r.text));
    return texts;
  }

  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"songdialogs"};
};

// Ticking check1225 unlocks the number with a warning box. The number must be six digits and not
// taken, the title must not be empty, and an unknown singer needs a Yes.
TEST_F(SongDialogsTest, ManualNumberTitleAndSingerChecks) {
  SongEditRecord record;
  record.SongID = u"900000";
  CSongEditDlg dialog(venue_.Database(), record, CSongEditDlg::Mode::kAdd);
  auto* number = Child<QLineEdit>(dialog, "edit1026");
  auto* title = Child<QLineEdit>(dialog, "edit1027");
  auto* singer = Child<QLineEdit>(dialog, "edit1005");
  EXPECT_TRUE(number->isReadOnly());
  Child<QCheckBox>(dialog, "check1225")->setChecked(true);
  EXPECT_FALSE(number->isReadOnly());
  ASSERT_EQ(boxes_.Requests().size(), 1u);
  // The warning shown when the number is unlocked.
  EXPECT_EQ(boxes_.Requests()[0].caption, u"注意");

  title->setText(QStringLiteral("歌"));
  singer->setText(QStringLiteral("王菲"));
  const std::pair<const char*, const char*> numbers[] = {
      {"12345", "输入有误:歌曲编号输入有误,请检查!"},
      {"12345a", "输入有误:歌曲编号输入有误,请检查!"},
      {"100001", "输入有误:歌曲编号已存在相同的,请检查!"},
  };
  for (const auto& [typed, message] : numbers) {
    number->setText(QString::fromUtf8(typed));
    // accept runs the checks; each refusal keeps result() Rejected and adds one box.
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected) << typed;
    EXPECT_EQ(Messages().back(), message) << typed;
  }
  // Clearing the box puts the given number back.
  Child<QCheckBox>(dialog, "check1225")->setChecked(false);
  // The number reverts to the record's 900000 and is locked again.
  EXPECT_EQ(number->text(), "900000");
  EXPECT_TRUE(number->isReadOnly());
  Child<QCheckBox>(dialog, "check1225")->setChecked(true);
  number->setText(QStringLiteral("800001"));
  title->clear();
  dialog.accept();
  EXPECT_EQ(Messages().back(), "输入有误:歌曲名称不能为空,请输入!");

  // An unknown (here empty) singer asks, No being the default; No keeps the dialog open.
  title->setText(QStringLiteral("歌"));
  singer->clear();
  boxes_.SetAnswer(system::kIdNo);
  dialog.accept();
  EXPECT_EQ(Messages().back(), "输入有误:所输入的演唱歌手不存在，是否继续？");
  EXPECT_EQ(boxes_.Requests().back().style & system::kMbDefButton2, system::kMbDefButton2);
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  boxes_.SetAnswer(system::kIdYes);
  // Row 32 stores Type 10, as the record check below shows.
  Child<QComboBox>(dialog, "combo1017")->setCurrentIndex(32);  // "其它"
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Record().SongID, u"800001");
  EXPECT_EQ(dialog.Record().Type, 10);
  // The one-character title gives WordNum 1.
  EXPECT_EQ(dialog.Record().WordNum, 1);
}

// Type 79 is shown by its text. WordNum 12, which no row of combo1020 shows, leaves it at -1 and
// comes back as 0.
TEST_F(SongDialogsTest, EditModeShowsTheRecordAndBrowseFillsAnEmptyTitle) {
  SongEditRecord record;
  record.SongID = u"900007";
  record.Type = 79;
  record.WordNum = 12;
  record.Singer = u"王菲";
  CSongEditDlg dialog(venue_.Database(), record, CSongEditDlg::Mode::kEdit);
  EXPECT_EQ(Child<QComboBox>(dialog, "combo1017")->currentText(), "民族-其它");
  EXPECT_EQ(Child<QComboBox>(dialog, "combo1020")->currentIndex(), -1);
  EXPECT_FALSE(Child<QLineEdit>(dialog, "edit1026")->isEnabled());
  EXPECT_TRUE(Child<QCheckBox>(dialog, "check1248")->isHidden());  // a self-added song
  dialog.SetFilePicker([] { return QStringLiteral("/songs/新歌.mpg"); });
  // The picker replaces the file dialog; the chosen path fills the path field and, as the title
  // was empty, the title with the file name and its extension.
  dialog.OnBrowseFile();
  EXPECT_EQ(Child<QLineEdit>(dialog, "edit1022")->text(), "/songs/新歌.mpg");
  EXPECT_EQ(Child<QLineEdit>(dialog, "edit1027")->text(), "新歌.mpg");
  EXPECT_EQ(Child<QLineEdit>(dialog, "edit1009")->text(), "");  // edit mode: typing fills nothing
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.Record().Type, 79);
  EXPECT_EQ(dialog.Record().WordNum, 0);
}

// Each dialog is opened twice. Enter with focus on its listed control must accept it, and Enter on
// buttonCancel must reject it; dialogs without buttonCancel skip the second run.
TEST_F(SongDialogsTest, EnterTakesTheConfirmButtonOrTheFocusedOne) {
  // Each dialog, its fields filled so that it may close, and the control that has the focus.
  struct Case {
    const char* name;
    std::function<std::unique_ptr<QDialog>()> make;
    std::function<void(QDialog&)> fill;
    const char* focus;
  };
  const auto set = [](const char* edit, const char* text) {
    return [=](QDialog& dialog) { Child<QLineEdit>(dialog, edit)->setText(QString::fromUtf8(text)); };
  };
  SongEditRecord song;
  song.SongID = u"900000";
  const Case cases[] = {
      {"help", [] { return std::make_unique<CHelpDlg>(); }, [](QDialog&) {}, "buttonOk"},
      {"song edit",
       [&] { return std::make_unique<CSongEditDlg>(venue_.Database(), song, CSongEditDlg::Mode::kAdd); },
       [](QDialog& dialog) {
         Child<QLineEdit>(dialog, "edit1027")->setText(QStringLiteral("歌"));
         Child<QLineEdit>(dialog, "edit1005")->setText(QStringLiteral("王菲"));
       },
       "edit1027"},
      {"song find", [] { return std::make_unique<CSongFindDlg>(0); }, set("edit1030", "歌"), "edit1030"},
      {"delete confirmation", [] { return std::make_unique<CDeleteConfirmDlg>(); }, set("edit1000", "OK"), "edit1000"},
      {"singer edit",
       [&] { return std::make_unique<CSingerEditDlg>(venue_.Database(), records::SingerRecord{}, true); },
       set("edit1081", "新歌手"), "edit1081"},
      {"singer find", [] { return std::make_unique<CSingerFindDlg>(); }, set("edit1083", "王"), "edit1083"},
      {"song folder", [] { return std::make_unique<CSongPathDlg>(QStringLiteral("/songs")); }, [](QDialog&) {},
       "edit1053"},
  };
  for (const Case& c : cases) {
    for (const char* focus : {c.focus, "buttonCancel"}) {
      // A new dialog for each run, since the previous one has already closed.
      const std::unique_ptr<QDialog> dialog = c.make();
      QPushButton* cancel = dialog->findChild<QPushButton*>("buttonCancel");
      if (std::string_view(focus) == "buttonCancel" && cancel == nullptr) continue;
      c.fill(*dialog);
      dialog->show();
      // Key events only reach the focused widget once the window is exposed.
      ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get())) << c.name;
      QWidget* target = dialog->findChild<QWidget*>(focus);
      ASSERT_NE(target, nullptr) << c.name << " " << focus;
      target->setFocus();
      QTest::keyClick(target, Qt::Key_Return);
      EXPECT_FALSE(dialog->isVisible()) << c.name << ", Enter in " << focus;
      EXPECT_EQ(dialog->result(), target == cancel ? QDialog::Rejected : QDialog::Accepted) << c.name << " " << focus;
    }
  }
  // The fills satisfy every dialog's checks, so no box may appear.
  EXPECT_TRUE(boxes_.Requests().empty()) << Messages().front();

  // The deletion is confirmed only with the word typed: Enter does nothing before.
  CDeleteConfirmDlg confirm;
  confirm.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&confirm));
  QLineEdit* word = Child<QLineEdit>(confirm, "edit1000");
  word->setFocus();
  // Lower-case "ok" does not match the "OK" that confirmed the earlier run, so Enter leaves the
  // dialog open.
  QTest::keyClicks(word, "ok");
  QTest::keyClick(word, Qt::Key_Return);
  EXPECT_TRUE(confirm.isVisible());
}

TEST(SongFindDialog, CriteriaFromTheLists) {
  // Leading spaces in a row's text are matched; a "所有" row gives its group's base code (80, 90).
  const std::pair<const char*, int> types[] = {{"  舞曲-恰恰", 83}, {"舞曲-所有", 80}, {"电影-所有", 90}, {"其它", 10}};
  for (const auto& [row, code] : types) {
    CSongFindDlg dialog(0);
    Child<QComboBox>(dialog, "combo1032")->setCurrentText(QString::fromUtf8(row));
    dialog.accept();
    EXPECT_TRUE(dialog.Criteria().UseType) << row;
    EXPECT_EQ(dialog.Criteria().Type, code) << row;
  }
  // Argument 1 shows edit1037, which stays hidden with 0.
  CSongFindDlg dialog(1);
  EXPECT_FALSE(Child<QLineEdit>(dialog, "edit1037")->isHidden());
  Child<QLineEdit>(dialog, "edit1030")->setText(QStringLiteral("love"));
  Child<QComboBox>(dialog, "combo1031")->setCurrentIndex(2);  // 粤语
  Child<QComboBox>(dialog, "combo1038")->setCurrentText(QStringLiteral("独唱歌曲"));
  Child<QComboBox>(dialog, "combo1033")->setCurrentIndex(9);
  dialog.accept();
  SongFindCriteria expected;
  expected.UseName = true;
  // The name criterion is upper-cased.
  expected.Name = u"LOVE";
  expected.UseLang = true;
  // Language row 2 gives Lang 1.
  expected.Lang = 1;
  expected.UseHC = true;
  expected.HC = 0;
  expected.UseWordNum = true;
  expected.WordNum = 9;
  // The whole criteria struct is compared, so any extra Use flag set would fail.
  EXPECT_EQ(dialog.Criteria(), expected);
}

class ExportDialogTest : public SongDialogsTest {
 protected:
  // Reads the file as raw bytes, for the GBK decoding and size checks below.
  std::string Bytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The export starts with all eight fields ticked, and clearing keeps the first two. An empty file
// name is refused. Names are trimmed of spaces, and the .ZRL extension selects a second format. A
// folder that does not exist gives a create error.
TEST_F(ExportDialogTest, FieldsOrderAndMessages) {
  CExportListDlg dialog(venue_.Database(), 0);
  EXPECT_TRUE(Child<QRadioButton>(dialog, "radio1226")->isChecked());
  EXPECT_EQ(dialog.SortKey(1), -1);
  EXPECT_EQ(dialog.ChosenFields(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  dialog.OnClearAll();
  EXPECT_EQ(dialog.ChosenFields(), (std::vector<int>{0, 1}));  // number and title stay ticked
  auto* list = Child<CDragListCtrl>(dialog, "list1355");
  EXPECT_EQ(list->topLevelItem(1)->text(0), "2");
  EXPECT_EQ(list->topLevelItem(2)->text(0), "  ");
  // Adds field 4, so each CSV line has number, title and song type.
  list->SetChecked(4, true);  // 歌类

  dialog.accept();
  // No file name: refused, and the dialog stays open.
  EXPECT_EQ(Messages().back(), "错误:你必须输入导出的文件名。");
  EXPECT_EQ(dialog.result(), QDialog::Rejected);

  const std::filesystem::path file = venue_.Base() / "list.txt";
  Child<QLineEdit>(dialog, "edit1350")->setText(QString::fromStdString("  " + file.string() + " "));
  Child<QRadioButton>(dialog, "radio1227")->setChecked(true);  // 名称
  const QString caption = dialog.windowTitle();
  dialog.accept();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // Exporting leaves the caption as it was.
  EXPECT_EQ(dialog.windowTitle(), caption);
  // By name in pinyin order: ding, jia, yi.
  EXPECT_EQ(text::GbkToUtf8(Bytes(file)), "100003,丁,流行\r\n100001,甲,舞曲-迪斯科\r\n100002,乙丙,其它歌曲\r\n");
  EXPECT_EQ(Messages().back(), "导出成功:导出发送列表成功，具体如下：\n导出文件类型:CSV/TXT\n导出记录数:3\n导出字节数:" +
                                   std::to_string(Bytes(file).size()) + "\n导出文件名:" + file.string());

  CExportListDlg send(venue_.Database(), 0);
  const std::filesystem::path zrl = venue_.Base() / "SEND.ZRL";
  Child<QLineEdit>(send, "edit1350")->setText(QString::fromStdString(zrl.string()));
  send.accept();
  EXPECT_EQ(Messages().back(), "导出成功:导出发送列表成功，具体如下：\n导出文件类型:zrl\n导出记录数:3\n导出文件名:" + zrl.string());
  // 32 + 64 + 1 + 51 + 1 = 149 bytes for the three songs.
  EXPECT_EQ(Bytes(zrl).size(), 32u + 2 * 32 + 1 + 3 * 17 + 1);

  CExportListDlg blocked(venue_.Database(), 1);
  // The folder "none" does not exist, so the file cannot be created.
  Child<QLineEdit>(blocked, "edit1350")->setText(QString::fromStdString((venue_.Base() / "none" / "x.csv").string()));
  blocked.accept();
  EXPECT_EQ(blocked.result(), QDialog::Rejected);
  EXPECT_TRUE(Messages().back().starts_with("错误:创建文件:")) << Messages().back();
}

}  // namespace
}  // namespace zr::admin
