/*
 * Drives the admin setup sheet's Other page through widgets found by object name, then checks what
 * lands in the venue database, in the captured message boxes and in the autostart desktop entry.
 * The fixture builds an AdminVenue, starts a setup sheet and puts a TestOtherPage on it. That
 * page's overrides replace modal dialogs, folder and picture pickers and the player path with
 * values each test sets before calling the page. Messages turns the recorded boxes into
 * caption:text strings. ExecArguments re-reads a desktop entry's Exec line, so the autostart tests
 * can compare arguments instead of raw text.
 */
#include "admin/pages/other_page.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <functional>
#include <optional>

#include "admin/app/setup_base.h"
#include "admin/controls/column_sort_list.h"
#include "admin/controls/key_capture_edit.h"
#include "admin_venue.h"
#include "platform/system/autostart.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/records/skin_name.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;
using Texts = std::vector<std::string>;

// Test double of the page: each protected override returns what the test put in the matching
// public field, so no dialog or file picker blocks the run.
class TestOtherPage : public COtherPage {
 public:
  using COtherPage::COtherPage;
  // Runs in place of each modal dialog; when left empty, every dialog counts as rejected.
  std::function<int(QDialog&)> answer;
  QString folder;
  QString picture;
  std::optional<std::filesystem::path> player;  // none: the installation's own
  // Public entry to the protected Activate, called by MakeSheet after the page is shown.
  void Init() { Activate(); }
  template <typename T>
  T* Control(const char* name) {
    // A control missing under that object name is reported as a failure naming it, but the null
    // pointer is still returned to the caller.
    T* control = findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

 protected:
  int ExecDialog(QDialog& dialog) override { return answer ? answer(dialog) : QDialog::Rejected; }
  QString PickFolder(const QString&) override { return folder; }
  QString PickPictureFile() override { return picture; }
  // An empty optional defers to the real lookup. A set path, even an empty one, replaces it; the
  // autostart test uses this to make the player impossible to find.
  std::filesystem::path PlayerProgram() const override { return player ? *player : COtherPage::PlayerProgram(); }
};

// Builds a dialog answer that types text into the folder dialog's edit and accepts. The returned
// result shows whether the dialog's own accept let it close.
std::function<int(QDialog&)> EnterFolder(QString text) {
  return [=](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("edit1053")->setText(text);
    dialog.accept();
    return dialog.result();
  };
}

class OtherPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    MakeSheet();
  }
  // Rebuilds the sheet and page from what is stored. The old page is released before a new sheet
  // starts, so it never outlives the sheet it was built on.
  void MakeSheet() {
    page_.reset();
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    page_ = std::make_unique<TestOtherPage>(sheet_.get());
    page_->show();
    page_->Init();
  }
  // Page first, then the sheet it was built on, in the same order as MakeSheet.
  void TearDown() override {
    page_.reset();
    sheet_.reset();
  }
  // Reads the settings from the database, not from the page, so comparisons show what a save
  // really wrote.
  records::PlayerSettings Stored() { return records::LoadPlayerSettings(venue_.Database()); }
  Texts Messages() {
    Texts texts;
    // Joined as caption:text, the form every expected message string in these tests uses.
    for (const auto& r : boxes_.Requests()) texts.push_back(text::Utf16ToUtf8(r.caption + u":" + r.text));
    return texts;
  }
  // Each folder goes through the real add dialog, with the answer set just before AddFolder.
  void AddFolders(std::initializer_list<const char*> folders) {
    for (const char* folder : folders) {
      page_->answer = EnterFolder(QString::fromUtf8(folder));
      page_->AddFolder();
    }
  }
  // Column 1 holds the folder paths; column 0 holds the row numbers, as the delete test checks.
  Texts Folders(int column = 1) {
    Texts texts;
    for (int row = 0; row < page_->FolderList()->RowCount(); ++row) {
      texts.push_back(text::Utf16ToUtf8(page_->FolderList()->CellText(row, column)));
    }
    return texts;
  }

  // Declared first, so it is constructed before and destroyed after the venue, sheet and page, and
  // it sees every box they raise.
  system::RecordingMessageBoxes boxes_;
  AdminVenue venue_{"other"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<TestOtherPage> page_;
};

