// The splitter's window under the offscreen platform, with the desktop's dialogs answered here.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QMouseEvent>

#include "framecut/app/ini.h"
#include "framecut/app/splitter.h"
#include "framecut/ui/frm_main.h"
#include "platform/system/message_box.h"
#include "support/gif_builder.h"

namespace zr::framecut {
namespace {

using test::GifBuilder;
namespace fs = std::filesystem;

// Answers the file dialogs with fixed names and records what was asked.
class ScriptedFileOP : public cFileOP {
 public:
  // `file` and `folder` are the canned answers the window receives; the last_* fields record what
  // it asked, for the tests to check.
  std::string file, folder;
  std::string last_title, last_filter, last_prompt;

  // The parent, the open-or-save flag and the remaining texts are ignored; only the title and the
  // filter are kept.
  std::string FileDialog(QWidget*, bool, std::string_view title, std::string_view filter,
                         std::string_view, std::string_view, std::string_view) override {
    last_title = title;
    last_filter = filter;
    return file;
  }
  std::string BrowseForFolder(QWidget*, std::string_view prompt) override {
    last_prompt = prompt;
    return folder;
  }
};

struct Window {
  // A plain pointer into the file dialogs that the form owns once the desktop is moved in; it
  // stays valid while `form` lives.
  ScriptedFileOP* files = nullptr;
  std::optional<QColor> colour;
  QStringList opened;
  std::unique_ptr<frmMain> form;

  Window() {
    auto scripted = std::make_unique<ScriptedFileOP>();
    files = scripted.get();
    frmMain::Desktop desktop;
    desktop.file_op = std::move(scripted);
    // The colour is read when the picker is opened, not when the window is built, so a test can
    // set it just before clicking; left empty, no colour is chosen.
    desktop.choose_color = [this](QWidget*) { return colour; };
    desktop.open_address = [this](const QString& page) { opened << page; };
    // Links open pages under the base address given here, which the check-new test below expects.
    form = std::make_unique<frmMain>(std::move(desktop), "http://site.test");
    // The form is shown so that isVisible checks in the tests mean something.
    form->show();
  }
  template <class T>
  T* Get(const char* name) const {
    T* widget = form->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Works for both push buttons and check boxes, since both are QAbstractButtons.
  void Click(const char* name) const { Get<QAbstractButton>(name)->click(); }
  // A QLabel has no click(), so a left press and release are sent straight to it at (2, 2);
  // sendEvent delivers them before it returns.
  void ClickLabel(const char* name) const {
    QLabel* label = Get<QLabel>(name);
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, label->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, label->mapToGlobal(at), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(label, &press);
    QCoreApplication::sendEvent(label, &release);
  }
};

fs::path MakeAnimation(const fs::path& file, int frames) {
  // A 24 x 16 GIF whose four colours are red, green, blue and black.
  GifBuilder gif(24, 16, {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}});
  for (int i = 0; i < frames; ++i) {
    // Frame i is filled with colour i % 3, which the colour checks after a split rely on.
    std::vector<std::uint8_t> indexes(24 * 16, static_cast<std::uint8_t>(i % 3));
    indexes[0] = 3;  // transparent corner
    // Each frame follows a control block that names index 3 as transparent, so only the corner
    // pixel takes the background colour.
    gif.Control(1, 3).AddImage({.width = 24, .height = 16, .indexes = indexes});
  }
  gif.Trailer();
  return gif.Write(file);
}

TEST(SplitterWindow, StartsWithItsControlsAsDesigned) {
  Window w;
  EXPECT_TRUE(w.form->windowTitle().startsWith("Framecut"));
  EXPECT_EQ(w.Get<QLabel>("lblState")->text(), "就绪");
  // The trailing spaces belong to the text and are compared exactly.
  EXPECT_EQ(w.Get<QLabel>("lblGifInfo")->text(), "无  ");
  EXPECT_FALSE(w.Get<QCheckBox>("chkAutoDir")->isChecked());
  EXPECT_TRUE(w.Get<QCheckBox>("chkSingleBkColor")->isChecked());
  EXPECT_TRUE(w.Get<QPushButton>("cmdSplit")->isDefault());
  EXPECT_TRUE(w.Get<QLineEdit>("txtGifAniFile")->isReadOnly());
  EXPECT_EQ(w.form->BackgroundColor(), 0u);
  // The link to more programs shows only on a system that is not Chinese.
  EXPECT_EQ(w.Get<QLabel>("lblLookForMore")->isVisible(), !frmMain::IsChineseSystem());
  EXPECT_EQ(w.Get<QLabel>("lblCheckNew")->toolTip(), "检查更新");

  w.ClickLabel("lblCheckNew");
  // Clicking the check-new label opens the page's name added to the base address.
  EXPECT_EQ(w.opened, QStringList{"http://site.test/framecut.htm"});

  // Without a GIF and a folder, a split only explains what is missing.
  system::RecordingMessageBoxes boxes;
  // With nothing chosen, a split shows exactly one information box and does nothing else.
  w.Click("cmdSplit");
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].text, u"请先完成好输入、输出设置！");
  EXPECT_EQ(boxes.Requests()[0].caption, u"注意         ");
  EXPECT_EQ(boxes.Requests()[0].style, system::kMbIconInformation);
}

