/*
 * Tests three parts of the widgets program setup. First, font substitution makes both SongTi names
 * resolve to the installed CJK font. Second, the Qt translation install follows the default
 * locale, and the installed translators are removed afterwards so later tests are unaffected.
 * Third, the message box dialog turns kMb style flags into a Qt box and the button pressed into a
 * kId answer. The message box test answers each modal box from a queued call, because the dialog
 * call blocks until a button is clicked.
 */
#include "platform/widgets/window_program.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

#include "platform/system/message_box.h"
#include "platform/widgets/message_box_dialog.h"

namespace {

TEST(WindowProgram, SongTiDrawsInTheInstalledCjkFont) {
  // The substitutions must be installed before QFontInfo resolves the families, or the plain
  // system match would be reported.
  zr::widgets::InstallFontSubstitutions();
  for (const char* family : {"宋体", "SimSun"})
    EXPECT_EQ(QFontInfo(QFont(QString::fromUtf8(family), 12)).family(), QStringLiteral("AR PL UMing CN")) << family;
}

// Removes the translators a test installed, so later tests see Qt's own texts.
void RemoveTranslators() {
  // Only translators parented to qApp are found and deleted, and each is first removed so
  // translate stops consulting it.
  for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(translator);
    delete translator;
  }
}

TEST(WindowProgram, QtDialogsSpeakTheLocale) {
  // The default locale is saved here and restored at the end, so later tests run in the locale
  // they started with.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  EXPECT_TRUE(zr::widgets::InstallQtTranslations(*qApp));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("取消"));
  // The Chinese translator is removed first; otherwise it would still answer "取消" in the C-locale
  // check below.
  RemoveTranslators();

  QLocale::setDefault(QLocale::c());
  // With no translation for the C locale, nothing is installed, and translate falls back to the
  // source text.
  EXPECT_FALSE(zr::widgets::InstallQtTranslations(*qApp));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Cancel"));
  QLocale::setDefault(before);
}

// One row per box: the style flags shown, the button to press, and the answer code
// ShowMessageBoxDialog must return.
struct BoxCase {
  unsigned style;
  QMessageBox::StandardButton press;
  int answer;
};

TEST(WindowProgram, MessageBoxesAnswerWithTheWindowsCodes) {
  using namespace zr::system;
  const BoxCase cases[] = {
      {kMbOk | kMbIconWarning, QMessageBox::Ok, kIdOk},
      {kMbOkCancel, QMessageBox::Cancel, kIdCancel},
      {kMbYesNo | kMbIconQuestion, QMessageBox::Yes, kIdYes},
      {kMbYesNo | kMbIconQuestion, QMessageBox::No, kIdNo},
      {kMbYesNoCancel, QMessageBox::Cancel, kIdCancel},
  };
  for (const BoxCase& c : cases) {
    QString shownText;
    QMessageBox::Icon shownIcon = QMessageBox::NoIcon;
    // The box is modal: answer it from the event loop once it is up.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
          // The queued lambda runs inside the box's own modal loop, so the active modal widget is
          // the box under test.
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          ASSERT_NE(box, nullptr);
          shownText = box->text();
          shownIcon = box->icon();
          box->button(c.press)->click();
        },
        Qt::QueuedConnection);
    // This call blocks in the modal loop until the lambda clicks c.press. Its result is compared
    // with the row's expected code.
    EXPECT_EQ(zr::widgets::ShowMessageBoxDialog(MessageBoxRequest{u"此歌星已输入", u"提问", c.style}), c.answer)
        << "style 0x" << std::hex << c.style;
    EXPECT_EQ(shownText, QStringLiteral("此歌星已输入"));
    // The mask keeps the style's icon bits. For example, kMbYesNo | kMbIconQuestion leaves
    // kMbIconQuestion and expects a Question icon, while kMbOkCancel, with no icon flag, expects
    // NoIcon.
    const unsigned icon = c.style & 0xF0;
    EXPECT_EQ(shownIcon, icon == kMbIconQuestion  ? QMessageBox::Question
                         : icon == kMbIconWarning ? QMessageBox::Warning
                                                  : QMessageBox::NoIcon);
  }
}

}  // namespace
