// The production pages: the shared file list and run, the scrambling page (scramble and repair)
// and the track merging page, on a made venue with a few master-table rows and media made by
// ffmpeg at test time.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QKeyEvent>
#include <QTableView>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "admin/app/setup_base.h"
#include "admin/content/production/merge_job.h"
#include "admin/content/production/merge_page.h"
#include "admin/content/production/production_file_list.h"
#include "admin/content/production/production_progress.h"
#include "admin/content/production/production_run.h"
#include "admin/content/production/scramble_page.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrv_repair.h"
#include "tests/shared/fixtures/avi_builder.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/stream_reads.h"

namespace fs = std::filesystem;

namespace zr::admin {
namespace {

using testing::AdminVenue;
using zr::fixtures::ReadFileBytes;
using zr::fixtures::WriteFileBytes;

// Both overloads give a UTF-8 std::string, so expectations compare plain text whichever string
// type a value came from.
std::string U8(const std::u16string& text) { return text::Utf16ToUtf8(text); }
std::string U8(const QString& text) { return text.toStdString(); }

// Writes `size` bytes of value 7, enough for a file that only has to exist with a given length.
void Touch(const fs::path& file, std::size_t size = 10) { WriteFileBytes(file, std::vector<std::uint8_t>(size, 7)); }

// A gate a worker waits at until the test opens it.
class Gate {
 public:
  // Runs on the worker: marks arrival, wakes the waiting case, then blocks until Open. The wait's
  // predicate covers spurious wakeups and an Open that came first.
  void Arrive() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  // Returns false if the worker has not arrived within 60 seconds, so a hung worker fails the case
  // instead of hanging it.
  bool WaitArrived() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return arrived_; });
  }
  // Both flags are set under the mutex and never reset, so a Gate serves a single pass.
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false, open_ = false;
};