TEST(SplitterWindow, WithoutAWebAddressItsLinksAreHidden) {
  // An empty desktop and no web address: both links are hidden whatever the system's language.
  frmMain form({}, QString());
  form.show();
  for (const char* link : {"lblCheckNew", "lblLookForMore"}) {
    EXPECT_FALSE(form.findChild<QLabel*>(link)->isVisible()) << link;
  }
}

TEST(SplitterWindow, SplitsIntoTheFolderNamedAfterTheGif) {
  test::TempFolder dir("window-split");
  Window w;
  w.files->file = MakeAnimation(dir / "dance.gif", 5).string();
  w.Click("cmdGifAni");
  EXPECT_EQ(w.files->last_title, "打开GIF动画文件");
  EXPECT_EQ(w.files->last_filter, "Gif 动画文件(*.gif)|*.gif");
  EXPECT_EQ(w.Get<QLineEdit>("txtGifAniFile")->text().toStdString(), w.files->file);
  // The info text has width x height, then the frame count, with its exact padding.
  EXPECT_EQ(w.Get<QLabel>("lblGifInfo")->text(), "24 x 16 (像素)   , 5帧     ");
  EXPECT_TRUE(w.Get<QCheckBox>("chkAutoDir")->isEnabled());

  // Checking the box derives the folder and creates it on the spot.
  w.Click("chkAutoDir");
  // The derived folder is the GIF's path plus ".ifl/", trailing slash included.
  const std::string out = w.files->file + ".ifl/";
  EXPECT_EQ(w.form->OutputFolder(), out);
  EXPECT_EQ(w.Get<QLineEdit>("txtImgLstDir")->text().toStdString(), out);
  EXPECT_TRUE(fs::is_directory(out));

  w.colour = QColor(10, 20, 30);
  w.Click("picSBkColor");
  // The colour the picker returns becomes the background colour.
  EXPECT_EQ(w.form->BackgroundColor(), MakeRgb(10, 20, 30));

  w.Click("cmdSplit");
  // After a split the state text has two trailing spaces, unlike the bare text shown at start.
  EXPECT_EQ(w.Get<QLabel>("lblState")->text(), "就绪  ");
  EXPECT_TRUE(w.Get<QPushButton>("cmdSplit")->isEnabled());
  EXPECT_TRUE(w.Get<QPushButton>("cmdExit")->isEnabled());
  const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};
  for (int i = 0; i < 5; ++i) {
    const QImage bitmap(QString::fromStdString(out + FrameFileName(i)));
    ASSERT_FALSE(bitmap.isNull()) << i;
    // The transparent corner takes the chosen background colour in every frame.
    EXPECT_EQ(bitmap.pixel(0, 0), qRgb(10, 20, 30)) << i;  // the transparent corner
    // The bottom-right pixel holds the frame's own colour, i % 3.
    EXPECT_EQ(bitmap.pixel(23, 15), colours[i % 3]) << i;
  }
  // The index file lists the frame count and the full path of each bitmap.
  clsINI ini;
  ini.SetINIFile(out + "frameslist.fcf");
  EXPECT_EQ(ini.GetSetting("Header", "Type"), "Framecut Frames");
  EXPECT_EQ(ini.GetSetting("Header", "Count"), "5");
  EXPECT_EQ(ini.GetSetting("Frames", "IMG00004"), out + "IMG00004.bmp");

  // The checkerboard instead: the colour box is off while the box is unchecked.
  w.Click("chkSingleBkColor");
  EXPECT_FALSE(w.Get<QPushButton>("picSBkColor")->isEnabled());
  w.Click("cmdSplit");
  // With the checkerboard, the transparent corner at (0, 0) comes out white.
  EXPECT_EQ(QImage(QString::fromStdString(out + "IMG00000.bmp")).pixel(0, 0), qRgb(255, 255, 255));
  w.Click("chkSingleBkColor");
  EXPECT_TRUE(w.Get<QPushButton>("picSBkColor")->isEnabled());
}

