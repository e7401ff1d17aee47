/*
 * Drives the print-list dialog end to end: its option boxes, its rows of sort-key radio buttons, a
 * direct print to PDF, and the preview frame's modal loop. TestPrintListDlg replaces the printer
 * choice, so each test either cancels or sends the job to an A4 PDF. Poppler's pdfinfo and
 * pdftotext then read that PDF back through a shell pipe. Preview tests queue zero-delay timers
 * before calling OnPreview or DoModal, because those callbacks can only run inside the event loop
 * the call itself runs. The timers find the active modal widget and click its buttons. Each test
 * starts from its own venue database, filled by FillSongs.
 */
#include "admin/printing/print_list_dlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPageLayout>
#include <QPageSize>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "admin/app/setup_base.h"
#include "admin/pages/song_page.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "platform/widgets/window_program.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/song_list_record.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;

// The dialog with its print dialog answered by the test: a PDF file, or a cancel.
class TestPrintListDlg : public CPrintListDlg {
 public:
  using CPrintListDlg::CPrintListDlg;
  // An empty path makes ChoosePrinter report a cancel; otherwise this is the file the job is
  // written to.
  std::filesystem::path pdf;  // empty: the print dialog is cancelled
  QRectF printableArea;       // in points, from the page's corner
  // Counts ChoosePrinter calls, so tests can check that exactly one printer choice was asked for,
  // cancelled or not.
  int printDialogs = 0;

 protected:
  // Stands in for the print dialog. It counts the call and cancels when no PDF path is set.
  // Otherwise it points the printer at the PDF in A4 and records the paint rectangle in points,
  // which the layout checks measure from.
  bool ChoosePrinter(QPrinter& printer, QWidget*) override {
    ++printDialogs;
    if (pdf.empty()) return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(pdf.string()));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Read after the page size is set, so the rectangle is the A4 one the job actually prints
    // into.
    printableArea = printer.pageLayout().paintRect(QPageLayout::Point);
    return true;
  }
};

template <typename T>
T* Child(QWidget& parent, const char* name) {
  // Looks the widget up by object name; a missing one fails the test with that name but is still
  // returned as null.
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Runs a shell command and gathers everything it writes to standard output; gives an empty string
// when the pipe cannot be opened.
std::string Output(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return output;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  ::pclose(pipe);
  return output;
}

int PdfPages(const std::filesystem::path& pdf) {
  std::smatch match;
  const std::string info = Output("pdfinfo '" + pdf.string() + "' 2>/dev/null");
  // Takes the count from pdfinfo's "Pages:" line; gives -1 when no such line comes back, as when
  // the tool or the file cannot be read.
  return std::regex_search(info, match, std::regex(R"(Pages:\s+(\d+))")) ? std::stoi(match[1]) : -1;
}

std::string WithoutBlanks(std::string text) {
  // Strips spaces, tabs, line and page breaks so text laid out by pdftotext matches however it was
  // spaced or wrapped; e.g. the default title with its inner space matches as one run.
  std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\f' || c == '\r'; });
  return text;
}

// The venue's Song table holds `count` songs: languages 0..2 and word counts 1..9 in turn.
void FillSongs(AdminVenue& venue, int count) {
  // Emptying the table first keeps rows already in the venue out of the group and page counts.
  ASSERT_TRUE(venue.Run(u"delete from Song"));
  std::u16string sql = u"insert into Song (SongID, Name, Singer, Lang, Type, WordNum, PY) values ";
  // Song i gets ID 100000 + i, language (i / 9) % 3 and word count 1 + i % 9. For example, i = 10
  // gives language 1 and word count 2, and each block of 27 songs gives one song to every language
  // and word-count pair.
  for (int i = 0; i < count; ++i) {
    const std::string id = std::to_string(100000 + i);
    const std::string row = "('" + id + "', '歌曲" + std::to_string(i) + "', '歌手" + std::to_string(i % 37) +
                            "', " + std::to_string((i / 9) % 3) + ", 1, " + std::to_string(1 + i % 9) + ", 'GQ')";
    // All rows go into a single insert statement, comma-separated after the first.
    sql += (i ? u"," : u"") + text::Utf8ToUtf16(row);
  }
  ASSERT_TRUE(venue.Run(sql));
}

class PrintListDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stops the test early if the venue database could not be made; the recordset is then bound to
    // it, so every dialog reads this venue's Song table.
    ASSERT_TRUE(venue_.Made());
    widgets::InstallFontSubstitutions();
    recordset_.SetConnection(&venue_.Database());
    owner_.setWindowTitle(QStringLiteral("打印歌单"));
  }

  // Each fixture gets its own venue named "print_dialog"; the tests write their PDFs below its
  // base directory.
  AdminVenue venue_{"print_dialog"};
  CAdoRecordset recordset_;
  // Parent with a caption, used where a test needs the dialog to have an owner.
  QWidget owner_;
};