// The UTF-16LE lines of a job file.
std::vector<std::string> LogLines(const fs::path& file) {
  // Decodes the whole file as UTF-16LE and splits it at CRLF. An empty file gives no lines, and a
  // last line without CRLF is kept with a "<no line end>" marker so the missing terminator shows
  // in the comparison.
  const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  const std::string text = U8(text::LeBytesToUtf16(bytes));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// Directory order is unspecified, so the names are sorted before they are compared.
std::vector<std::string> FileNames(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Extensions match without case, and only when the pattern covers everything after the last dot,
// so "e.mp2.txt", "f.mp22", "noext" and the folder "dir.mp2" are left out. The lookup gets the
// title without its extension, and its answer becomes the row's name.
TEST(ProductionList, FillFileListMatchesExtensionsWithoutCase) {
  zr::fixtures::ScratchFolder folder("production_fill");
  for (const char* name : {"b.MP2", "a.mp2", "c.Vob", "d.mp3", "e.mp2.txt", "noext", "f.mp22"}) Touch(folder / name);
  fs::create_directories(folder / "dir.mp2");
  CProductionFileList list;
  std::vector<std::u16string> asked;
  auto lookup = [&](const std::u16string& title) {
    asked.push_back(title);
    return title == u"a" ? std::u16string(u"第一首") : std::u16string();
  };
  // The return value is the list's total row count, so the second fill reports 3 after appending
  // one row to the two already there.
  EXPECT_EQ(list.FillFileList(folder.Path(), "mp2", lookup), 2);
  EXPECT_EQ(list.FillFileList(folder.Path(), "vob", lookup), 3);  // appended after the rows there
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Row(0).path, folder / "a.mp2");
  EXPECT_EQ(U8(list.Row(0).name), "第一首");
  EXPECT_EQ(list.Row(1).path, folder / "b.MP2");
  EXPECT_EQ(list.Row(2).path, folder / "c.Vob");
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"a", u"b", u"c"}));
  for (const ProductionRow& row : list.Rows()) EXPECT_EQ(row.itemData, 0);

  CProductionFileList wild;
  // "?" stands for one character, so mp2 and mp3 match but Vob does not; a null lookup is
  // accepted.
  EXPECT_EQ(wild.FillFileList(folder.Path(), "mp?", nullptr), 3);  // a, b and d

  list.SetDone(1);
  // Each index is removed once: the repeated 2 and the out-of-range 9 are ignored, leaving only b
  // with the done mark that SetDone(1) set.
  list.RemoveRows({2, 0, 2, 9});
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list.Row(0).path, folder / "b.MP2");
  EXPECT_EQ(list.Row(0).itemData, 1);

  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {{"x.MP2", "mp2", true}, {"x.mp2", "mp?", true}, {"x.mpg", "mp?", true}, {"x.mp", "mp?", false},
               {"x.tar.avi", "avi", true}, {"avi", "avi", false}, {"x.avi.", "avi", false}, {".avi", "avi", true}};
  // "avi" has no dot and so no extension, and "x.avi." has an empty one, while ".avi" counts as
  // extension avi.
  for (const Case& c : cases) EXPECT_EQ(MatchesExtension(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

// Elapsed seconds split into days, hours and minutes. Minutes per song are whole elapsed minutes
// divided by songs done, and 0.0 when none are done. For example, 239 s is 3 minutes and 3 / 2 =
// 1.5, while 97620 s is 1 day 3 h 7 min and 1627 / 3 = 542.3.
TEST(ProductionList, ProgressFiguresAndLabels) {
  struct Case {
    std::int64_t seconds;
    int index;
    const char* label;
  } cases[] = {
      {0, 0, "共5首,已加密0首!用时:0,0:0,0.0分/首"},
      {59, 0, "共5首,已加密0首!用时:0,0:0,0.0分/首"},
      {3 * 60 + 59, 2, "共5首,已加密2首!用时:0,0:3,1.5分/首"},
      {86400 + 3 * 3600 + 7 * 60, 3, "共5首,已加密3首!用时:1,3:7,542.3分/首"},
  };
  for (const Case& c : cases) {
    const ProgressFigures f = ComputeProgress(c.seconds, c.index);
    EXPECT_EQ(U8(FormatProgress(u"共%d首,已加密%d首!用时:%d,%d:%d,%.1f分/首",
                                {5, double(c.index), double(f.days), double(f.hours), double(f.minutes), f.perSong})),
              c.label);
  }
  // Placeholders without a value print 0.
  EXPECT_EQ(U8(FormatProgress(u"共%d首,已压%d,重压%d!", {4, 1})), "共4首,已压1,重压0!");
}

class ProductionTest : public ::testing::Test {
 protected:
  // The master table gets a SrcCode containing a quote and a SongID "../up" that points out of a
  // folder, both used by the naming cases. Fresh source and target folders are made under the
  // venue.
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_TRUE(venue_.Run(u"insert into AllSong (SongID, SrcCode, Name) values "
                           u"('100001', 'S001', '第一首'), ('100002', 'S002', '第二首'), "
                           u"('100003', 'O''Neil', '引号'), ('100004', 'Evil', 'x'), ('../up', 'Up', '上')"));
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    source_ = venue_.Base() / "source";
    target_ = venue_.Base() / "target";
    fs::create_directories(source_);
    fs::create_directories(target_);
  }
  void TearDown() override { sheet_.reset(); }

  // Waits up to 120 s for the page's worker and fails the case on a timeout.
  template <typename Page>
  static void WaitForWorker(Page& page) {
    ASSERT_TRUE(page.Run().WaitForWorker(120000));
  }
  std::vector<std::string> Messages() {
    std::vector<std::string> texts;
    for (const auto& r : boxes_.Requests()) texts.push_back(U8(r.caption + u":" + r.text));
    return texts;
  }

  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"production"};
  std::unique_ptr<CSetupBase> sheet_;
  fs::path source_, target_;
};

// A source title equal to a SrcCode, compared without case, names the target after that row's
// SongID. Any other title, including a SongID used as a title, keeps the source title with the new
// extension.
TEST_F(ProductionTest, MakeTargetPathNamesBySongIdOfTheSrcCode) {
  CAdoConnection& db = sheet_->Database();
  struct Case {
    const char* source;
    const char* target;
  } cases[] = {
      {"S001.mp2", "100001.zrd"},   // a SrcCode: named by its SongID
      {"s001.vob", "100001.zrd"},   // compared without case
      {"100001.mp2", "100001.zrd"}, // a SongID is no SrcCode: its own title
      {"Other.x.mp2", "Other.x.zrd"},
      {"O'Neil.mp2", "100003.zrd"}, // the quote reaches the query as text
      {"Up.mp2", "Up.zrd"},         // a SongID that would leave the folder is not used
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeTargetPath(db, source_ / c.source, target_, u".zrd"), target_ / c.target) << c.source;
  }
  // Both placeholders get the same value, and the named column of the match is returned.
  EXPECT_EQ(U8(LookUpAllSong(db, u"select * from AllSong where SrcCode='%s' or SongID='%s'", u"100002", u"Name")),
            "第二首");
}