TEST(SplitterWindow, AChosenFolderReplacesTheDerivedOne) {
  test::TempFolder dir("window-folder");
  Window w;
  w.files->file = MakeAnimation(dir / "a.gif", 2).string();
  w.Click("cmdGifAni");
  w.Click("chkAutoDir");
  ASSERT_TRUE(w.Get<QCheckBox>("chkAutoDir")->isChecked());

  // A blank answer, like a cancelled dialog, leaves the derived folder in place.
  w.files->folder = "  ";  // cancelled or blank: nothing changes
  w.Click("cmdImageList");
  // The prompt was still recorded, so the dialog really was asked.
  EXPECT_EQ(w.files->last_prompt, "请选择输出文件夹");
  EXPECT_EQ(w.form->OutputFolder(), w.files->file + ".ifl/");

  const fs::path chosen = dir / "frames";
  fs::create_directories(chosen);
  w.files->folder = chosen.string();
  w.Click("cmdImageList");
  // A chosen folder gets a trailing slash and clears the derive-from-GIF box.
  EXPECT_EQ(w.form->OutputFolder(), chosen.string() + "/");
  EXPECT_FALSE(w.Get<QCheckBox>("chkAutoDir")->isChecked());
  w.Click("cmdSplit");
  EXPECT_TRUE(fs::exists(chosen / "IMG00001.bmp"));
  EXPECT_TRUE(fs::exists(chosen / "frameslist.fcf"));

  // A file that is no GIF shows no description and no error.
  std::ofstream(dir / "b.gif") << "text";
  w.files->file = (dir / "b.gif").string();
  system::RecordingMessageBoxes boxes;
  w.Click("cmdGifAni");
  // An unreadable file shows "无" without the padding the start-up text has.
  EXPECT_EQ(w.Get<QLabel>("lblGifInfo")->text(), "无");
  EXPECT_TRUE(boxes.Requests().empty());
}

// A split refused for its size says why; a damaged frame, as ever, does not.
TEST(SplitterWindow, TellsWhyASplitWasRefused) {
  test::TempFolder dir("window-refused");
  // The logical screen is 8000 x 8000 while each image is 1 x 1; the refusal says the bitmaps to
  // write are too large, though the file itself is tiny.
  GifBuilder huge(8000, 8000, test::Palette(2));
  for (int i = 0; i < 12; ++i) huge.AddImage({.width = 1, .height = 1, .indexes = {1}});
  huge.Trailer();
  Window w;
  w.files->file = huge.Write(dir / "tiny.gif").string();
  w.Click("cmdGifAni");
  w.Click("chkAutoDir");
  system::RecordingMessageBoxes boxes;
  w.Click("cmdSplit");
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(boxes.Requests()[0].text.find(u"Gif动画要写出的位图过大"), 0u);
  EXPECT_EQ(boxes.Requests()[0].style, system::kMbIconWarning);
  // The refused split writes nothing into the folder, yet the window returns to ready with Split
  // enabled.
  EXPECT_TRUE(fs::is_empty(w.form->OutputFolder()));
  EXPECT_EQ(w.Get<QLabel>("lblState")->text(), "就绪  ");
  EXPECT_TRUE(w.Get<QPushButton>("cmdSplit")->isEnabled());

  GifBuilder damaged(6, 4, test::Palette(4));
  // Raw image data with a hand-packed code stream, so decoding this frame fails.
  damaged.AddImageData(0, 0, 6, 4, 2, test::PackCodes({{4, 3}, {1, 3}, {7, 3}})).Trailer();
  w.files->file = damaged.Write(dir / "damaged.gif").string();
  w.Click("cmdGifAni");
  w.Click("cmdSplit");
  // The damaged frame adds no message box: the count stays at the one from the refused split.
  EXPECT_EQ(boxes.Requests().size(), 1u);
}

TEST(SplitterWindow, EveryInputIsOffDuringASplitAndBackAfter) {
  test::TempFolder dir("window-inputs");
  Window w;
  w.files->file = MakeAnimation(dir / "a.gif", 6).string();
  w.Click("cmdGifAni");
  w.Click("chkAutoDir");
  w.Click("chkSingleBkColor");  // the colour box is off before the split and stays off after
  const char* inputs[] = {"cmdGifAni", "cmdImageList", "chkAutoDir", "chkSingleBkColor",
                          "picSBkColor", "cmdSplit", "cmdAbout", "cmdExit"};
  std::map<std::string, bool> before;
  // The enabled states are saved so the end of the test can check that each one comes back as it
  // was.
  for (const char* name : inputs) before[name] = w.Get<QWidget>(name)->isEnabled();
  ASSERT_FALSE(before["picSBkColor"]);
  std::vector<std::string> enabled_mid_split;
  // A zero timer fires while the split is handling events, which lets the lambda look at the
  // controls mid-split.
  QTimer::singleShot(0, w.form.get(), [&] {
    for (const char* name : inputs) {
      if (w.Get<QWidget>(name)->isEnabled()) enabled_mid_split.push_back(name);
    }
    // A browse click mid-split would re-open the reader the split is reading: it does nothing.
    w.files->file = MakeAnimation(dir / "b.gif", 2).string();
    w.Click("cmdGifAni");
  });
  w.Click("cmdSplit");
  // No input was enabled at any point during the split.
  EXPECT_EQ(enabled_mid_split, std::vector<std::string>{});
  for (const char* name : inputs) EXPECT_EQ(w.Get<QWidget>(name)->isEnabled(), before[name]) << name;
  // The mid-split browse click was ignored: the GIF stays a.gif and the split finished with its 6
  // frames.
  EXPECT_EQ(w.form->GifPath(), (dir / "a.gif").string());
  clsINI ini;
  ini.SetINIFile((dir / "a.gif.ifl" / "frameslist.fcf").string());
  EXPECT_EQ(ini.GetSetting("Header", "Count"), "6");
  EXPECT_TRUE(fs::exists(dir / "a.gif.ifl" / "IMG00005.bmp"));
}