TEST_F(PrintListDlgTest, StartsWithTheDefaultsAndKeepsTheOptionRules) {
  TestPrintListDlg dialog(recordset_);
  auto* headings = Child<QCheckBox>(dialog, "check1243");
  auto* everyPage = Child<QCheckBox>(dialog, "check1248");
  auto* perPage = Child<QCheckBox>(dialog, "check1247");
  EXPECT_EQ(Child<QLineEdit>(dialog, "edit1245")->text(), QStringLiteral("Tarvo卡拉OK 点歌单"));
  EXPECT_EQ(Child<QLineEdit>(dialog, "edit1245")->maxLength(), 64);
  const PrintOptions start = dialog.ReadOptions();
  EXPECT_TRUE(start.contents && start.headings && start.headingEveryPage && start.groupPerPage && start.pageNumbers);
  EXPECT_EQ(start.keys, (std::array<int, 3>{kSortLanguage, kSortWordCount, kSortNone}));

  struct Step {
    const char* what;
    std::function<void()> act;
    bool everyPageEnabled, perPageEnabled, perPageChecked;
  };
  // Each step acts on the state the previous step left. Headings off disables both other boxes.
  // perPage can be changed only while headings are on and everyPage is off. Checking everyPage
  // again re-checks perPage.
  const std::vector<Step> steps = {
      {"at start", [] {}, true, false, true},
      {"headings off", [&] { headings->click(); }, false, false, true},
      {"headings on again", [&] { headings->click(); }, true, false, true},
      {"every page off", [&] { everyPage->click(); }, true, true, true},
      {"new pages off", [&] { perPage->click(); }, true, true, false},
      {"every page on sets new pages", [&] { everyPage->click(); }, true, false, true},
      {"headings off with every page on", [&] { headings->click(); }, false, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    EXPECT_EQ(everyPage->isEnabled(), step.everyPageEnabled);
    EXPECT_EQ(perPage->isEnabled(), step.perPageEnabled);
    EXPECT_EQ(perPage->isChecked(), step.perPageChecked);
  }
}

// A click changes only the key of its own row while the other rows keep theirs, and the buttons
// within a row exclude each other, as the last two checks show.
TEST_F(PrintListDlgTest, EachRowOfKeysIsItsOwnChoice) {
  TestPrintListDlg dialog(recordset_);
  Child<QRadioButton>(dialog, "radio1242")->click();  // row three: 编号
  EXPECT_EQ(dialog.ReadOptions().keys, (std::array<int, 3>{kSortLanguage, kSortWordCount, kSortSongId}));
  Child<QRadioButton>(dialog, "radio1255")->click();  // row three: 点播
  Child<QRadioButton>(dialog, "radio1228")->click();  // row one: 歌星
  Child<QRadioButton>(dialog, "radio1235")->click();  // row two: 名称
  EXPECT_EQ(dialog.ReadOptions().keys, (std::array<int, 3>{kSortSinger, kSortName, kSortRequests}));
  EXPECT_TRUE(Child<QRadioButton>(dialog, "radio1228")->isChecked());
  EXPECT_FALSE(Child<QRadioButton>(dialog, "radio1229")->isChecked());
}

// A direct print of about 500 songs to an A4 PDF, checked by poppler's tools.
TEST_F(PrintListDlgTest, PrintsTheBookToPdf) {
  // 500 songs spread over 27 groups give each group 18 or 19 songs, few enough for every group to
  // fit on one page.
  FillSongs(venue_, 500);
  TestPrintListDlg dialog(recordset_, &owner_);
  dialog.pdf = venue_.Base() / "book.pdf";
  // OnPrint asks ChoosePrinter, which here answers with the PDF path, so the job lands in that
  // file.
  dialog.OnPrint();
  ASSERT_TRUE(std::filesystem::exists(dialog.pdf));
  const CSongBookLayout& layout = dialog.Layout();
  // 27 groups (3 languages x 9 word counts), one contents page, one page per group.
  ASSERT_EQ(layout.GroupCount(), 27);
  ASSERT_EQ(layout.LastPage(), 28);
  // The PDF must hold exactly the pages the layout counted.
  EXPECT_EQ(PdfPages(dialog.pdf), layout.LastPage());

  const std::string text = WithoutBlanks(Output("pdftotext -enc UTF-8 '" + dialog.pdf.string() + "' - 2>/dev/null"));
  // Song pages are numbered apart from the contents page, 1 to 27. Group headings of several
  // languages and the first and last songs must all appear.
  for (const std::string expected :
       {"Tarvo卡拉OK点歌单", "歌单目录", "类别", "页码", "第1/1页", "第1/27页", "第27/27页", "编号",
        "歌曲名称", "歌手", "国语-1字歌", "粤语-9字以上", "台语-5字歌", "歌曲0", "歌曲499", "100499"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  }
  // Every contents entry's text, blanks removed, appears somewhere in the PDF.
  for (const auto& entry : layout.Contents()) {
    EXPECT_NE(text.find(WithoutBlanks(text::Utf16ToUtf8(records::BufferText(entry.text)))), std::string::npos);
  }

  // Word boxes of page 2 (the first song page), in points from the page's corner.
  const std::string html = Output("pdftotext -bbox -enc UTF-8 -f 2 -l 2 '" + dialog.pdf.string() + "' - 2>/dev/null");
  struct Word {
    double xMin, yMin, xMax, yMax;
    std::string text;
  };
  std::vector<Word> words;
  // Each word element of pdftotext's bbox output gives its box corners in points and its text.
  const std::regex wordPattern(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), wordPattern); it != std::sregex_iterator(); ++it) {
    words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4]), (*it)[5]});
  }
  // Returns the first word whose text matches exactly, or null.
  const auto find = [&](const std::string& text) -> const Word* {
    for (const Word& w : words) {
      if (w.text == text) return &w;
    }
    return nullptr;
  };
  // Points per layout unit at 24.5 units to the inch; e.g. 8 units come to about 23.5 points.
  const double unit = 72.0 / 24.5;
  const double left = dialog.printableArea.left();
  const double top = dialog.printableArea.top();
  const Word* titleStart = find("Tarvo卡拉OK");
  const Word* titleEnd = find("点歌单");
  ASSERT_TRUE(titleStart && titleEnd) << html.substr(0, 2000);
  // The title's centre must lie 101 units, about 296.8 points, right of the printable left edge,
  // within one point.
  EXPECT_NEAR((titleStart->xMin + titleEnd->xMax) / 2 - left, 101 * unit, 1.0);
  const Word* idStart = find("编");
  const Word* idEnd = find("号");
  ASSERT_TRUE(idStart && idEnd);
  // The column caption comes out as two words; their joint centre must be 15.5 units, about 45.6
  // points, from the printable left edge.
  EXPECT_NEAR((idStart->xMin + idEnd->xMax) / 2 - left, 15.5 * unit, 1.0);
  // The first song (100000, 歌曲0) stands one row under the column row.
  const Word* firstSong = find("100000");
  ASSERT_NE(firstSong, nullptr);
  // One row is 8 units, so the centres of the column row and the first song row are about 23.5
  // points apart; the song's text box is about 12 points high.
  EXPECT_NEAR((firstSong->yMin + firstSong->yMax) / 2 - (idStart->yMin + idStart->yMax) / 2, 8 * unit, 1.0);
  EXPECT_NEAR(firstSong->yMax - firstSong->yMin, 12.0, 1.0);
  // The heading row above the column row: 2 × 5 + 8 units from the printable top, 8 high.
  const Word* heading = find("国语-1字歌");
  ASSERT_NE(heading, nullptr);
  // The heading row's top edge at 18 units plus half its 8-unit height puts its centre at 22
  // units, about 64.7 points, below the printable top.
  EXPECT_NEAR((heading->yMin + heading->yMax) / 2 - top, 22 * unit, 1.0);
}