// Sets every kind of control to a non-default value and saves. The database must then equal a
// PlayerSettings built alongside, and a fresh sheet must read the same values back.
TEST_F(OtherPageTest, EveryKindOfControlIsSavedAndReadBack) {
  TestOtherPage& page = *page_;
  records::PlayerSettings expected = Stored();
  EXPECT_EQ(expected, records::PlayerSettings{});  // a new venue holds the defaults

  AddFolders({"D:\\Songs", "/mnt/songs two"});
  expected.Folders = {u"D:\\Songs", u"/mnt/songs two"};
  page.Control<QCheckBox>("check1038")->setChecked(false);
  page.Control<QLineEdit>("edit1001")->setText("-20");
  page.Control<QLineEdit>("edit1003")->setText("1000");
  page.Control<QCheckBox>("check1039")->setChecked(false);
  page.Control<QLineEdit>("edit1016")->setText("640");
  page.Control<QLineEdit>("edit1019")->setText("0");
  expected.Window = {0, -20, 1000, 0, 640, 0};
  page.Control<QComboBox>("combo1136")->setCurrentIndex(1);
  expected.Keys.KeyMapKind = 1;
  page.KeyEdit(records::KeyStop)->SetKey(0);
  expected.Keys.Keys[records::KeyStop] = 0;
  page.KeyEdit(records::KeyCharts)->SetKey(222);
  expected.Keys.Keys[records::KeyCharts] = 222;

  const struct {
    const char* check;
    std::int32_t records::OtherSettings::*field;
  } checks[] = {{"check1117", &records::OtherSettings::FullVolume}, {"check1116", &records::OtherSettings::TrackFollow},
                {"check1134", &records::OtherSettings::TopMost}, {"check1142", &records::OtherSettings::ThirdGenCardCompat},
                {"check1152", &records::OtherSettings::SwapScreens}};
  // Each box is flipped from whatever the page loaded, so the expectation holds whatever its
  // default was.
  for (const auto& c : checks) {
    QCheckBox* box = page.Control<QCheckBox>(c.check);
    box->setChecked(!box->isChecked());
    expected.Other.*c.field = box->isChecked() ? 1 : 0;
  }
  const struct {
    const char* combo;
    int index;
    std::int32_t records::OtherSettings::*field;
  } combos[] = {{"combo1040", 0, &records::OtherSettings::DefaultTrack}, {"combo1070", 10, &records::OtherSettings::SongOrder},
                {"combo1069", 6, &records::OtherSettings::SubtitleFrequency}, {"combo1067", 2, &records::OtherSettings::CardTvSystem},
                {"combo1075", 2, &records::OtherSettings::SkinChangeMode}};
  for (const auto& c : combos) {
    page.Control<QComboBox>(c.combo)->setCurrentIndex(c.index);
    expected.Other.*c.field = c.index;
  }
  page.Control<QLineEdit>("edit1002")->setText("654321");
  expected.Other.ExitCode = u"654321";
  // 511 copies of one CJK character: a long, non-ASCII subtitle must round-trip unchanged.
  const QString subtitle(511, QChar(u'字'));
  page.Control<QPlainTextEdit>("edit1000")->setPlainText(subtitle);
  expected.Other.SubtitleText = subtitle.toStdU16String();
  // A folder inside the venue. The save below must raise no message while recording is on, so this
  // folder has to exist in a new venue.
  page.Control<QLineEdit>("edit1005")->setText(QString::fromStdString(venue_.Folder().string() + "/Record"));
  page.Control<QCheckBox>("check1143")->setChecked(true);
  expected.Other.RecordingEnabled = 1;
  expected.Other.RecordingFolder = text::Utf8ToUtf16(venue_.Folder().string() + "/Record");

  ASSERT_TRUE(page.Save());
  EXPECT_TRUE(boxes_.Requests().empty()) << Messages().front();
  EXPECT_EQ(Stored(), expected);
  // Exactly three Setup rows, keyed win, key and other, must exist after the save.
  EXPECT_EQ(venue_.Column(u"select Key from Setup where Key in ('win','key','other')", u"Key").size(), 3u);

  // A new sheet shows what was stored.
  MakeSheet();
  // TakeValues yields an optional, compared here with the settings written above.
  EXPECT_EQ(page_->TakeValues(), expected);
}