// Every text gets the width its font needs and every control lies inside the box it belongs to,
// whichever font "宋体" resolves to (the CJK font of a Chinese desktop is wider than the Latin one).
TEST(SplitterWindow, EveryTextFitsInEachFont) {
  // The empty name applies no substitution, so the platform's own choice for "宋体" is tested too.
  for (const char* family : {"", "AR PL UMing CN", "DejaVu Sans"}) {
    SCOPED_TRACE(family);
    // Maps "宋体" to the font family under test for every widget built afterwards.
    if (*family) QFont::insertSubstitution("宋体", family);
    Window w;
    // The widest texts these labels can hold, so layout is checked against the worst case.
    w.form->findChild<QLabel*>("lblGifInfo")->setText("16384 x 16384 (像素)   , 99999帧     ");
    w.form->findChild<QLabel*>("lblState")->setText("帧     99999");
    // Processing events lets the new texts take effect before sizes are measured.
    QCoreApplication::processEvents();
    for (QWidget* widget : w.form->findChildren<QWidget*>()) {
      // Hidden widgets and Qt's internal children, named "qt_…", are skipped.
      if (!widget->isVisible() || widget->objectName().startsWith("qt_")) continue;
      const std::string name = widget->objectName().toStdString();
      if (auto* button = qobject_cast<QPushButton*>(widget)) {
        // The style's minimum button width is no need of the text ("..." buttons are narrow).
        EXPECT_GE(button->width(), button->fontMetrics().horizontalAdvance(button->text()) + 6) << name;
        EXPECT_GE(button->height(), button->fontMetrics().height()) << name;
      } else if (qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget)) {
        EXPECT_GE(widget->width(), widget->sizeHint().width()) << name;
        EXPECT_GE(widget->height(), widget->minimumSizeHint().height()) << name;
      }
      // Geometry is relative to the parent, so it is compared with the parent's own rect.
      const QRect inside = widget->parentWidget()->rect();
      EXPECT_TRUE(inside.contains(widget->geometry())) << name << " leaves its box";
    }
    // Controls of one group box stay clear of the other and of the buttons below.
    const QRect input = w.Get<QWidget>("Frame1")->geometry();
    const QRect output = w.Get<QWidget>("Frame2")->geometry();
    EXPECT_FALSE(input.intersects(output));
    EXPECT_FALSE(output.intersects(w.Get<QWidget>("cmdSplit")->geometry()));
    // The substitution is removed so the next family, and later tests, start from the default.
    QFont::removeSubstitutions("宋体");
  }
}

TEST(SplitterWindow, ClosingDuringASplitWaitsForItsEnd) {
  test::TempFolder dir("window-close");
  Window w;
  // Thirty frames give the split time to handle events while it runs.
  w.files->file = MakeAnimation(dir / "a.gif", 30).string();
  w.Click("cmdGifAni");
  w.Click("chkAutoDir");
  // The close request arrives while the split lets the window handle its events.
  bool visible_at_close = false;
  // The close request arrives inside the split; the window must still be visible right after it.
  QTimer::singleShot(0, w.form.get(), [&] {
    EXPECT_FALSE(w.Get<QPushButton>("cmdExit")->isEnabled());
    w.form->close();
    visible_at_close = w.form->isVisible();
  });
  w.Click("cmdSplit");
  EXPECT_TRUE(visible_at_close);
  // The last frame, IMG00029, exists, so the split ran to its end before the window closed.
  EXPECT_TRUE(fs::exists(w.files->file + ".ifl/IMG00029.bmp"));
  // The deferred close takes effect once the split is over.
  EXPECT_FALSE(w.form->isVisible());
}

TEST(SplitterWindow, ExitClosesTheWindow) {
  Window w;
  ASSERT_TRUE(w.form->isVisible());
  w.Click("cmdExit");
  EXPECT_FALSE(w.form->isVisible());
}

}  // namespace
}  // namespace zr::framecut