// The frame's windows while a preview is open, and what the test did there.
struct PreviewVisit {
  // Set only when the active modal widget turned out to be a preview frame with a view.
  bool seen = false;
  // True when the owner was not visible while the preview was up.
  bool ownerHidden = false;
  bool maximised = false;
  QString title;
  bool printFocused = false;
  int pages = 0;
  // Texts of the view's buttons, in the order their ids are listed below.
  std::vector<QString> buttons;
};

// Runs `act` on the preview frame once it is the active modal window.
void WhenPreviewOpens(PreviewVisit& visit, QWidget& owner, std::function<void(CPrnFrame&)> act) {
  // A zero-delay timer fires on the next pass of an event loop, which in these tests is the loop
  // run while the preview is open. visit and owner are captured by reference and must outlive the
  // timer; act is copied into it.
  QTimer::singleShot(0, [&visit, &owner, act] {
    auto* frame = qobject_cast<CPrnFrame*>(QApplication::activeModalWidget());
    // Leaves visit.seen false when the active modal widget is not a preview frame, so the test's
    // later assertion reports it.
    if (!frame || !frame->PreviewView()) return;
    visit.seen = true;
    visit.ownerHidden = !owner.isVisible();
    visit.maximised = frame->isMaximized();
    visit.title = frame->windowTitle();
    // True when keyboard focus starts on the view's print button.
    visit.printFocused = frame->focusWidget() == frame->PreviewView()->PrintButton();
    visit.pages = frame->PreviewView()->Preview()->pageCount();
    for (int id : {58116, 58114, 58115, 58113, 58117, 58118, 58112}) {
      visit.buttons.push_back(frame->PreviewView()->Button(id)->text());
    }
    act(*frame);
  });
}

