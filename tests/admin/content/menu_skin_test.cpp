// The menu editor over a skin database: what the page writes is what the player reads.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <map>

#include "admin/app/setup_base.h"
#include "admin/content/menu_page.h"
#include "admin/controls/column_sort_list.h"
#include "admin/controls/key_capture_edit.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "player/selection/song_select_dlg.h"
#include "shared/settings/venue_settings.h"
#include "tools/make-skin/skin_maker.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;
using testing::AdminVenue;
using Values = std::map<std::pair<std::int32_t, std::u16string>, std::int32_t>;

class AnsweredMenuPage : public DLG_Func_Menu {
 public:
  using DLG_Func_Menu::DLG_Func_Menu;
  std::function<int(QDialog&)> answer;
  void Init() { Activate(); }

 protected:
  int ExecDialog(QDialog& dialog) override { return answer ? answer(dialog) : QDialog::Rejected; }
};

fs::path Jpeg(const fs::path& file, int width, int height, QColor colour) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(colour);
  image.save(QString::fromStdString(file.string()), "JPEG");
  return file;
}

// Sets the item dialog's edits by id, lets `more` touch the rest, and confirms.
std::function<int(QDialog&)> Item(std::vector<std::pair<int, QString>> edits, std::function<void(QDialog&)> more = {}) {
  return [=](QDialog& dialog) {
    for (const auto& [id, text] : edits) dialog.findChild<QLineEdit*>(QStringLiteral("edit%1").arg(id))->setText(text);
    if (more) more(dialog);
    dialog.accept();
    return dialog.result();
  };
}

class MenuSkinTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    // The sheet's database is a skin database made by the skin maker (same tables, same key).
    fs::remove(Database());
    std::string error;
    ASSERT_TRUE(tools::MakeSkin(Database(), settings::DatabasePassword(), u"编辑", error)) << error;
    OpenPage();
  }
  void OpenPage() {
    sheet_ = StartSetup();
    ASSERT_NE(sheet_, nullptr);
    page_ = std::make_unique<AnsweredMenuPage>(sheet_.get());
    page_->resize(728, 456);
    page_->show();
    page_->Init();
  }
  void ClosePage() {
    page_.reset();
    sheet_.reset();
  }
  fs::path Database() const { return venue_.Folder() / "Tarvo.dat"; }

  // Every rectangle value of `table` by (MenuID, column).
  Values Rectangles(const std::u16string& table) {
    Values values;
    CAdoConnection db;
    EXPECT_EQ(db.OpenAccess(Database().u16string(), settings::DatabasePassword()), 1);
    CAdoRecordset rs;
    rs.SetConnection(&db);
    EXPECT_EQ(rs.Open(u"select * from " + table), 1);
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::int32_t id = 0;
      rs.GetLong(u"MenuID", id);
      for (int n = 1; n <= 10; ++n) {
        for (const char16_t* side : {u"Left", u"Right", u"Top", u"Bottom"}) {
          const std::u16string column = side + text::Utf8ToUtf16(std::to_string(n));
          std::int32_t v = 0;
          rs.GetLong(column, v);
          values[{id, column}] = v;
        }
      }
    }
    return values;
  }

  // The row of the list whose type cell is `kind` among the page-kind rows.
  int PageKindRow(int kind) {
    CColumnSortList& list = *page_->List();
    for (int row = 0; row < list.RowCount(); ++row) {
      if (list.CellText(row, 2) == u"SELTYPE" && std::stoi(text::Utf16ToUtf8(list.CellText(row, 5))) == kind) return row;
    }
    return -1;
  }

  system::RecordingMessageBoxes boxes_{system::kIdYes};
  AdminVenue venue_{"menu_skin"};
  std::unique_ptr<CSetupBase> sheet_;
  std::unique_ptr<AnsweredMenuPage> page_;
};

