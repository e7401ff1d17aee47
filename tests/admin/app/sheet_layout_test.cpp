// Every page of the sheet, shown through the sheet as the program shows it: its controls keep the
// places their form gives them relative to the page's edges, whether the page is first shown in a
// maximised sheet or in a restored one, and after the window changes between the two.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "admin/app/setup_base.h"
#include "admin/app/setup_page.h"
#include "admin/content/content_pages.h"
#include "admin/pages/other_page.h"
#include "admin/pages/singer_page.h"
#include "admin/pages/song_page.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;
using Geometries = std::map<std::string, QRect>;

// The page's own controls by name (the video widget and other unnamed helpers by class).
Geometries ControlGeometries(const QWidget& page) {
  Geometries geometries;
  for (const QWidget* control : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    const std::string name = control->objectName().isEmpty() ? control->metaObject()->className()
                                                             : control->objectName().toStdString();
    geometries[name] = control->geometry();
  }
  return geometries;
}

std::string Text(const QRect& r) {
  return "(" + std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x" +
         std::to_string(r.height()) + ")";
}

// The controls whose places differ, each with both places.
std::vector<std::string> Differences(const Geometries& got, const Geometries& expected) {
  std::vector<std::string> differences;
  for (const auto& [name, at] : expected) {
    const auto found = got.find(name);
    if (found == got.end()) {
      differences.push_back(name + " missing");
    } else if (found->second != at) {
      differences.push_back(name + " at " + Text(found->second) + ", expected " + Text(at));
    }
  }
  return differences;
}

// Waits, within a bound, for the window system to carry out a change of the sheet's state.
void ShowIn(CSetupBase& sheet, bool maximised) {
  maximised ? sheet.showMaximized() : sheet.showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
  const QSize available = sheet.screen()->availableGeometry().size();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const bool large = sheet.width() > available.width() - 40 && sheet.height() > available.height() - 80;
    return sheet.isMaximized() == maximised && large == maximised;
  }, 5000)) << "maximised " << maximised << ": " << sheet.width() << "x" << sheet.height();
  QApplication::processEvents();
}

CSetupPage* ShowPage(CSetupBase& sheet, int index) {
  sheet.Tabs()->setCurrentIndex(index);
  QApplication::processEvents();
  EXPECT_EQ(sheet.Tabs()->currentIndex(), index);
  return sheet.Page(index);
}

struct PageCase {
  int index;
  const char* title;
  const char* list;  // the control that stretches with the page; null for pages without anchors
  std::function<std::unique_ptr<CSetupPage>(CSetupBase*)> make;  // the page as its form lays it out
};

template <class Page>
std::function<std::unique_ptr<CSetupPage>(CSetupBase*)> Own() {
  return [](CSetupBase* sheet) { return std::make_unique<Page>(sheet); };
}

std::function<std::unique_ptr<CSetupPage>(CSetupBase*)> Content(const char* class_name) {
  return [=](CSetupBase* sheet) { return CreateContentPage(class_name, sheet); };
}

class SheetLayoutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(venue_.Made());
    // The layout is tested where the room for it is: a screen larger than the sheet's design.
    const QSize available = QApplication::primaryScreen()->availableGeometry().size();
    ASSERT_GT(available.width(), 1000);
    ASSERT_GT(available.height(), 700);
  }
  std::unique_ptr<CSetupBase> Sheet() {
    auto sheet = StartSetup(true);
    EXPECT_NE(sheet, nullptr);
    return sheet;
  }

  system::RecordingMessageBoxes boxes_;
  AdminVenue venue_{"layout"};
};

TEST_F(SheetLayoutTest, EveryPageStretchesTheSameWhicheverStateItIsFirstShownIn) {
  const PageCase pages[] = {
      {0, "歌曲设置", "list1008", Own<CSongPage>()},
      {1, "歌星设置", "list1080", Own<CSingerPage>()},
      {2, "其它选项", nullptr, Own<COtherPage>()},
      {3, "Admin歌曲管理", "list1056", Content("DLG_Func_AllSong")},
      {4, "Admin菜单编辑", "list1085", Content("DLG_Func_Menu")},
      {5, "Admin加密DVD", "list1189", Content("DLG_Func_ADVD")},
      {6, "Admin压歌", "list1117", Content("DLG_Func_CompSong")},
      {7, "Admin合歌", "list1124", Content("DLG_Func_UniteSong")},
      {8, "Admin其它", nullptr, Content("DLG_Func_AOther")},
  };
  for (const PageCase& c : pages) {
    SCOPED_TRACE(c.title);
    // First shown restored, then maximised ...
    auto restored_first = Sheet();
    ASSERT_NE(restored_first, nullptr);
    ShowIn(*restored_first, false);
    ASSERT_EQ(restored_first->Tabs()->tabText(c.index), QString::fromUtf8(c.title));
    const CSetupPage* page = ShowPage(*restored_first, c.index);
    const Geometries restored = ControlGeometries(*page);
    const QSize restored_size = page->size();
    ShowIn(*restored_first, true);
    const Geometries maximised = ControlGeometries(*page);
    const QSize maximised_size = page->size();
    ASSERT_GT(maximised_size.width(), restored_size.width() + 200);
    restored_first.reset();

    // ... and first shown maximised, then restored, give every control the same place.
    const auto maximised_first = Sheet();
    ASSERT_NE(maximised_first, nullptr);
    ShowIn(*maximised_first, true);
    page = ShowPage(*maximised_first, c.index);
    ASSERT_EQ(page->size(), maximised_size);
    EXPECT_EQ(Differences(ControlGeometries(*page), maximised), std::vector<std::string>{});
    ShowIn(*maximised_first, false);
    ASSERT_EQ(page->size(), restored_size);
    EXPECT_EQ(Differences(ControlGeometries(*page), restored), std::vector<std::string>{});

    // The places are the form's, kept to the page's edges: the list keeps the form's margins to
    // the right and bottom edges, and what lies in a group box in the form stays inside it.
    const auto design_sheet = Sheet();
    const std::unique_ptr<CSetupPage> design = c.make(design_sheet.get());
    ASSERT_NE(design, nullptr);
    const Geometries form = ControlGeometries(*design);
    for (const auto& [state, places, size] : {std::tuple{"restored", restored, restored_size},
                                              std::tuple{"maximised", maximised, maximised_size}}) {
      SCOPED_TRACE(state);
      if (c.list) {
        const QRect at_form = form.at(c.list);
        const QRect now = places.at(c.list);
        EXPECT_EQ(now.topLeft(), at_form.topLeft());
        EXPECT_EQ(size.width() - now.right(), design->width() - at_form.right());
        EXPECT_EQ(size.height() - now.bottom(), design->height() - at_form.bottom());
      }
      for (const QGroupBox* group : design->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        const std::string box = group->objectName().toStdString();
        for (const auto& [name, at_form] : form) {
          if (name == box || !form.at(box).contains(at_form)) continue;
          EXPECT_TRUE(places.at(box).contains(places.at(name)))
              << name << " " << Text(places.at(name)) << " in " << box << " " << Text(places.at(box));
        }
      }
    }
  }
}

}  // namespace
}  // namespace zr::admin
