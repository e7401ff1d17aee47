/*
 * Tests the tip dialog's text and check box, and the about dialog's caption and widgets. TipText
 * builds numbered lines from a web address; an empty address drops the download line and renumbers
 * the rest. The dialog turns its start flag into the check box state, and clicks turn it back into
 * ShowFlag.
 */
#include "player/popups/tip_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>

#include "player/popups/player_about_dlg.h"

TEST(TipDialog, TextLinesAndKeyColumns) {
  const QStringList lines = CTipDlg::TipText(QStringLiteral("http://example.test/")).split(u'\n');
  ASSERT_EQ(lines.size(), 20);
  EXPECT_EQ(lines[0], QStringLiteral("1、需要添加歌曲请到http://example.test/下载。"));
  EXPECT_EQ(lines[1], QStringLiteral("2、添加歌曲请使用\"后台管理\"工具。"));
  EXPECT_EQ(lines[3], QStringLiteral("4、键盘操作的快捷键如下:"));
  // Keys start at column 12 after the four spaces, a Chinese character counting two columns.
  EXPECT_EQ(lines[4], QStringLiteral("    主菜单      M"));
  EXPECT_EQ(lines[5], QStringLiteral("    确认        Enter"));
  EXPECT_EQ(lines[12], QStringLiteral("    清点播列表  C"));
  EXPECT_EQ(lines[18], QStringLiteral("    增大音量    <"));
  EXPECT_EQ(lines[19], QStringLiteral("    减小音量    >"));
  // With no trailing newline, split gives exactly the text lines and no empty last entry.
  EXPECT_FALSE(CTipDlg::TipText({}).endsWith(u'\n'));
}

TEST(TipDialog, WithoutAWebAddressTheDownloadTipIsLeftOut) {
  const QStringList lines = CTipDlg::TipText({}).split(u'\n');
  // One line fewer than with an address, and numbering starts at 1 with the next tip.
  ASSERT_EQ(lines.size(), 19);
  EXPECT_EQ(lines[0], QStringLiteral("1、添加歌曲请使用\"后台管理\"工具。"));
  EXPECT_EQ(lines[1], QStringLiteral("2、可通过鼠标操作，按右键弹出菜单选择。"));
  EXPECT_EQ(lines[2], QStringLiteral("3、键盘操作的快捷键如下:"));
  EXPECT_EQ(lines[3], QStringLiteral("    主菜单      M"));
}

TEST(TipDialog, TheCheckBoxMeansNotAgain) {
  struct Case {
    int start;
    bool checkedAtStart;
    int afterClick;
  } cases[] = {{1, false, 0}, {0, true, 1}};
  for (const Case& c : cases) {
    CTipDlg tip(c.start, QStringLiteral("http://example.test/"));
    // The widgets are found by object name, so renaming them breaks these lookups.
    auto* box = tip.findChild<QCheckBox*>(QStringLiteral("check1006"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->isChecked(), c.checkedAtStart);
    EXPECT_EQ(tip.windowTitle(), QStringLiteral("提示"));
    EXPECT_EQ(box->text(), QStringLiteral("下次启动不再显示提示"));
    EXPECT_TRUE(tip.findChild<QLabel*>(QStringLiteral("static1007"))->text().startsWith(QStringLiteral("1、")));
    box->click();
    EXPECT_EQ(tip.ShowFlag(), c.afterClick);
    box->click();
    EXPECT_EQ(tip.ShowFlag(), c.start);
  }
}

TEST(AboutDialog, CaptionAndTexts) {
  CPlayerAboutDlg about;
  EXPECT_EQ(about.windowTitle(), QStringLiteral("关于 ZRPlayer"));
  EXPECT_EQ(about.findChild<QLabel*>(QStringLiteral("versionText"))->text(), QStringLiteral("ZRPlayer 1.0 版"));
  // The icon label must hold a non-null pixmap, so the icon image has to load.
  EXPECT_FALSE(about.findChild<QLabel*>(QStringLiteral("icon"))->pixmap().isNull());
}
