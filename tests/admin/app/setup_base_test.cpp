/*
 * Tests StartSetup and the CSetupBase sheet on throwaway venues made by AdminVenue. A database
 * that cannot be opened gives exactly one warning box and no sheet, and a read-only one gives a
 * sheet that refuses to save. The [Web] Site value decides whether the link button is shown and
 * what it and the failure text say. Message boxes are checked through the requests a
 * RecordingMessageBoxes collects while it lives.
 */
#include "admin/app/setup_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <fstream>
#include <iterator>

#include "admin/app/help_dlg.h"
#include "admin/app/setup_page.h"
#include "admin/controls/image_button.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;

// The three cases are a folder with no Tarvo.dat, a text file in its place, and a real database
// whose ZR.ini now holds a different stored password.
TEST(SetupSheet, MissingOrDamagedDatabaseGivesOneMessageAndNoSheet) {
  const struct {
    const char* name;
    bool make;
    const char* replace_with;  // null: no file at all
  } cases[] = {{"missing", false, nullptr}, {"damaged", false, "this is not a database file, only text"},
               {"wrongkey", true, nullptr}};
  for (const auto& c : cases) {
    AdminVenue venue(c.name, c.make);
    // With make false there is no database, so this writes a plain text file where the database is
    // looked for.
    if (c.replace_with) std::ofstream(venue.Folder() / "Tarvo.dat") << c.replace_with;
    if (c.make) {
      ASSERT_TRUE(venue.Made());
      // The venue's password no longer opens the file.
      std::ofstream(venue.Folder() / "ZR.ini") << "[Cipher]\nDbPassword=00112233445566778899AABBCCDDEEFF\n";
    }
    system::RecordingMessageBoxes boxes;
    const auto sheet = StartSetup();
    EXPECT_EQ(sheet, nullptr) << c.name;
    ASSERT_EQ(boxes.Requests().size(), 1u) << c.name;
    EXPECT_EQ(boxes.Requests()[0].caption, u"错误");
    EXPECT_EQ(boxes.Requests()[0].style, system::kMbOk | system::kMbIconWarning);
    EXPECT_NE(text::Utf16ToUtf8(boxes.Requests()[0].text).find("连接数据库失败"), std::string::npos);
    // Passes when there are no top-level widgets at all or when none of them is visible.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    // Only the missing case checks that a failed start leaves no Tarvo.dat behind.
    if (!c.make && !c.replace_with) EXPECT_FALSE(std::filesystem::exists(venue.Folder() / "Tarvo.dat"));
  }
}

// Each case runs twice. First it uses a made venue to check the link button, then a venue without
// a database to check that the last line of the failure text names the address or leaves it out.
TEST(SetupSheet, TheWebAddressIsNamedOnlyWhenSet) {
  const struct {
    const char* site;  // [Web] Site of ZR.ini; null: not set
    const char16_t* driver_line;
  } cases[] = {
      {"http://venue.example/", u"2、没有安装数据库驱动程序，请到http://venue.example/下载并安装。"},
      {nullptr, u"2、没有安装数据库驱动程序，请下载并安装。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site ? c.site : "no address");
    const auto set_site = [&](const AdminVenue& venue) {
      // Appends with CRLF line ends. For the venue without a database this creates ZR.ini holding
      // only the [Web] section, and a null site leaves the file as it is.
      if (c.site) std::ofstream(venue.Folder() / "ZR.ini", std::ios::app) << "\r\n[Web]\r\nSite=" << c.site << "\r\n";
    };
    {
      AdminVenue venue("site");
      ASSERT_TRUE(venue.Made());
      set_site(venue);
      const auto sheet = StartSetup();
      ASSERT_NE(sheet, nullptr);
      // No empty icon that opens nothing.
      EXPECT_EQ(sheet->LinkButton()->isVisibleTo(sheet.get()), c.site != nullptr);
      if (c.site) {
        EXPECT_EQ(sheet->LinkButton()->toolTip(), QStringLiteral("立即访问") + c.site);
        EXPECT_EQ(sheet->LinkButton()->text(), QStringLiteral(" ") + c.site);
      }
    }
    AdminVenue missing("site_failure", false);
    set_site(missing);
    system::RecordingMessageBoxes boxes;
    EXPECT_EQ(StartSetup(), nullptr);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_TRUE(boxes.Requests()[0].text.ends_with(c.driver_line)) << text::Utf16ToUtf8(boxes.Requests()[0].text);
  }
}

// The rows of `image` (the button as drawn) that hold text in the text colour: green well above
// red and blue, as the normal text colour RGB(0,128,0) and its anti-aliased edges are.
std::pair<int, int> TextRows(const QImage& image, const QRect& area) {
  int first = -1;
  int last = -1;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // The 40 margin accepts RGB(0,128,0) and its tinted edges but rejects grey such as
      // (100,100,100). The break counts each row once, and no match leaves both values at -1.
      if (c.green() > c.red() + 40 && c.green() > c.blue() + 40) {
        if (first < 0) first = y;
        last = y;
        break;
      }
    }
  }
  return {first, last};
}

