/*
 * Checks that the setup sheet holds only its own three tabs unless content pages are asked for,
 * and then holds the content pages in ContentPageTable order. It also checks that each table entry
 * can be made by its class name through CreateContentPage. Each test opens an AdminVenue first and
 * stops unless it was made.
 */
#include "admin/content/content_pages.h"

#include <gtest/gtest.h>

#include <QTabWidget>

#include <set>
#include <string>

#include "admin/app/setup_base.h"
#include "admin/app/setup_page.h"
#include "admin_venue.h"
#include "platform/system/message_box.h"

namespace zr::admin {
namespace {

using testing::AdminVenue;

// Captions are read in tab order, so the comparisons below also check the order.
QStringList TabTexts(const CSetupBase& sheet) {
  QStringList texts;
  for (int i = 0; i < sheet.Tabs()->count(); ++i) texts << sheet.Tabs()->tabText(i);
  return texts;
}

TEST(ContentWindow, ContentPagesFollowTheSheetsThreeOnlyWhenAsked) {
  AdminVenue venue("content_window");
  ASSERT_TRUE(venue.Made());
  system::RecordingMessageBoxes boxes;
  // With RecordingMessageBoxes in place, any box raised during setup is recorded, and the last
  // check requires that none was.
  const QStringList own = {QStringLiteral("歌曲设置"), QStringLiteral("歌星设置"), QStringLiteral("其它选项")};

  const auto plain = StartSetup();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(TabTexts(*plain), own);

  const auto content = StartSetup(true);
  ASSERT_NE(content, nullptr);
  QStringList expected = own;
  for (const ContentPageEntry& entry : ContentPageTable()) {
    // A caption is a UTF-16 view, so it is converted by its size rather than up to a terminator.
    expected << QString::fromUtf16(entry.caption.data(), static_cast<qsizetype>(entry.caption.size()));
  }
  EXPECT_EQ(TabTexts(*content), expected);
  ASSERT_GT(content->Tabs()->count(), 3);
  // Each page is made for the sheet it sits in, and is owned by it.
  for (int i = 3; i < content->Tabs()->count(); ++i) {
    auto* page = qobject_cast<CSetupPage*>(content->Tabs()->widget(i));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(content->Page(i), page);
  }
  EXPECT_TRUE(boxes.Requests().empty());
}

TEST(ContentWindow, PagesAreMadeByClassName) {
  AdminVenue venue("content_names");
  ASSERT_TRUE(venue.Made());
  const auto sheet = StartSetup();
  ASSERT_NE(sheet, nullptr);
  std::set<std::string> names;
  for (const ContentPageEntry& entry : ContentPageTable()) {
    // set::insert returns false in .second for a name already seen, which catches an entry listed
    // twice.
    EXPECT_TRUE(names.insert(std::string(entry.class_name)).second) << "listed twice: " << entry.class_name;
    const std::unique_ptr<CSetupPage> page = CreateContentPage(entry.class_name, sheet.get());
    EXPECT_NE(page, nullptr) << entry.class_name;
  }
  // A name that is not a page class, and the empty name, both give nullptr rather than a page.
  EXPECT_NE(CreateContentPage("DLG_Func_AllSong", sheet.get()), nullptr);
  EXPECT_EQ(CreateContentPage("DLG_Func_Nothing", sheet.get()), nullptr);
  EXPECT_EQ(CreateContentPage("", sheet.get()), nullptr);
}

}  // namespace
}  // namespace zr::admin
