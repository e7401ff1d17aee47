#include "admin/content/content_pages.h"

#include <QString>

#include <array>

#include "admin/app/setup_base.h"
#include "admin/app/setup_page.h"
#include "admin/content/all_song_page.h"
#include "admin/content/batch_tools_page.h"
#include "admin/content/production/comp_song_page.h"
#include "admin/content/production/merge_page.h"
#include "admin/content/production/scramble_page.h"

namespace zr::admin {
namespace {

template <class Page>
std::unique_ptr<CSetupPage> MakePage(CSetupBase* sheet) {
  return std::make_unique<Page>(sheet);
}

// One row per page: class name, caption, maker. A new content page adds its row here (and the
// include of its header above); the window adds the pages in this order.
constexpr auto kContentPages = std::to_array<ContentPageEntry>({
    {"DLG_Func_AllSong", u"Admin歌曲管理", &MakePage<CAllSongPage>},
    {"DLG_Func_ADVD", u"Admin加密DVD", &MakePage<DLG_Func_ADVD>},
    {"DLG_Func_CompSong", u"Admin压歌", &MakePage<DLG_Func_CompSong>},
    {"DLG_Func_UniteSong", u"Admin合歌", &MakePage<DLG_Func_UniteSong>},
    {"DLG_Func_AOther", u"Admin其它", &MakePage<DLG_Func_AOther>},
});

}  // namespace

std::span<const ContentPageEntry> ContentPageTable() { return kContentPages; }

std::unique_ptr<CSetupPage> CreateContentPage(std::string_view class_name, CSetupBase* sheet) {
  for (const ContentPageEntry& entry : kContentPages) {
    if (entry.class_name == class_name) return entry.make(sheet);
  }
  return nullptr;
}

void AddContentPages(CSetupBase& sheet) {
  for (const ContentPageEntry& entry : kContentPages) {
    std::unique_ptr<CSetupPage> page = CreateContentPage(entry.class_name, &sheet);
    const std::u16string_view caption = entry.caption;
    sheet.AddOwnedPage(std::move(page),
                       QString::fromUtf16(caption.data(), static_cast<qsizetype>(caption.size())));
  }
}

}  // namespace zr::admin