// The last address is wider than the text area even at the sheet's size, so it is expected
// shortened.
TEST(SetupSheet, TheLinkButtonShowsTheAddressOnOneLine) {
  const struct {
    const char* site;
    bool whole;  // the whole address is shown (a very long one is shortened in the middle)
  } cases[] = {
      {"http://ktv.example.com/", true},
      {"http://venue.example/", true},
      {"http://www.ktv-venue.example.com/", true},
      {"https://www.a-very-long-karaoke-venue-name.example.com.cn/booking/rooms/", false},
  };
  // One venue; the sheet reads the address from ZR.ini each time it is built.
  AdminVenue venue("link");
  ASSERT_TRUE(venue.Made());
  const std::filesystem::path ini = venue.Folder() / "ZR.ini";
  std::string settings;
  // The original ZR.ini is kept so that each case writes that text plus a single [Web] section,
  // rather than adding sections on top of one another.
  if (std::ifstream in(ini, std::ios::binary); in) settings.assign(std::istreambuf_iterator<char>(in), {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.site);
    std::ofstream(ini, std::ios::binary) << settings << "\r\n[Web]\r\nSite=" << c.site << "\r\n";
    const auto sheet = StartSetup();
    ASSERT_NE(sheet, nullptr);
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    CImageButton* link = sheet->LinkButton();
    EXPECT_EQ(link->width(), 265);
    const QFontMetrics metrics(link->font());
    const QRect area = link->TextArea();
    // One line that fits whole inside the text area, drawn in one band one line high.
    EXPECT_LE(metrics.horizontalAdvance(link->text()), area.width()) << link->text().toStdString();
    const auto [first, last] = TextRows(link->grab().toImage(), area);
    ASSERT_GE(first, 0);
    // A band of text rows no taller than one line shows the address was not wrapped onto two
    // lines.
    EXPECT_LE(last - first + 1, metrics.height()) << "text rows " << first << ".." << last;
    // Never smaller than the sheet's own text, and twice its size where that fits.
    EXPECT_GE(link->font().pointSizeF(), sheet->font().pointSizeF());
    QFont twice = sheet->font();
    twice.setPointSizeF(2 * sheet->font().pointSizeF());
    // Doubling is required only when the doubled text, leading space included, fits the area;
    // otherwise only the lower bound above applies.
    if (QFontMetrics(twice).horizontalAdvance(QStringLiteral(" ") + c.site) <= area.width()) {
      EXPECT_EQ(link->font().pointSizeF(), twice.pointSizeF());
    }
    EXPECT_EQ(link->text() == QStringLiteral(" ") + c.site, c.whole) << link->text().toStdString();
    // The tip and the target keep the whole address.
    EXPECT_EQ(link->toolTip(), QStringLiteral("立即访问") + c.site);
    EXPECT_EQ(link->LinkTarget(), c.site);
  }
}

// Every write permission is removed from Tarvo.dat, so the file stays readable but the sheet
// cannot save to it.
TEST(SetupSheet, AReadOnlyDatabaseIsShownAndSaysNothingCanBeSaved) {
  AdminVenue venue("readonly");
  ASSERT_TRUE(venue.Made());
  const std::filesystem::path file = venue.Folder() / "Tarvo.dat";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  system::RecordingMessageBoxes boxes;
  const auto sheet = StartSetup();
  ASSERT_NE(sheet, nullptr);
  // Exactly one warning is expected at start, and it must name the file and say it is read-only.
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].caption, u"警告");
  EXPECT_EQ(boxes.Requests()[0].style, system::kMbOk | system::kMbIconWarning);
  const std::string text = text::Utf16ToUtf8(boxes.Requests()[0].text);
  EXPECT_NE(text.find(file.string()), std::string::npos) << text;
  EXPECT_NE(text.find("只读"), std::string::npos) << text;
  EXPECT_NE(text.find("无法保存"), std::string::npos) << text;
  // The pages are there to look at. The Other page says it cannot save and lets itself be left,
  // and the sheet's confirm closes the sheet after saying so again; the file stays as it was.
  EXPECT_EQ(sheet->Tabs()->count(), 3);
  const auto read_file = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read_file();
  sheet->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
  // Ticking check1117 on page 2 makes a change, and leaving to page 0 must still succeed.
  sheet->Tabs()->setCurrentIndex(2);
  sheet->Page(2)->findChild<QCheckBox*>("check1117")->setChecked(true);
  sheet->Tabs()->setCurrentIndex(0);
  EXPECT_EQ(sheet->Tabs()->currentIndex(), 0);
  sheet->ConfirmButton()->click();
  EXPECT_FALSE(sheet->isVisible());
  // The first box is the start warning, the second comes when leaving the Other page, and the
  // third comes on confirm; the last two carry the same error.
  ASSERT_EQ(boxes.Requests().size(), 3u);
  for (std::size_t i : {1u, 2u}) {
    EXPECT_EQ(text::Utf16ToUtf8(boxes.Requests()[i].caption + u":" + boxes.Requests()[i].text),
              "错误:数据库文件是只读的，设置无法保存！");
  }
  EXPECT_EQ(read_file(), before);
}

