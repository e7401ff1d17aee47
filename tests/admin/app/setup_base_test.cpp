#include "admin/app/setup_base.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <fstream>

#include "admin/app/help_dlg.h"
#include "admin/app/setup_page.h"
#include "admin/controls/image_button.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;

TEST(SetupSheet, MissingOrDamagedDatabaseGivesOneMessageAndNoSheet) {
  const struct {
    const char* name;
    bool make;
    const char* replace_with;  // null: no file at all
  } cases[] = {{"missing", false, nullptr}, {"damaged", false, "this is not a database file, only text"},
               {"wrongkey", true, nullptr}};
  for (const auto& c : cases) {
    AdminVenue venue(c.name, c.make);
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
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget* w) { return w->isVisible(); }));
    if (!c.make && !c.replace_with) EXPECT_FALSE(std::filesystem::exists(venue.Folder() / "Tarvo.dat"));
  }
}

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
  EXPECT_EQ(sheet.LinkButton()->StateColorAt(CImageButton::kHoverText), Rgb(0, 178, 0));
  EXPECT_EQ(sheet.LinkButton()->StateColorAt(CImageButton::kNormalText), Rgb(0, 128, 0));
}

TEST_F(SheetTest, EnterEscAndF1DoNotCloseIt) {
  CSetupBase& sheet = *sheet_;
  sheet.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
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

TEST(HelpDialog, ShowsItsText) {
  CHelpDlg dialog;
  EXPECT_EQ(dialog.windowTitle(), "帮助");
  EXPECT_TRUE(CHelpDlg::HelpText().startsWith("1、如何添加zrv歌曲:\n   转到\"其它选项\""));
  EXPECT_TRUE(CHelpDlg::HelpText().endsWith("歌星图片请拷到KTV安装目录的Singer文件夹下；\n"));
}

}  // namespace
}  // namespace zr::admin
