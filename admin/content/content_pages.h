// The content window: the content preparation pages that `ZRSetup --content` adds after the
// sheet's own three. Pages are made by class name from one table of page makers, each maker
// handed the sheet before the page's window exists.
#pragma once

#include <memory>
#include <span>
#include <string_view>

namespace zr::admin {

class CSetupBase;
class CSetupPage;

/// Makes one page for `sheet`.
using ContentPageMaker = std::unique_ptr<CSetupPage> (*)(CSetupBase* sheet);

/// One row of the table of page makers.
struct ContentPageEntry {
  std::string_view class_name;
  std::u16string_view caption;  // the page's tab text
  ContentPageMaker make;
};

/// Every content page, in the order the window adds them.
std::span<const ContentPageEntry> ContentPageTable();

/// The page registered under `class_name`, made for `sheet`; null for a name not in the table.
std::unique_ptr<CSetupPage> CreateContentPage(std::string_view class_name, CSetupBase* sheet);

/// Adds every page of the table to `sheet` after its own pages, in table order.
void AddContentPages(CSetupBase& sheet);

}  // namespace zr::admin