// Members are built in the order declared and destroyed in reverse. So boxes_ exists before the
// sheet starts, and sheet_ is gone before venue_ removes the folder.
class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    EXPECT_TRUE(boxes_.Requests().empty());
  }
  system::RecordingMessageBoxes boxes_;
  AdminVenue venue_{"sheet"};
  std::unique_ptr<CSetupBase> sheet_;
};

TEST_F(SheetTest, ButtonsKeepTheirCornersWhenResized) {
  CSetupBase& sheet = *sheet_;
  EXPECT_EQ(sheet.windowTitle(), "TarvoKTV专业版后台管理系统 V3.8");
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // The gap from the sheet's right and bottom edges to a widget's right and bottom; equal gaps
  // after a resize mean the widget keeps to that corner.
  const auto corner_gap = [&](QWidget* w) {
    return QPoint(sheet.width() - w->geometry().right(), sheet.height() - w->geometry().bottom());
  };
  const QPoint confirm = corner_gap(sheet.ConfirmButton());
  const QPoint cancel = corner_gap(sheet.CancelButton());
  const int link_left = sheet.LinkButton()->x();
  const int link_bottom_gap = sheet.height() - sheet.LinkButton()->geometry().bottom();
  const QSize tabs = sheet.Tabs()->size();
  EXPECT_EQ(sheet.LinkButton()->x(), 5);
  EXPECT_EQ(sheet.LinkButton()->width(), 265);

  // Each growth is undone before the next, so both start from the original size while the tabs
  // grow by exactly the same amount.
  for (const QSize grow : {QSize(300, 200), QSize(120, 40)}) {
    sheet.resize(sheet.size() + grow);
    QApplication::processEvents();
    EXPECT_EQ(corner_gap(sheet.ConfirmButton()), confirm);
    EXPECT_EQ(corner_gap(sheet.CancelButton()), cancel);
    EXPECT_EQ(sheet.LinkButton()->x(), link_left);
    EXPECT_EQ(sheet.height() - sheet.LinkButton()->geometry().bottom(), link_bottom_gap);
    EXPECT_EQ(sheet.Tabs()->size(), tabs + grow);
    sheet.resize(sheet.size() - grow);
    QApplication::processEvents();
  }
  EXPECT_TRUE(sheet.LinkButton()->toolTip().startsWith("立即访问"));
  // The normal text colour is the green that TextRows looks for.
  EXPECT_EQ(sheet.LinkButton()->StateColorAt(CImageButton::kHoverText), Rgb(0, 178, 0));
  EXPECT_EQ(sheet.LinkButton()->StateColorAt(CImageButton::kNormalText), Rgb(0, 128, 0));
}

TEST_F(SheetTest, EnterEscAndF1DoNotCloseIt) {
  CSetupBase& sheet = *sheet_;
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  // The probe line edit gets each key first, then the sheet itself; after each key the sheet must
  // stay shown and result() must stay 0.
  QLineEdit probe(sheet.Tabs()->currentWidget());
  probe.show();
  probe.setFocus();
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_F1}) {
    QTest::keyClick(&probe, key);
    QTest::keyClick(&sheet, key);
    EXPECT_TRUE(sheet.isVisible()) << key;
    EXPECT_EQ(sheet.result(), 0);
  }
  sheet.CancelButton()->click();
  EXPECT_FALSE(sheet.isVisible());
}

// Only the title and the two ends of the help text are checked, not the whole text.
TEST(HelpDialog, ShowsItsText) {
  CHelpDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "帮助");
  EXPECT_TRUE(CHelpDlg::HelpText().startsWith("1、如何添加zrv歌曲:\n   转到\"其它选项\""));
  EXPECT_TRUE(CHelpDlg::HelpText().endsWith("歌星图片请拷到KTV安装目录的Singer文件夹下；\n"));
}

}  // namespace
}  // namespace zr::admin