int OpenFrames() {
  int frames = 0;
  // Counts preview frames still among the top-level widgets; tests expect zero once a preview has
  // closed.
  for (QWidget* w : QApplication::topLevelWidgets()) frames += qobject_cast<CPrnFrame*>(w) != nullptr;
  return frames;
}

TEST_F(PrintListDlgTest, ClosingThePreviewBringsTheDialogBack) {
  FillSongs(venue_, 60);
  TestPrintListDlg dialog(recordset_);
  dialog.setWindowTitle(QStringLiteral("打印歌单"));
  PreviewVisit visit;
  bool stillOpen = false;
  // Preview, close it, and check the dialog is still running before closing it too.
  QTimer::singleShot(0, [&] {
    WhenPreviewOpens(visit, dialog, [](CPrnFrame& frame) {
      frame.PreviewView()->Button(CMyPreviewView::kCloseId)->click();
    });
    dialog.OnPreview();
    QTimer::singleShot(0, [&] {
      stillOpen = dialog.isVisible();
      dialog.reject();
    });
  });
  EXPECT_EQ(dialog.DoModal(), QDialog::Rejected);
  ASSERT_TRUE(visit.seen);
  EXPECT_TRUE(visit.ownerHidden);
  EXPECT_TRUE(visit.maximised);
  // The frame's title is the owner's caption with " (预览)" appended.
  EXPECT_EQ(visit.title, QStringLiteral("打印歌单 (预览)"));
  EXPECT_TRUE(visit.printFocused);
  // The preview must show every page the layout counted.
  EXPECT_EQ(visit.pages, dialog.Layout().LastPage());
  EXPECT_EQ(visit.buttons, (std::vector<QString>{"打印(&P)...", "下一页(&N)", "前一页(&V)", "多 页(&P)",
                                                 "放大(&I)", "缩小(&O)", "关闭(&C)"}));
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(OpenFrames(), 0);
}