TEST_F(OtherPageTest, RefusedValuesKeepThePageAndTheTable) {
  struct Case {
    const char* edit;
    QString value;
    std::string message;
  };
  const std::string folder = venue_.Folder().string() + "/missing";
  // The messages give the bounds: 0 to 1000 for three edits, any integer for edit1001 (the first
  // test stores -20 there), at most 6 characters for edit1002 and 60 for edit1005. With recording
  // on, a folder that does not exist draws a warning.
  const Case cases[] = {
      {"edit1003", "1001", "输入错误:请输入一个介于 0 和 1000 之间的整数。"},
      {"edit1016", "-1", "输入错误:请输入一个介于 0 和 1000 之间的整数。"},
      {"edit1019", "abc", "输入错误:请输入一个介于 0 和 1000 之间的整数。"},
      {"edit1001", "x", "输入错误:请输入一个整数。"},
      {"edit1002", "1234567", "输入错误:请输入不超过 6 个字符。"},
      {"edit1005", QString(61, 'd'), "输入错误:请输入不超过 60 个字符。"},
      {"edit1005", QString::fromStdString(folder), "警告:录音文件夹(" + folder + ")不存在，请检查！"},
  };
  const records::PlayerSettings before = Stored();
  // Recording is on, so the folder cases are checked. check1117 is set here so the final save can
  // prove the other values are still stored.
  page_->Control<QCheckBox>("check1143")->setChecked(true);
  page_->Control<QCheckBox>("check1117")->setChecked(true);
  // Each case puts one bad value into one edit. Save must fail, raise exactly one message with the
  // given text and leave the table as it was. The edit is then restored, so the next case starts
  // from a valid page.
  for (const Case& c : cases) {
    const std::size_t seen = boxes_.Requests().size();
    QLineEdit* edit = page_->Control<QLineEdit>(c.edit);
    const QString good = edit->text();
    edit->setText(c.value);
    EXPECT_FALSE(page_->Save()) << c.edit;
    ASSERT_EQ(boxes_.Requests().size(), seen + 1) << c.edit;
    EXPECT_EQ(Messages().back(), c.message);
    EXPECT_EQ(Stored(), before);
    edit->setText(good);
  }
  // Recording is turned off before the last save, which must succeed and store the check1117
  // setting made at the start.
  page_->Control<QCheckBox>("check1143")->setChecked(false);
  EXPECT_TRUE(page_->Save());
  EXPECT_EQ(Stored().Other.FullVolume, 1);
}

// A range error blocks leaving the Other tab: the tab stays at 2 and confirm keeps the sheet open,
// each attempt raising one message, two in all. Once the value is valid, leaving the tab succeeds
// and confirm closes the sheet.
TEST_F(OtherPageTest, ARefusedSaveKeepsTheTabAndTheSheet) {
  CSetupBase& sheet = *sheet_;
  sheet.show();
  QTabWidget* tabs = sheet.Tabs();
  tabs->setCurrentIndex(2);  // the sheet's own Other page
  auto* other = static_cast<COtherPage*>(sheet.Page(2));
  other->findChild<QLineEdit*>("edit1003")->setText("5000");
  tabs->setCurrentIndex(0);
  EXPECT_EQ(tabs->currentIndex(), 2);
  sheet.ConfirmButton()->click();
  EXPECT_TRUE(sheet.isVisible());
  EXPECT_EQ(boxes_.Requests().size(), 2u);

  other->findChild<QLineEdit*>("edit1003")->setText("50");
  tabs->setCurrentIndex(0);
  EXPECT_EQ(tabs->currentIndex(), 0);
  // The tab change alone stored the value, before any confirm.
  EXPECT_EQ(Stored().Window.Y, 50);
  sheet.ConfirmButton()->click();
  EXPECT_FALSE(sheet.isVisible());
}