// A job that records the rows it was given.
class RecordingJob : public CProductionJob {
 public:
  // Holds a reference, so the vector must outlive the job. Rows are appended on the worker thread
  // and read only after the worker has ended.
  explicit RecordingJob(std::vector<int>& rows) : rows_(rows) {}
  void ProcessRow(CProductionWorker& worker, int row) override {
    rows_.push_back(row);
    worker.SetStatus(row, u"done");
    worker.SetDone(row);
  }

 private:
  std::vector<int>& rows_;
};

TEST_F(ProductionTest, RunStopsAfterTheRowInHandAndLocksUntilTheWorkerEnds) {
  for (const char* name : {"a.mp2", "b.mp2", "c.mp2", "d.mp2"}) Touch(source_ / name);
  CProductionFileList list;
  list.FillFileList(source_, "mp2", nullptr);
  // Row 1 is marked done before the run, so the job gets only rows 0, 2 and 3.
  list.SetDone(1);
  CProductionRun run(list, sheet_->Database());
  // The button text before any run carries "(S)"; after a run it reads "开 始" without it.
  EXPECT_EQ(U8(run.ButtonText()), "开 始(S)");

  // A full run: finished rows are passed over, the run resets the button itself.
  std::vector<int> rows;
  ASSERT_TRUE(run.Start(std::make_unique<RecordingJob>(rows)));
  EXPECT_EQ(U8(run.ButtonText()), "停 止");
  EXPECT_TRUE(run.Locked());
  // A second Start while a worker runs is refused.
  EXPECT_FALSE(run.Start(std::make_unique<RecordingJob>(rows)));  // one worker at a time
  ASSERT_TRUE(run.WaitForWorker(60000));
  EXPECT_EQ(rows, (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(U8(run.ButtonText()), "开 始");
  EXPECT_FALSE(run.Running());
  EXPECT_TRUE(run.ButtonEnabled());
  EXPECT_FALSE(run.Locked());
  // After a full pass the current index equals the row count, 4.
  EXPECT_EQ(run.CurrentIndex(), 4);
  for (int row : {0, 2, 3}) EXPECT_EQ(U8(list.Row(row).status), "done");

  // A stop while row 0 is in hand: the button reads "开 始" at once but stays disabled.
  CProductionFileList second;
  second.FillFileList(source_, "mp2", nullptr);
  CProductionRun stopped(second, sheet_->Database());
  Gate gate;
  // The hook runs on the worker before row 0 is processed, so the gate holds the worker with that
  // row in hand.
  stopped.SetRowHook([&](int row) {
    if (row == 0) gate.Arrive();
  });
  rows.clear();
  ASSERT_TRUE(stopped.Start(std::make_unique<RecordingJob>(rows)));
  ASSERT_TRUE(gate.WaitArrived());
  // Stop changes the button text at once but keeps it disabled and the run locked until the worker
  // leaves the row.
  stopped.Stop();
  EXPECT_EQ(U8(stopped.ButtonText()), "开 始");
  EXPECT_FALSE(stopped.ButtonEnabled());
  EXPECT_TRUE(stopped.Locked());
  gate.Open();
  ASSERT_TRUE(stopped.WaitForWorker(60000));
  // Only the row in hand is finished; row 1 keeps an empty status.
  EXPECT_EQ(rows, (std::vector<int>{0}));
  EXPECT_TRUE(stopped.ButtonEnabled());
  EXPECT_FALSE(stopped.Locked());
  EXPECT_EQ(U8(second.Row(0).status), "done");
  EXPECT_EQ(U8(second.Row(1).status), "");

  // Destroying a run with its worker blocked in a row stops it and waits.
  Gate closing;
  rows.clear();
  // Declared outside the block so it can still be joined after the run is destroyed.
  std::thread opener;
  {
    CProductionFileList third;
    third.FillFileList(source_, "mp2", nullptr);
    CProductionRun closed(third, sheet_->Database());
    // Every row blocks here, so the destructor is reached while the worker is inside row 0.
    closed.SetRowHook([&](int) { closing.Arrive(); });
    ASSERT_TRUE(closed.Start(std::make_unique<RecordingJob>(rows)));
    ASSERT_TRUE(closing.WaitArrived());
    // Opens the gate from another thread after 50 ms, while the destructor at the end of the block
    // is waiting. `closing` lives outside the block, so the reference stays valid.
    opener = std::thread([&] {
      QThread::msleep(50);
      closing.Open();
    });
  }
  opener.join();
  // The destructor stopped the run, so no row after 0 was started.
  EXPECT_EQ(rows, (std::vector<int>{0}));
}

// Gives the scramble page a preset answer to its folder dialog and a by-name child lookup that
// records a failure when a control is missing.
class TestScramblePage : public DLG_Func_ADVD {
 public:
  using DLG_Func_ADVD::DLG_Func_ADVD;
  QString folder;
  void Init() { Activate(); }
  template <typename T>
  T* Control(const char* name) {
    T* control = findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

 protected:
  // Answers every folder question with `folder`.
  QString PickFolder(const QString&, const QString&) override { return folder; }
};

// Gives the track merging page the same preset folder answer and child lookup.
class TestMergePage : public DLG_Func_UniteSong {
 public:
  using DLG_Func_UniteSong::DLG_Func_UniteSong;
  QString folder;
  void Init() { Activate(); }
  template <typename T>
  T* Control(const char* name) {
    T* control = findChild<T*>(name);
    EXPECT_NE(control, nullptr) << name;
    return control;
  }

 protected:
  QString PickFolder(const QString&, const QString&) override { return folder; }
};

// Converts a path to a QString for edits and expectations.
QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

// Start checks its inputs in order: first an empty list, then a missing target. With repair mode
// on, the list is rebuilt from .zrv files only, so a lone a.mp2 gives an empty list again and no
// worker starts.
TEST_F(ProductionTest, ScramblePageChecksItsInputsFirst) {
  TestScramblePage page(sheet_.get());
  page.show();
  page.Init();
  page.OnStartStop();
  page.folder = Q(source_);
  Touch(source_ / "a.mp2");
  page.OnBrowseSource();
  page.OnStartStop();
  page.Control<QCheckBox>("check1212")->setChecked(true);  // repair mode needs no target, but .zrv files
  page.OnBrowseSource();
  page.OnStartStop();
  EXPECT_EQ(Messages(), (std::vector<std::string>{"错误:源DVD/ZRV列表不能为空,请选择路径生生成文件列表!",
                                                  "错误:目标路径有误,请重新选择!",
                                                  "错误:源DVD/ZRV列表不能为空,请选择路径生生成文件列表!"}));
  EXPECT_FALSE(page.Run().WorkerActive());
}

// The Delete key asks every time, even with no row selected. No keeps the list, Yes drops the
// selected rows, and the files on disk stay in every case.
TEST_F(ProductionTest, DeleteKeyRemovesTheSelectedRowsAfterAsking) {
  for (const char* name : {"a.mp2", "b.mp2", "c.mp2", "d.vob"}) Touch(source_ / name);
  TestScramblePage scramble(sheet_.get());
  scramble.show();
  scramble.Init();
  scramble.folder = Q(source_);
  scramble.OnBrowseSource();
  ASSERT_EQ(scramble.List().Count(), 4);
  QTableView* view = scramble.ListView();
  auto select = [&](std::initializer_list<int> rows) {
    view->clearSelection();
    for (int row : rows) view->selectionModel()->select(view->model()->index(row, 0),
                                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  auto pressDelete = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &press);
  };
  boxes_.SetAnswer(system::kIdNo);
  select({0, 2});
  pressDelete();
  EXPECT_EQ(scramble.List().Count(), 4);
  boxes_.SetAnswer(system::kIdYes);
  pressDelete();
  ASSERT_EQ(scramble.List().Count(), 2);
  EXPECT_EQ(scramble.List().Row(0).path.filename(), "b.mp2");
  // After rows 0 and 2 go, the number column is recounted, so d.vob shows "2", and column 1 shows
  // its full path.
  EXPECT_EQ(view->model()->index(1, 0).data().toString(), "2");
  EXPECT_EQ(view->model()->index(1, 1).data().toString(), Q(source_ / "d.vob"));
  select({});
  pressDelete();  // asked, but nothing is selected
  EXPECT_EQ(scramble.List().Count(), 2);
  EXPECT_EQ(Messages(), std::vector<std::string>(3, "提问:此操作将会删除选定的歌曲而不对其进行处理,是否继续?"));
  for (const char* name : {"a.mp2", "b.mp2", "c.mp2", "d.vob"}) EXPECT_TRUE(fs::exists(source_ / name)) << name;
}

// A status or a path longer than its column: the column grows to show it whole (never below its
// own width), and the cell's tooltip gives the whole text too.
TEST_F(ProductionTest, StatusAndFileNameColumnsShowTheirWholeTexts) {
  // A name of more than 60 characters forces the file column past its minimum width.
  const std::string longName = std::string(60, 'n') + "歌曲.mp2";
  Touch(source_ / longName);
  Touch(source_ / "S001.mp2");
  TestScramblePage page(sheet_.get());
  page.show();
  page.Init();
  page.folder = Q(source_);
  page.OnBrowseSource();
  ASSERT_EQ(page.List().Count(), 2);
  const QString status = QString::fromUtf16(u"错误:写入目标ZRD文件错误!");
  page.List().SetStatus(0, status.toStdU16String());
  // Tells the model that row 0 changed, so the view refreshes and sizes the status column to the
  // new text.
  page.Model().RowChanged(0);
  QTableView* table = page.ListView();
  const QAbstractItemView* view = table;
  // Minimum widths of columns 0 to 3; column 0 stays at its 40.
  const int widths[] = {40, 150, 110, 95};
  for (int column = 1; column < 4; ++column) {
    SCOPED_TRACE(column);
    // sizeHintForColumn is called through QAbstractItemView, where it is public.
    EXPECT_GE(table->columnWidth(column), view->sizeHintForColumn(column));
    EXPECT_GE(table->columnWidth(column), widths[column]);
    for (int row = 0; row < 2; ++row) {
      const QModelIndex cell = view->model()->index(row, column);
      EXPECT_EQ(cell.data(Qt::ToolTipRole), cell.data(Qt::DisplayRole)) << row;
    }
  }
  EXPECT_EQ(view->model()->index(0, 3).data(Qt::ToolTipRole).toString(), status);
  EXPECT_GT(table->columnWidth(3), 95);
  EXPECT_GT(table->columnWidth(1), 150);
  EXPECT_EQ(table->columnWidth(0), 40);
}

// Resizing by 160 × 100 stretches the list by the same amount, moves the start button 160 to the
// right, and moves the label right and down; both pages are checked.
TEST_F(ProductionTest, PagesStretchTheirListAndKeepTheirControlsAtTheRight) {
  TestScramblePage scramble(sheet_.get());
  TestMergePage merge(sheet_.get());
  struct Case {
    QWidget* page;
    const char* list;
    const char* button;
    const char* label;
  } cases[] = {{&scramble, "list1189", "button1192", "static1191"}, {&merge, "list1124", "button1129", "static1131"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    c.page->show();
    const QSize before = c.page->size();
    QWidget* list = c.page->findChild<QWidget*>(c.list);
    QWidget* button = c.page->findChild<QWidget*>(c.button);
    QWidget* label = c.page->findChild<QWidget*>(c.label);
    const QRect listAt = list->geometry(), buttonAt = button->geometry(), labelAt = label->geometry();
    c.page->resize(before + QSize(160, 100));
    // Lets the layout apply the new size before the geometry is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(list->geometry(), listAt.adjusted(0, 0, 160, 100));
    EXPECT_EQ(button->geometry(), buttonAt.translated(160, 0));
    EXPECT_EQ(label->geometry(), labelAt.translated(160, 100));
  }
}

class ScrambleMedia : public ProductionTest {
 protected:
  void SetUp() override {
    // Skips the whole fixture when ffmpeg is missing, since the media fixtures are made with it.
    if (!fixtures::HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
    ProductionTest::SetUp();
    media_ = &fixtures::MediaFixtures();
    ASSERT_TRUE(media_->ok);
  }
  // Opens the container without threads, expects Open to return 2 for a .zrd, and reads its
  // payload in 64 KiB pieces.
  std::vector<std::uint8_t> ZrdData(const fs::path& zrd) {
    CSongFileReader reader;
    reader.SetThreaded(false);
    EXPECT_EQ(reader.Open(zrd.string(), 0, 0, nullptr), 2) << zrd;
    return fixtures::ReadAll(reader.GetZrdSize(), 65536, [&](auto... a) { return reader.GetZrdData(a...); });
  }
  const fixtures::MediaFixtureSet* media_ = nullptr;
};

// Rows sort by name bytes, giving S001.mp2, Unknown.Mp2, s001.VOB. S001 and s001 both map to
// SongID 100001, and the later row overwrites it, so 100001.zrd holds the VOB data.
TEST_F(ScrambleMedia, AFolderOfMpegFilesBecomesContainersNamedByTheMasterTable) {
  const std::vector<std::uint8_t> mpeg = ReadFileBytes(media_->mpeg2);
  const std::vector<std::uint8_t> small = fixtures::FakeProgramStream(70000, 3);
  const std::vector<std::uint8_t> other = fixtures::FakeProgramStream(90000, 4);
  WriteFileBytes(source_ / "S001.mp2", mpeg);
  WriteFileBytes(source_ / "Unknown.Mp2", small);
  WriteFileBytes(source_ / "s001.VOB", other);  // the same title: it makes the container again
  Touch(target_ / "Unknown.zrd", 3);            // an older container, replaced
  Touch(target_ / "killed.zrd.part", 5000);     // left by a killed run: removed at the next start
  Touch(target_ / "other.zrv.part");            // not this page's
  TestScramblePage page(sheet_.get());
  page.show();
  page.Init();
  page.folder = Q(source_);
  page.OnBrowseSource();
  ASSERT_EQ(page.List().Count(), 3);
  EXPECT_EQ(U8(page.List().Row(0).name), "第一首");
  EXPECT_EQ(page.ListView()->model()->index(2, 0).data().toString(), "3");
  page.Control<QLineEdit>("edit1193")->setText(Q(target_));
  page.OnStartStop();
  // While the run goes on, the start button reads stop, and button 1196 and the list are disabled.
  EXPECT_EQ(U8(page.Control<QPushButton>("button1192")->text()), "停 止");
  EXPECT_FALSE(page.Control<QPushButton>("button1196")->isEnabled());
  EXPECT_FALSE(page.ListView()->isEnabled());
  WaitForWorker(page);

  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(U8(page.List().Row(row).status), "加密成功") << row;
    EXPECT_EQ(page.List().Row(row).itemData, 1) << row;
  }
  EXPECT_EQ(U8(page.Control<QPushButton>("button1192")->text()), "开 始");
  EXPECT_TRUE(page.Control<QPushButton>("button1192")->isEnabled());
  EXPECT_TRUE(page.Control<QPushButton>("button1196")->isEnabled());
  EXPECT_TRUE(page.Control<QLabel>("static1191")->text().startsWith(QString::fromUtf16(u"共3首,已加密3首!用时:0,0:")))
      << U8(page.Control<QLabel>("static1191")->text());
  // Each converted source gets a "BD_" prefix. The target holds error.txt, empty here, and the
  // .part file that belongs to another page.
  EXPECT_EQ(FileNames(source_), (std::vector<std::string>{"BD_S001.mp2", "BD_Unknown.Mp2", "BD_s001.VOB"}));
  EXPECT_EQ(FileNames(target_), (std::vector<std::string>{"100001.zrd", "Unknown.zrd", "error.txt", "other.zrv.part"}));
  EXPECT_EQ(ZrdData(target_ / "100001.zrd"), other);
  EXPECT_EQ(ZrdData(target_ / "Unknown.zrd"), small);
  EXPECT_EQ(LogLines(target_ / "error.txt"), std::vector<std::string>{});

  // A second start passes the finished rows over.
  page.OnStartStop();
  WaitForWorker(page);
  EXPECT_EQ(LogLines(target_ / "error.txt"), std::vector<std::string>{});
  EXPECT_EQ(FileNames(source_), (std::vector<std::string>{"BD_S001.mp2", "BD_Unknown.Mp2", "BD_s001.VOB"}));
}

// Stop is pressed while row 0 is held, yet that file is still finished and renamed and later rows
// stay untouched. A press while the worker finishes is ignored.
TEST_F(ScrambleMedia, AStopFinishesTheFileInHandAndLeavesLaterRowsAlone) {
  const std::vector<std::uint8_t> mpeg = ReadFileBytes(media_->mpeg2);
  for (const char* name : {"a.mp2", "b.mp2", "c.mp2"}) WriteFileBytes(source_ / name, mpeg);
  TestScramblePage page(sheet_.get());
  page.show();
  page.Init();
  page.folder = Q(source_);
  page.OnBrowseSource();
  page.Control<QLineEdit>("edit1193")->setText(Q(target_));
  Gate gate;
  page.Run().SetRowHook([&](int row) {
    if (row == 0) gate.Arrive();
  });
  page.OnStartStop();
  ASSERT_TRUE(gate.WaitArrived());
  page.OnStartStop();  // stop
  QPushButton* start = page.Control<QPushButton>("button1192");
  EXPECT_EQ(U8(start->text()), "开 始");
  EXPECT_FALSE(start->isEnabled());
  page.OnStartStop();  // ignored while the worker finishes
  gate.Open();
  WaitForWorker(page);
  EXPECT_TRUE(start->isEnabled());
  EXPECT_EQ(U8(page.List().Row(0).status), "加密成功");
  EXPECT_EQ(U8(page.List().Row(1).status), "");
  EXPECT_EQ(FileNames(source_), (std::vector<std::string>{"BD_a.mp2", "b.mp2", "c.mp2"}));
  EXPECT_EQ(FileNames(target_), (std::vector<std::string>{"a.zrd", "error.txt"}));
  EXPECT_EQ(ZrdData(target_ / "a.zrd"), mpeg);
  // The current index stays at the row that was in hand.
  EXPECT_EQ(page.Run().CurrentIndex(), 0);
}

// A target where no container can be made: every row says why, and the summary counts the
// containers made (none), not the rows passed.
TEST_F(ScrambleMedia, TheSummaryCountsTheContainersMade) {
  const std::vector<std::uint8_t> mpeg = ReadFileBytes(media_->mpeg2);
  for (const char* name : {"a.mp2", "b.mp2", "c.mp2"}) WriteFileBytes(source_ / name, mpeg);
  Touch(target_ / "file", 1);  // a file where the target folder's folder would be
  TestScramblePage page(sheet_.get());
  page.show();
  page.Init();
  page.folder = Q(source_);
  page.OnBrowseSource();
  page.Control<QLineEdit>("edit1193")->setText(Q(target_ / "file" / "out"));
  page.OnStartStop();
  WaitForWorker(page);
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(U8(page.List().Row(row).status), "错误:创建目标ZRD文件错误!") << row;
    EXPECT_EQ(page.List().Row(row).itemData, 0) << row;
  }
  EXPECT_TRUE(page.Control<QLabel>("static1191")->text().startsWith(QString::fromUtf16(u"共3首,已加密0首!")))
      << U8(page.Control<QLabel>("static1191")->text());
  EXPECT_EQ(FileNames(source_), (std::vector<std::string>{"a.mp2", "b.mp2", "c.mp2"}));
}

TEST_F(ScrambleMedia, RepairModeMendsEveryContainerOfTheList) {
  // Repair works in place on the listed .zrv files; the 40-byte bad.ZRV cannot be read.
  fs::copy_file(media_->zrv, source_ / "good.zrv");
  Touch(source_ / "bad.ZRV", 40);
  const std::vector<std::uint8_t> intact = ReadFileBytes(source_ / "good.zrv");
  // Blank the identifier of the first chunk: it follows the packed index.
  container::CContainerFile file;
  ASSERT_TRUE(file.OpenRead(source_ / "good.zrv"));
  container::ZrvDirectory dir;
  ASSERT_EQ(container::ReadZrvDirectory(file, media_->key, dir), container::ZrvError::kNone);
  file.Close();
  std::vector<std::uint8_t> blanked = intact;
  // The first index entry, 16 bytes into the index, holds the chunk's offset from movieFileOffset;
  // the four bytes just before that chunk are zeroed.
  const std::uint32_t first = system::LoadLe32(dir.index.data() + 8 + 8);
  std::fill_n(blanked.begin() + std::ptrdiff_t(dir.movieFileOffset + first - 4), 4, 0);
  WriteFileBytes(source_ / "good.zrv", blanked);

  TestScramblePage page(sheet_.get());
  page.show();
  page.Init();
  // Uses the fixture's key, so the page reads and writes these containers with it.
  page.SetWriterOptions([&] {
    container::ZrdWriteOptions options;
    options.key = media_->key;
    return options;
  }());
  page.Control<QCheckBox>("check1212")->setChecked(true);
  page.folder = Q(source_);
  page.OnBrowseSource();
  ASSERT_EQ(page.List().Count(), 2);
  page.OnStartStop();
  WaitForWorker(page);
  // Name-byte order puts bad.ZRV first. The repaired file equals the original byte for byte and
  // keeps its name, unlike the prefixed sources in the other modes.
  EXPECT_EQ(U8(page.List().Row(0).status), "读文件错");
  EXPECT_EQ(U8(page.List().Row(1).status), "解密成功");
  EXPECT_EQ(page.List().Row(1).itemData, 1);
  EXPECT_EQ(ReadFileBytes(source_ / "good.zrv"), intact);
  EXPECT_EQ(FileNames(source_), (std::vector<std::string>{"bad.ZRV", "good.zrv"}));
}

// Each AVI is merged with the title_1 and title_2 WAV files beside it. A missing WAV is logged as
// NoFound without stopping the merge, while an unreadable AVI fails its row and leaves its files
// unrenamed.
TEST_F(ScrambleMedia, MergePageWritesTheThreeStreamsAndNamesWhatIsMissing) {
  fs::copy_file(media_->avi, source_ / "S002.avi");
  fs::copy_file(media_->wav440, source_ / "S002_1.WAV");
  fs::copy_file(media_->wav880, source_ / "S002_2.wav");
  fs::copy_file(media_->avi, source_ / "Lone.AVI");
  Touch(source_ / "Broken.avi", 500);
  Touch(source_ / "Broken_1.wav", 5000);
  Touch(target_ / "Lone.zrv", 3);           // an older container, replaced
  Touch(target_ / "killed.zrv.part", 5000);  // left by a killed run: removed at the next start
  TestMergePage page(sheet_.get());
  page.show();
  page.Init();
  page.folder = Q(source_);
  page.OnBrowseSource();
  // Only .avi files become rows, sorted by name bytes.
  ASSERT_EQ(page.List().Count(), 3);  // Broken, Lone, S002
  EXPECT_EQ(U8(page.List().Row(2).name), "第二首");
  page.OnStartStop();
  // Start without a target is refused before any worker runs.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"错误:目标路径有误,请重新选择!"}));
  page.Control<QLineEdit>("edit1127")->setText(Q(target_));
  page.OnStartStop();
  WaitForWorker(page);

  EXPECT_EQ(U8(page.List().Row(0).status), "错误:读取AVI文件错误!");
  EXPECT_EQ(U8(page.List().Row(1).status), "合歌成功");
  EXPECT_EQ(U8(page.List().Row(2).status), "合歌成功");
  EXPECT_EQ(FileNames(source_), (std::vector<std::string>{"BQ_Lone.AVI", "BQ_S002.avi", "BQ_S002_1.WAV",
                                                          "BQ_S002_2.wav", "Broken.avi", "Broken_1.wav"}));
  // S002 is named 100002 through its SrcCode, while Lone has no master row and keeps its title.
  EXPECT_EQ(FileNames(target_), (std::vector<std::string>{"100002.zrv", "Lone.zrv", "error.txt"}));
  const std::vector<std::uint8_t> log = ReadFileBytes(target_ / "error.txt");
  ASSERT_GE(log.size(), 2u);
  EXPECT_FALSE(log[0] == 0xFF && log[1] == 0xFE);  // no byte-order mark
  // The log lists each path not found, in row order, each line ending with CRLF.
  EXPECT_EQ(LogLines(target_ / "error.txt"),
            (std::vector<std::string>{"NoFound " + (source_ / "Broken.avi").string(),
                                      "NoFound " + (source_ / "Lone_1.wav").string(),
                                      "NoFound " + (source_ / "Lone_2.wav").string()}));

  // The container's video should equal the fixture's rebuilt AVI, and its first audio track the _1
  // WAV.
  const std::vector<std::uint8_t> avi = fixtures::ExpectedRebuiltAvi(media_->avi);
  CSongFileReader reader;
  reader.SetThreaded(false);
  ASSERT_EQ(reader.Open((target_ / "100002.zrv").string(), 0, 0, nullptr), 1);
  EXPECT_EQ(fixtures::ReadAll(reader.GetAviSize(), 65536, [&](auto... a) { return reader.GetAviData(a...); }), avi);
  EXPECT_EQ(fixtures::ReadAll(reader.GetWavSize(), 65536, [&](auto... a) { return reader.GetWavData(a...); }),
            ReadFileBytes(source_ / "BQ_S002_1.WAV"));
  // Preferring track 2 and reopening reads the _2 WAV instead.
  reader.SetTrackPreference(2, true);
  ASSERT_EQ(reader.Open((target_ / "100002.zrv").string(), 0, 0, nullptr), 1);
  EXPECT_EQ(fixtures::ReadAll(reader.GetWavSize(), 65536, [&](auto... a) { return reader.GetWavData(a...); }),
            ReadFileBytes(source_ / "BQ_S002_2.wav"));
  ASSERT_EQ(reader.Open((target_ / "Lone.zrv").string(), 0, 0, nullptr), 1);
  // Lone.zrv was made without an audio track.
  EXPECT_EQ(reader.HasWav(), 0);

  // A rebuilt list shows the renamed file, whose title matches no master row any more.
  page.OnBrowseSource();
  // After the renames the rows are BQ_Lone.AVI, BQ_S002.avi and Broken.avi, and "BQ_S002" matches
  // no SrcCode, so its name is empty.
  ASSERT_EQ(page.List().Count(), 3);
  EXPECT_EQ(page.List().Row(1).path.filename(), "BQ_S002.avi");
  EXPECT_EQ(U8(page.List().Row(1).name), "");
}

}  // namespace
}  // namespace zr::admin
