// What the Song page and the master table page share, run on both: names sort in one pinyin
// collation whether by the sort list or a header click, and the preview's video is the only
// native window of its page.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QHeaderView>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "admin/app/setup_base.h"
#include "admin/content/all_song_page.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/song_page.h"
#include "admin_venue.h"
#include "song_page_support.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "platform/system/text_collation.h"
#include "platform/widgets/video_widget.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;
using Texts = std::vector<std::string>;

class QuietSongPage : public CSongPage {
 public:
  using CSongPage::CSongPage;
  void Init() { Activate(); }
  widgets::CVideoWidget* VideoWidget() { return Video(); }

 protected:
  void ShowHelp() override {}
};

class QuietAllSongPage : public CAllSongPage {
 public:
  using CAllSongPage::CAllSongPage;
  void Init() { Activate(); }
  widgets::CVideoWidget* VideoWidget() { return Preview().Video(); }
};

// Where each page keeps what the tests look at.
struct SongPageKind {
  using Page = QuietSongPage;
  static constexpr const char16_t* kTable = u"Song";
  static constexpr const char* kSort = "combo1132";
  static constexpr int kName = 2, kSinger = 3, kWordNum = 7;
};
struct AllSongPageKind {
  using Page = QuietAllSongPage;
  static constexpr const char16_t* kTable = u"AllSong";
  static constexpr const char* kSort = "combo1133";
  static constexpr int kName = 3, kSinger = 4, kWordNum = 8;
};

template <typename Kind>
class SongListPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    ASSERT_TRUE(venue_.Run(u"insert into " + std::u16string(Kind::kTable) +
                           u" (SongID,Name,Singer,WordNum) values "
                           u"('100001','北国之春','千昌夫',4),('100002','爱拼才会赢','叶启田',5),"
                           u"('100003','稻香','周杰伦',2),('100004','月亮代表我的心','邓丽君',7),"
                           u"('100005','Love Story','Taylor Swift',9),('100006','茉莉花','宋祖英',3),"
                           u"('100007','青花瓷','周杰伦',3)"));
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    // Inside a window of its own, as the sheet holds it: the page is no window itself.
    window_ = std::make_unique<QWidget>();
    window_->resize(1000, 700);
    page_ = new typename Kind::Page(sheet_.get(), window_.get());
    page_->resize(1000, 700);
    window_->show();
    page_->Init();
  }
  void TearDown() override {
    window_.reset();
    sheet_.reset();
  }

  CColumnSortList& List() { return *page_->List(); }
  Texts Cells(int column) { return testing::ColumnTexts(List(), column); }
  void ClickHeader(int column) {
    QHeaderView* header = List().header();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 10, header->height() / 2));
  }
  // `texts` in the collation every Chinese list and sorted query uses.
  static Texts Collated(Texts texts) {
    const text::CTextCollator collator;
    std::sort(texts.begin(), texts.end(),
              [&](const std::string& a, const std::string& b) { return collator.CompareUtf8(a, b) < 0; });
    return texts;
  }

  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"songlistpage"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<QWidget> window_;
  typename Kind::Page* page_ = nullptr;  // a child of window_
};

using PageKinds = ::testing::Types<SongPageKind, AllSongPageKind>;
TYPED_TEST_SUITE(SongListPageTest, PageKinds);

// Titles and singers in pinyin order (爱 ai, 北 bei, 稻 dao, 茉 mo, 青 qing, 月 yue), not in
// code-point order (北 U+5317 before 月 U+6708 before 爱 U+7231), by a sorted query and by a
// header click alike; numbers stay numbers.
TYPED_TEST(SongListPageTest, NamesSortInOnePinyinOrderByQueryAndByHeaderClick) {
  using Kind = TypeParam;
  const Texts names = {"爱拼才会赢", "北国之春", "稻香", "茉莉花", "青花瓷", "月亮代表我的心", "Love Story"};
  const Texts singers = {"邓丽君", "千昌夫", "宋祖英", "叶启田", "周杰伦", "周杰伦", "Taylor Swift"};
  ASSERT_EQ(this->Collated(names), names);
  ASSERT_EQ(this->Collated(singers), singers);

  auto* sort = this->page_->template findChild<QComboBox*>(Kind::kSort);
  ASSERT_NE(sort, nullptr);
  const struct {
    int sort_row;
    int column;
    const Texts& expected;
  } queries[] = {{2, Kind::kName, names}, {3, Kind::kSinger, singers}};  // "歌曲名称", "歌星"
  for (const auto& query : queries) {
    sort->setCurrentIndex(query.sort_row);
    EXPECT_EQ(this->Cells(query.column), query.expected) << "sort row " << query.sort_row;
  }

  sort->setCurrentIndex(0);  // "无": in the table's order
  ASSERT_EQ(this->Cells(Kind::kName).front(), "北国之春");
  this->ClickHeader(Kind::kName);
  EXPECT_EQ(this->Cells(Kind::kName), names);
  this->ClickHeader(Kind::kName);  // a second click: descending
  EXPECT_EQ(this->Cells(Kind::kName), Texts(names.rbegin(), names.rend()));
  this->ClickHeader(Kind::kSinger);
  EXPECT_EQ(this->Cells(Kind::kSinger), singers);
  this->ClickHeader(Kind::kWordNum);  // as "%3d": numbers
  EXPECT_EQ(this->Cells(Kind::kWordNum), (Texts{"  2", "  3", "  3", "  4", "  5", "  7", "  9"}));
}

// The video draws into a native window; every other control of the page stays a plain widget
// that Qt paints, so a page shown again never keeps another page's pixels.
TYPED_TEST(SongListPageTest, TheVideoIsThePagesOnlyNativeWindow) {
  widgets::CVideoWidget* video = this->page_->VideoWidget();
  ASSERT_NE(video, nullptr);
  ASSERT_NE(video->winId(), 0u);  // what the video asks for on a display with windows
  QCoreApplication::processEvents();
  std::vector<std::string> native;
  for (QWidget* widget : this->window_->template findChildren<QWidget*>()) {
    if (widget->internalWinId() != 0 && widget != video) native.push_back(widget->objectName().toStdString());
  }
  EXPECT_TRUE(native.empty()) << native.size() << " more native windows, the first " << native.front();
  EXPECT_EQ(this->page_->internalWinId(), 0u);
}

}  // namespace
}  // namespace zr::admin