// A missing recording folder is only a warning when leaving the page, so the tab change goes
// through. The sheet's confirm, though, is held back until the folder exists, and the page's edits
// survive until then.
TEST_F(OtherPageTest, AMissingRecordingFolderLetsThePageGoButKeepsTheSheetOpen) {
  CSetupBase& sheet = *sheet_;
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  QTabWidget* tabs = sheet.Tabs();
  std::vector<int> shown;
  // Records every tab the widget actually shows, so the test can prove the change to 1 was not
  // undone afterwards.
  const QMetaObject::Connection watch =
      QObject::connect(tabs, &QTabWidget::currentChanged, [&](int index) { shown.push_back(index); });
  tabs->setCurrentIndex(2);
  auto* other = static_cast<COtherPage*>(sheet.Page(2));
  QLineEdit* folder_edit = other->findChild<QLineEdit*>("edit1005");
  const std::filesystem::path missing = venue_.Folder() / "no such folder";
  const std::string folder = missing.string();
  other->findChild<QCheckBox*>("check1143")->setChecked(true);
  folder_edit->setText(QString::fromStdString(folder));
  other->findChild<QCheckBox*>("check1117")->setChecked(true);
  other->findChild<QLineEdit*>("edit1002")->setText("8642");
  const records::PlayerSettings before = Stored();
  const std::string warning = "警告:录音文件夹(" + folder + ")不存在，请检查！";

  // Leaving the page: the warning, nothing stored, and the tab goes where it was asked to.
  tabs->setCurrentIndex(1);
  EXPECT_EQ(tabs->currentIndex(), 1);
  // 2 from the setCurrentIndex above, then 1: the change went through despite the warning.
  EXPECT_EQ(shown, (std::vector<int>{2, 1}));
  EXPECT_EQ(Messages(), Texts{warning});
  EXPECT_EQ(Stored(), before);

  // The sheet's confirm from another page, and from the Other page itself: the warning, the
  // Other page shown with the folder to correct, nothing stored, and the sheet stays open.
  for (const int from : {1, 2}) {
    SCOPED_TRACE(from);
    tabs->setCurrentIndex(from);
    const std::size_t seen = boxes_.Requests().size();
    sheet.ConfirmButton()->click();
    ASSERT_EQ(boxes_.Requests().size(), seen + 1);
    EXPECT_EQ(Messages().back(), warning);
    EXPECT_TRUE(sheet.isVisible());
    // 0 is the value of QDialog::Rejected; the sheet has not been accepted.
    EXPECT_EQ(sheet.result(), 0);
    EXPECT_EQ(tabs->currentIndex(), 2);
    // Focus is put on the folder edit that needs correcting.
    EXPECT_EQ(sheet.focusWidget(), folder_edit);
    EXPECT_EQ(Stored(), before);
  }

  // With the folder there, the confirm stores what was changed and closes the sheet.
  std::filesystem::create_directories(missing);
  const std::size_t seen = boxes_.Requests().size();
  sheet.ConfirmButton()->click();
  EXPECT_EQ(boxes_.Requests().size(), seen);
  EXPECT_FALSE(sheet.isVisible());
  EXPECT_EQ(sheet.result(), QDialog::Accepted);
  // Changes made before the warnings are still on the page and are stored by this confirm.
  const records::OtherSettings stored = Stored().Other;
  EXPECT_EQ(stored.RecordingEnabled, 1);
  EXPECT_EQ(stored.RecordingFolder, missing.u16string());
  EXPECT_EQ(stored.FullVolume, 1);
  EXPECT_EQ(stored.ExitCode, u"8642");
  // The lambda holds a reference to the local shown. The connection is dropped before shown goes
  // out of scope, while the tab widget lives on until TearDown.
  QObject::disconnect(watch);
}

// Venue folders of every length, as make-venue makes them and as an older make-venue left them:
// the recording folder the system chose never traps the page.
TEST(OtherPageVenue, ARecordingFolderTheSystemChoseNeverTrapsThePage) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::string pid = std::to_string(::getpid());
  // AdminVenue's folder is <temp>/zr_admin_<name>_<pid>/venue: a name for a folder of `length`.
  const auto name_for = [&](std::size_t length) {
    // 17 characters of fixed text plus the temp path and the pid. E.g. temp /tmp (4) and pid 12345
    // (5) give fixed 26, so a 53-character folder needs a 27-character name. length must be at
    // least fixed, or the unsigned subtraction wraps.
    const std::size_t fixed = temp.string().size() + std::string("/zr_admin__/venue").size() + pid.size();
    return std::string(length - fixed, 'v');
  };
  // A 53-character venue plus /Record is 60 characters, the most edit1005 accepts. 54 gives 61, so
  // the page must show a shorter folder.
  const struct {
    const char* what;
    std::size_t venue_length;
    bool stored_long;  // the settings an older make-venue stored: venue + "Record", whole
    bool venue_record;  // the page shows venue + "Record" (else the short default "d:\")
  } cases[] = {
      {"Record fits exactly", 53, false, true},
      {"one character over", 54, false, false},
      {"71 characters", 71, false, false},
      {"stored by an older make-venue", 71, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    system::RecordingMessageBoxes boxes;
    // Each case has its own venue and message recorder, so messages never carry over between
    // cases.
    AdminVenue venue(name_for(c.venue_length));
    ASSERT_EQ(venue.Folder().string().size(), c.venue_length);
    ASSERT_TRUE(venue.Made());
    const std::u16string venue_record = (venue.Folder() / "Record").u16string();
    // Writes the whole venue/Record path into the settings before the sheet opens, as settings
    // left by an older make-venue.
    if (c.stored_long) {
      records::PlayerSettings older = records::LoadPlayerSettings(venue.Database());
      older.Other.RecordingFolder = venue_record;
      ASSERT_TRUE(records::SavePlayerSettings(venue.Database(), older));
    }
    // The test's own connection is closed before the sheet works on the same database, and again
    // after each read below.
    venue.CloseDatabase();

    const auto sheet = StartSetup();
    ASSERT_NE(sheet, nullptr);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    QTabWidget* tabs = sheet->Tabs();
    tabs->setCurrentIndex(2);
    auto* other = static_cast<COtherPage*>(sheet->Page(2));
    QLineEdit* folder_edit = other->findChild<QLineEdit*>("edit1005");
    const QString shown = folder_edit->text();
    // The page shows venue/Record exactly when the case says it does.
    EXPECT_EQ(shown.toStdU16String() == venue_record, c.venue_record) << shown.toStdString();
    // A stored long folder is shown as it is, so the 60-character bound is only asserted when the
    // page chose the folder.
    if (!c.stored_long) {
      EXPECT_LE(shown.size(), 60);
    }

    // 保存设置, 恢复默认设置 and 保存设置 again, a page change and back, the sheet's 确定: no
    // refusal anywhere, and what is stored is what the page showed.
    other->findChild<QPushButton*>("button1052")->click();
    // The save button stores at once, and the folder stored is the one the page showed.
    EXPECT_EQ(records::LoadPlayerSettings(venue.Database()).Other.RecordingFolder, shown.toStdU16String());
    venue.CloseDatabase();
    other->findChild<QPushButton*>("button1054")->click();
    EXPECT_LE(folder_edit->text().size(), 60);
    other->findChild<QPushButton*>("button1052")->click();
    tabs->setCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    tabs->setCurrentIndex(2);
    sheet->ConfirmButton()->click();
    EXPECT_FALSE(sheet->isVisible());
    // Any message box at all fails the case, naming its text.
    for (const auto& r : boxes.Requests()) ADD_FAILURE() << text::Utf16ToUtf8(r.caption + u":" + r.text);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
  }
}