TEST_F(MenuSkinTest, RowsWrittenByThePageAreWhatThePlayerReads) {
  CColumnSortList& list = *page_->List();
  ASSERT_GT(list.RowCount(), 10);
  const int before = list.RowCount();

  // A page kind the skin lacks, with a picture and rectangle 1 at x 10, y 20, width 100, height 50.
  const fs::path green = Jpeg(venue_.Base() / "green.jpg", 60, 40, Qt::green);
  page_->answer = Item({{1092, "特价"}, {1093, "SELTYPE"}, {1091, QString::fromStdString(green.string())}},
                       [](QDialog& dialog) {
                         dialog.findChild<QCheckBox*>("check1095")->setChecked(true);
                         dialog.findChild<QComboBox*>("combo1096")->setCurrentIndex(records::EndSpecialOffers);
                       });
  page_->Add();
  ASSERT_EQ(list.RowCount(), before + 1);
  // Modified right after the add, without a picture path: the same row, its picture kept.
  page_->answer = Item({{1099, "10"}, {1101, "20"}, {1102, "100"}, {1103, "50"}});
  page_->Modify();
  EXPECT_EQ(list.RowCount(), before + 1);
  EXPECT_EQ(list.CellText(before, 8), u"10/20/100/50");

  // A new child of the root: hot key Ctrl+Z, hot area in rectangle 4.
  page_->answer = Item({{1092, "新歌"}, {1093, "Z"}, {1112, "300"}, {1113, "200"}, {1114, "40"}, {1115, "30"}},
                       [](QDialog& dialog) {
                         QTest::keyClick(dialog.findChild<CKeyCaptureEdit*>("key1094"), Qt::Key_Z, Qt::ControlModifier);
                       });
  page_->Add();

  // The random page's layout goes.
  const int random = PageKindRow(records::EndRandom);
  ASSERT_GE(random, 0);
  list.UnselectAllRows();
  list.SelectRow(random);
  page_->Delete();
  EXPECT_EQ(PageKindRow(records::EndRandom), -1);
  EXPECT_EQ(list.RowCount(), before + 1);
  EXPECT_EQ(boxes_.Requests().size(), 1u);  // the delete question only

  ClosePage();
  fs::copy_file(Database(), venue_.Folder() / "Skin" / "edited.zrn");
  player::CSongSelectDlg screen;
  screen.SetSettings({}, {}, {}, 0);
  ASSERT_EQ(screen.LoadSkin(u"edited.zrn"), 1);

  player::MenuPage offers;
  ASSERT_EQ(screen.OpenPage(offers, records::EndSpecialOffers), 1);
  EXPECT_EQ(offers.Rect[0], (player::PageRect{10, 20, 110, 70}));
  EXPECT_EQ(offers.Picture.GetSizePixels(), QSize(60, 40));
  const QColor centre = offers.Picture.Image().pixelColor(30, 20);
  EXPECT_GT(centre.green(), 200);
  EXPECT_LT(centre.red(), 60);

  player::MenuPage gone;
  EXPECT_EQ(screen.OpenPage(gone, records::EndRandom), 0);
  const std::vector<player::HotArea>& areas = screen.HotAreas();
  EXPECT_NE(std::find(areas.begin(), areas.end(), player::HotArea{300, 200, 340, 230, 'Z'}), areas.end());
}

TEST_F(MenuSkinTest, ScalingTwiceLeavesAboutAQuarterAndMenuBAsItWas) {
  const Values small = Rectangles(u"Menu");
  const Values big = Rectangles(u"MenuB");
  page_->TableCombo()->setCurrentIndex(1);
  page_->ScaleSmallMenu();
  page_->ScaleSmallMenu();
  EXPECT_TRUE(boxes_.Requests().empty());  // no question, no failure

  const Values scaled = Rectangles(u"Menu");
  ASSERT_EQ(scaled.size(), small.size());
  int nonzero = 0;
  for (const auto& [key, value] : small) {
    nonzero += value != 0;
    EXPECT_NEAR(scaled.at(key), value * 0.4225, 1.0) << text::Utf16ToUtf8(key.second) << " of " << key.first;
  }
  EXPECT_GT(nonzero, 40);
  EXPECT_EQ(Rectangles(u"MenuB"), big);
}

}  // namespace
}  // namespace zr::admin
