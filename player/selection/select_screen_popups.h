// The status popup as the selection screen uses it. The main window owns the popup windows and
// hands the screen this interface; until it does, the screen shows nothing.
#pragma once

#include <string_view>

namespace zr::player {

class ISelectScreenPopups {
 public:
  virtual ~ISelectScreenPopups() = default;
  /// A status text in the popup's text place; it hides after 2000 ms when `autoHide` is set.
  virtual void ShowText(std::u16string_view text, int autoHide) = 0;
  /// A one-line message in the popup's bar place; it hides after 2000 ms.
  virtual void ShowMessage(std::u16string_view text) = 0;
};

}  // namespace zr::player