TEST_F(OtherPageTest, FolderListAddEditDeleteAndSortOrder) {
  AddFolders({"/b", "/c", "/a"});
  page_->answer = EnterFolder("   ");
  bool stayed = false;
  // Reports whether the dialog's own accept let a whitespace-only path close it.
  page_->answer = [&](QDialog& dialog) {
    dialog.findChild<QLineEdit*>("edit1053")->setText("   ");
    dialog.accept();
    stayed = dialog.result() != QDialog::Accepted;
    return dialog.result();
  };
  page_->AddFolder();
  // The dialog stayed open after accept, showed one error and added nothing.
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Messages(), Texts{"输入错误:输入的歌库路径有误，请重输!"});
  EXPECT_EQ(Folders(), (Texts{"/b", "/c", "/a"}));

  page_->FolderList()->SelectRow(0);
  // Surrounding spaces are trimmed before the path replaces row 0.
  page_->answer = EnterFolder("  /b2  ");
  page_->EditFolder();
  EXPECT_EQ(Folders(), (Texts{"/b2", "/c", "/a"}));

  // Sorted ascending by path; the save stores folders in the order the list shows, not the order
  // they were added.
  page_->FolderList()->SortByColumn(1, true);
  ASSERT_TRUE(page_->Save());
  EXPECT_EQ(Stored().Folders, (std::vector<std::u16string>{u"/a", u"/b2", u"/c"}));

  // After the sort, row 1 is /b2. Deleting it renumbers the remaining rows 1 and 2.
  page_->FolderList()->UnselectAllRows();
  page_->FolderList()->SelectRow(1);
  page_->DeleteFolders();
  EXPECT_EQ(Folders(0), (Texts{"1", "2"}));
  EXPECT_EQ(Folders(), (Texts{"/a", "/c"}));
}

// Each checked box keeps its first edit disabled, and unchecking it enables both edits. Preset 1
// sets KeyQuit to 186, and preset 0 restores the default key map, as a save shows. RestoreDefaults
// resets every value except the folder list, which keeps /kept.
TEST_F(OtherPageTest, EnableRulesPresetsAndDefaults) {
  const struct {
    const char* check;
    const char* first;
    const char* second;
  } rules[] = {{"check1038", "edit1001", "edit1003"}, {"check1039", "edit1016", "edit1019"}};
  for (const auto& r : rules) {
    QCheckBox* box = page_->Control<QCheckBox>(r.check);
    ASSERT_TRUE(box->isChecked());
    EXPECT_FALSE(page_->Control<QLineEdit>(r.first)->isEnabled());
    box->click();
    EXPECT_TRUE(page_->Control<QLineEdit>(r.first)->isEnabled());
    EXPECT_TRUE(page_->Control<QLineEdit>(r.second)->isEnabled());
  }
  page_->ApplyKeyPreset(1);
  EXPECT_EQ(page_->KeyEdit(records::KeyQuit)->text(), "186");
  page_->ApplyKeyPreset(0);
  ASSERT_TRUE(page_->Save());
  EXPECT_EQ(Stored().Keys, records::KeyMapSettings{});

  page_->Control<QLineEdit>("edit1002")->setText("1");
  page_->Control<QComboBox>("combo1070")->setCurrentIndex(4);
  page_->ApplyKeyPreset(1);
  AddFolders({"/kept"});
  page_->RestoreDefaults();
  const auto values = page_->TakeValues();
  ASSERT_TRUE(values);
  records::PlayerSettings defaults;
  defaults.Folders = {u"/kept"};
  EXPECT_EQ(*values, defaults);
}

