// The splitter's file dialogs. The window asks through this class, so tests can answer in its place.
#pragma once

#include <string>
#include <string_view>

class QWidget;

namespace zr::framecut {

class cFileOP {
 public:
  virtual ~cFileOP() = default;

  static constexpr std::size_t kMaxFileName = 1024;

  /// The open (or save) dialog; `filter` is "description|pattern|description|pattern...". Returns
  /// the chosen file, or an empty text.
  virtual std::string FileDialog(QWidget* owner, bool save, std::string_view title,
                                 std::string_view filter, std::string_view initial_name,
                                 std::string_view default_extension, std::string_view initial_folder);
  /// The folder browser; the chosen folder, or an empty text when cancelled.
  virtual std::string BrowseForFolder(QWidget* owner, std::string_view prompt);
};

/// "a|*.a|b|*.b" as a Qt filter "a (*.a);;b (*.b)" (a description already naming its pattern in
/// parentheses is kept as it is).
std::string QtFilterFromPairs(std::string_view filter);

}  // namespace zr::framecut