TEST_F(PrintListDlgTest, PrintingFromThePreviewWritesThePagesAndClosesIt) {
  FillSongs(venue_, 60);
  TestPrintListDlg dialog(recordset_);
  dialog.pdf = venue_.Base() / "preview.pdf";
  // An empty caption checks the frame's fallback title.
  dialog.setWindowTitle(QString());
  dialog.show();
  PreviewVisit visit;
  // No DoModal here: the watcher runs inside the loop OnPreview itself runs while the frame is
  // open.
  WhenPreviewOpens(visit, dialog, [](CPrnFrame& frame) { frame.PreviewView()->PrintButton()->click(); });
  dialog.OnPreview();
  ASSERT_TRUE(visit.seen);
  EXPECT_EQ(visit.title, QStringLiteral("打印预览"));  // an owner without a caption
  EXPECT_EQ(dialog.printDialogs, 1);
  ASSERT_TRUE(std::filesystem::exists(dialog.pdf));
  EXPECT_EQ(PdfPages(dialog.pdf), dialog.Layout().LastPage());
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(OpenFrames(), 0);
}

TEST_F(PrintListDlgTest, ACancelledPrintLeavesNoWindowAndNoFile) {
  FillSongs(venue_, 10);
  TestPrintListDlg dialog(recordset_);
  dialog.show();
  // With no PDF path, ChoosePrinter cancels; the layout stays unprepared at 0 pages and no frame
  // is opened.
  dialog.OnPrint();
  EXPECT_EQ(dialog.printDialogs, 1);
  EXPECT_EQ(dialog.Layout().LastPage(), 0);  // nothing was prepared
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(OpenFrames(), 0);
}

TEST_F(PrintListDlgTest, AnEmptyTableGivesTheMessageAndNoPreview) {
  ASSERT_TRUE(venue_.Run(u"delete from Song"));
  TestPrintListDlg dialog(recordset_);
  dialog.show();
  // Captures message box requests so the test can read their text without a box on screen.
  system::RecordingMessageBoxes boxes;
  dialog.OnPreview();  // returns at once: nothing to preview
  ASSERT_EQ(boxes.Requests().size(), 1u);
  EXPECT_EQ(text::Utf16ToUtf8(boxes.Requests()[0].text), "对不起，没有歌曲资料，不能打印！");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(OpenFrames(), 0);
  // A direct print of the empty table writes no file.
  dialog.pdf = venue_.Base() / "empty.pdf";
  // With a PDF path set, printing the empty table raises the same message a second time and the
  // file is never written.
  dialog.OnPrint();
  EXPECT_EQ(boxes.Requests().size(), 2u);
  EXPECT_FALSE(std::filesystem::exists(dialog.pdf));
}

TEST_F(PrintListDlgTest, TheSongPagesMenuItemOpensTheDialogOnItsSecondRecordset) {
  FillSongs(venue_, 10);
  CSetupBase sheet;
  ASSERT_TRUE(sheet.DatabaseOpened());
  // The setup sheet's first page is expected to be the song page.
  auto* page = qobject_cast<CSongPage*>(sheet.Page(0));
  ASSERT_NE(page, nullptr);
  QString opened;
  // Runs inside the modal loop that OnPrintList opens; it takes the dialog's title and rejects it
  // so the call returns.
  QTimer::singleShot(0, [&] {
    if (auto* dialog = qobject_cast<CPrintListDlg*>(QApplication::activeModalWidget())) {
      opened = dialog->windowTitle();
      dialog->reject();
    }
  });
  page->OnPrintList();
  EXPECT_EQ(opened, QStringLiteral("打印歌单"));
}

}  // namespace
}  // namespace zr::admin