TEST_F(OtherPageTest, KeyEditsCaptureKeysAndShowTheirNames) {
  // Codes with a name show it; others, such as 190, show the number, and 0 shows nothing.
  const std::pair<std::uint16_t, const char*> names[] = {{0, ""}, {116, "F5"}, {112, "F1"}, {123, "F12"}, {34, "PageDown"},
                                                         {190, "190"}, {65, "A"}, {48, "0"}, {13, "Enter"}, {27, "Esc"},
                                                         {8, "Backspace"}, {32, "Space"}, {17, "Ctrl"}};
  for (const auto& [code, name] : names) EXPECT_EQ(KeyName(code), name) << code;

  CKeyCaptureEdit* edit = page_->KeyEdit(records::KeyStop);
  CKeyCaptureEdit* next = page_->KeyEdit(records::KeyPause);
  const struct {
    Qt::Key key;
    std::uint16_t code;
  } keys[] = {{Qt::Key_F5, 116}, {Qt::Key_Return, 13}, {Qt::Key_Escape, 27}, {Qt::Key_Period, 190},
              {Qt::Key_Apostrophe, 222}, {Qt::Key_Q, 81}};
  // Shows the top-level window so the simulated key and mouse events reach a visible edit.
  page_->window()->show();
  // Each key replaces the previous capture, and Enter and Escape are captured like any other key.
  for (const auto& k : keys) {
    QTest::keyClick(edit, k.key);
    EXPECT_EQ(edit->Key(), k.code) << k.key;
  }
  // A right click clears the edit, and a save then stores the cleared key as 0.
  QTest::mouseClick(edit, Qt::RightButton);
  EXPECT_EQ(edit->text(), "");
  ASSERT_TRUE(page_->Save());
  EXPECT_EQ(Stored().Keys.Keys[records::KeyStop], 0);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(edit->Key(), 0);  // Tab moves on and is not captured
  (void)next;
}

// Skins are files in the venue's Skin folder. A .zrf file is listed under its file name without
// extension. A .zrn file, in any letter case, is listed under the name stored inside it, cut to 63
// characters. Unreadable .zrn files, other files and folders with a skin name are left out.
TEST_F(OtherPageTest, SkinsAreListedByNameOrTitle) {
  // No skins: nothing listed, the default file saved.
  const std::filesystem::path skins = venue_.Folder() / "Skin";
  std::filesystem::remove_all(skins);
  std::filesystem::create_directories(skins);
  MakeSheet();
  EXPECT_TRUE(page_->Skins().empty());
  ASSERT_TRUE(page_->Save());
  EXPECT_EQ(Stored().Other.SkinFile, u"JD_gb.zrn");

  const std::string password = settings::DatabasePassword();
  const std::u16string long_name(70, u'长');
  for (const auto& [file, name] : {std::pair{"Red.ZRN", std::u16string(u"红色经典")}, std::pair{"long.zrn", long_name}}) {
    // Each .zrn skin is a venue-style database, opened with the same password, that holds its
    // display name.
    ASSERT_TRUE(records::CreateVenueDatabase(skins / file, password, {}));
    CAdoConnection skin;
    ASSERT_EQ(skin.OpenAccess(text::Utf8ToUtf16((skins / file).string()), password), 1);
    ASSERT_TRUE(records::WriteSkinName(skin, name));
  }
  std::ofstream(skins / "Blue.zrf") << "x";
  // Must not appear: a .zrn that is not a database, a file with ZRN only in its name, and a folder
  // named like a skin.
  std::ofstream(skins / "broken.zrn") << "not a database";
  std::ofstream(skins / "ZRN notes.txt") << "x";
  std::filesystem::create_directories(skins / "folder.zrn");
  MakeSheet();
  std::vector<std::pair<std::string, std::string>> listed;
  for (const SkinEntry& skin : page_->Skins()) listed.emplace_back(text::Utf16ToUtf8(skin.DisplayName), text::Utf16ToUtf8(skin.FileName));
  EXPECT_EQ(listed, (std::vector<std::pair<std::string, std::string>>{
                        {"Blue", "Blue.zrf"}, {"红色经典", "Red.ZRN"}, {text::Utf16ToUtf8(long_name.substr(0, 63)), "long.zrn"}}));
  // Index 1 is Red.ZRN in the listed order. Its file name is stored, and the next sheet shows its
  // display name again.
  page_->Control<QComboBox>("combo1076")->setCurrentIndex(1);
  ASSERT_TRUE(page_->Save());
  EXPECT_EQ(Stored().Other.SkinFile, u"Red.ZRN");
  MakeSheet();
  EXPECT_EQ(page_->Control<QComboBox>("combo1076")->currentText(), "红色经典");
}

