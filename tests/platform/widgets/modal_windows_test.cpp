// A stopping program ends the modal windows that hold its UI thread: boxes of every button set,
// a dialog and a popup menu return from their loops, nested ones too, with the answer that goes
// no further.
#include "platform/widgets/modal_windows.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <functional>

#include "platform/system/message_box.h"
#include "platform/widgets/message_box_dialog.h"

namespace {

// Runs `open` (which enters a modal loop) and, once the modal window is up (a box on top when
// `boxOnTop`), closes every modal window from the loop; true when `open` returned.
bool ClosedWhileUp(const std::function<void()>& open, bool boxOnTop = false) {
  bool up = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal && !QApplication::activePopupWidget()) return;
    if (boxOnTop && !qobject_cast<QMessageBox*>(modal)) return;
    up = true;
    poll.stop();
    EXPECT_TRUE(zr::widgets::CloseModalWindows());
  });
  poll.start(5);
  // A window that did not go would hold the test: give up after a while.
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) modal->hide();
    if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
  });
  giveUp.start(5000);
  open();
  const bool ended = giveUp.isActive();
  return up && ended;
}

TEST(ModalWindows, EveryModalWindowEndsWithTheAnswerThatGoesNoFurther) {
  using namespace zr::system;
  struct Case {
    unsigned style;
    int answer;
  } cases[] = {
      {unsigned{kMbOk} | kMbIconWarning, kIdOk},
      {kMbOkCancel, kIdCancel},
      {unsigned{kMbYesNo} | kMbIconQuestion, kIdNo},
      {unsigned{kMbYesNo} | kMbDefButton2, kIdNo},
      {kMbYesNoCancel, kIdCancel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style 0x" << std::hex << c.style);
    int answer = -1;
    EXPECT_TRUE(ClosedWhileUp(
        [&] { answer = zr::widgets::ShowMessageBoxDialog(MessageBoxRequest{u"退出?", u"提问", c.style}); }));
    EXPECT_EQ(answer, c.answer);
  }

  int result = -1;
  EXPECT_TRUE(ClosedWhileUp([&] {
    QDialog dialog;
    result = dialog.exec();
  }));
  EXPECT_EQ(result, QDialog::Rejected);

  const QAction* chosen = reinterpret_cast<const QAction*>(1);
  EXPECT_TRUE(ClosedWhileUp([&] {
    QMenu menu;
    menu.addAction(QStringLiteral("关于"));
    chosen = menu.exec(QPoint(0, 0));
  }));
  EXPECT_EQ(chosen, nullptr);

  // A box over a dialog: both go, the box first.
  int boxAnswer = -1;
  result = -1;
  EXPECT_TRUE(ClosedWhileUp([&] {
    QDialog dialog;
    QTimer::singleShot(0, &dialog, [&] {
      boxAnswer = zr::widgets::ShowMessageBoxDialog(MessageBoxRequest{u"提示", u"", kMbYesNo});
    });
    result = dialog.exec();
  }, true));
  EXPECT_EQ(boxAnswer, kIdNo);
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_FALSE(zr::widgets::CloseModalWindows());
}

}  // namespace