// The arguments of a desktop entry's Exec line, read as a session starting the entry reads them:
// the value's escapes first, then the quoting of each argument.
std::vector<std::string> ExecArguments(const std::string& entry) {
  // The Exec line is found only after a newline, so it cannot be the entry's first line. With no
  // Exec line the result is empty.
  const std::size_t at = entry.find("\nExec=");
  if (at == std::string::npos) return {};
  // Everything after Exec= up to the end of that line, or to the end of the text when no newline
  // follows.
  const std::string raw = entry.substr(at + 6, entry.find('\n', at + 1) - at - 6);
  std::string value;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size()) {
      const char next = raw[++i];
      value += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    } else {
      value += raw[i];
    }
  }
  // Second pass: split on spaces outside quotes. any records that something was seen, even an
  // empty pair of quotes, so "" yields an empty argument while repeated spaces yield none.
  std::vector<std::string> arguments;
  std::string argument;
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // Inside quotes a backslash keeps the next character as is. E.g. \\$ in the file becomes \$
    // after the first pass and $ here.
    if (quoted && c == '\\' && i + 1 < value.size()) {
      argument += value[++i];
    } else if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if (c == ' ' && !quoted) {
      if (any) arguments.push_back(argument);
      argument.clear();
      any = false;
    } else {
      argument += c;
      any = true;
    }
  }
  if (any) arguments.push_back(argument);
  return arguments;
}

TEST_F(OtherPageTest, AutostartEntryStartsThePlayerOnThisVenue) {
  const std::filesystem::path entry = venue_.Base() / "config" / "autostart" / "ZRPlayer.desktop";
  // The entry is expected at this path under the venue's base folder.
  ASSERT_EQ(system::AutostartEntryPath(), entry);
  const auto read_entry = [&] {
    std::ifstream in(entry);
    return std::string{std::istreambuf_iterator<char>(in), {}};
  };
  QCheckBox* autostart = page_->Control<QCheckBox>("check1135");
  autostart->setChecked(true);
  ASSERT_TRUE(page_->Save());
  EXPECT_TRUE(boxes_.Requests().empty()) << Messages().front();
  // The program the entry starts is the built player, started on this venue.
  const std::string text = read_entry();
  const std::vector<std::string> arguments = ExecArguments(text);
  ASSERT_FALSE(arguments.empty()) << text;
  // The program is the last argument: an executable file named ZRPlayer, given by absolute path.
  const std::filesystem::path program = arguments.back();
  EXPECT_EQ(program.filename(), "ZRPlayer") << text;
  EXPECT_TRUE(program.is_absolute()) << text;
  EXPECT_TRUE(std::filesystem::is_regular_file(program)) << text;
  EXPECT_EQ(::access(program.c_str(), X_OK), 0) << text;
  // The venue folder is passed through env, with a trailing slash.
  const std::vector<std::string> on_venue = {"env", "ZR_PROGRAM_FOLDER=" + venue_.Folder().string() + "/",
                                             program.string()};
  EXPECT_EQ(arguments, on_venue) << text;

  // A player installed in the venue folder needs no venue named.
  const std::filesystem::path beside = venue_.Folder() / "ZRPlayer";
  // An executable file named ZRPlayer in the venue folder. With the player there, Exec holds only
  // its path and no env.
  std::ofstream(beside) << "#!/bin/sh\n";
  std::filesystem::permissions(beside, std::filesystem::perms::owner_all);
  page_->player = beside;
  ASSERT_TRUE(page_->Save());
  EXPECT_EQ(ExecArguments(read_entry()), std::vector<std::string>{beside.string()});

  // Unchecking removes the entry without a message.
  autostart->setChecked(false);
  ASSERT_TRUE(page_->Save());
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_TRUE(boxes_.Requests().empty());

  // No player to start, or an entry that cannot be written: said so; the settings are stored
  // all the same.
  page_->player = std::filesystem::path();
  autostart->setChecked(true);
  EXPECT_TRUE(page_->Save());
  EXPECT_EQ(Messages(), Texts{"错误:找不到播放程序ZRPlayer，无法设置开机自动启动！"});
  EXPECT_FALSE(std::filesystem::exists(entry));
  EXPECT_EQ(Stored().Other.AutoStart, 1);
  page_->player.reset();
  // Making the entry path a non-empty directory makes writing the entry fail, and later removing
  // it fail too.
  std::filesystem::create_directories(entry / "blocked");
  EXPECT_TRUE(page_->Save());
  EXPECT_EQ(Messages().back(), "错误:无法设置开机自动启动！");
  autostart->setChecked(false);
  page_->Save();
  EXPECT_EQ(Messages().back(), "错误:无法取消开机自动启动！");
}

// Both picture buttons are hidden, yet StorePicture still works: the file's bytes are stored under
// the Setup key back2, and a missing file gives one error. ChooseRecordingFolder puts the picked
// folder into edit1005.
TEST_F(OtherPageTest, HiddenButtonsStorePicturesAndTheRecordingFolderIsBrowsed) {
  EXPECT_TRUE(page_->Control<QPushButton>("button1073")->isHidden());
  EXPECT_TRUE(page_->Control<QPushButton>("button1074")->isHidden());
  const std::filesystem::path file = venue_.Base() / "back.jpg";
  std::ofstream(file, std::ios::binary) << "picture bytes";
  page_->picture = QString::fromStdString(file.string());
  page_->StorePicture(true);
  const std::vector<std::uint8_t> stored = records::LoadSetupValue(venue_.Database(), u"back2");
  EXPECT_EQ(std::string(stored.begin(), stored.end()), "picture bytes");
  page_->picture = QString::fromStdString((venue_.Base() / "missing.jpg").string());
  page_->StorePicture(false);
  EXPECT_EQ(Messages(), Texts{"错误:保存图片失败！"});

  page_->folder = QString::fromStdString(venue_.Folder().string() + "/Record");
  page_->ChooseRecordingFolder();
  EXPECT_EQ(page_->Control<QLineEdit>("edit1005")->text(), page_->folder);
}

TEST(Autostart, ExecIsQuotedForDesktopEntries) {
  const struct {
    std::string program;
    std::string venue;
    std::string exec;
  } cases[] = {
      {"/opt/ktv/ZRPlayer", "", "Exec=\"/opt/ktv/ZRPlayer\"\n"},
      {"/opt/my ktv/ZRPlayer", "", "Exec=\"/opt/my ktv/ZRPlayer\"\n"},
      {"/opt/$x`y\"/ZRPlayer", "", "Exec=\"/opt/\\\\$x\\\\`y\\\\\"/ZRPlayer\"\n"},
      {"/opt/a\\b/ZRPlayer", "", "Exec=\"/opt/a\\\\\\\\b/ZRPlayer\"\n"},
      {"/build/player/ZRPlayer", "/srv/ktv venue/", "Exec=env \"ZR_PROGRAM_FOLDER=/srv/ktv venue/\" \"/build/player/ZRPlayer\"\n"},
      {"/b/ZRPlayer", "/srv/$v/", "Exec=env \"ZR_PROGRAM_FOLDER=/srv/\\\\$v/\" \"/b/ZRPlayer\"\n"},
  };
  for (const auto& c : cases) {
    const std::string text = system::AutostartEntryText(c.program, c.venue);
    EXPECT_NE(text.find(c.exec), std::string::npos) << c.program << "\n" << text;
    // Without a venue the program is the only argument; with one, env sets ZR_PROGRAM_FOLDER
    // first.
    const std::vector<std::string> expected =
        c.venue.empty() ? std::vector<std::string>{c.program}
                        : std::vector<std::string>{"env", "ZR_PROGRAM_FOLDER=" + c.venue, c.program};
    EXPECT_EQ(ExecArguments(text), expected);
  }
  // A newline in the program or in the venue gives empty text.
  EXPECT_EQ(system::AutostartEntryText("/opt/a\nb"), "");
  EXPECT_EQ(system::AutostartEntryText("/opt/ZRPlayer", "/srv/a\nb/"), "");
}

}  // namespace
}  // namespace zr::admin
