/*
 * Runs the splitter's Qt file and folder dialogs. FileDialog turns the pipe-separated filter into
 * Qt's form with QtFilterFromPairs, sets the mode, suffix, folder and name, and returns the chosen
 * path as a std::string. It returns empty when the dialog is cancelled or the initial name is too
 * long. Both dialog methods are virtual, so a subclass can answer in their place.
 */
#include "framecut/ui/file_op.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QWidget>
#include <vector>

#include "platform/system/message_box.h"

namespace zr::framecut {
namespace {

QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

std::string QtFilterFromPairs(std::string_view filter) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t bar = filter.find('|', start);
    // When there is no further bar the length stays npos, which takes the rest of the text.
    parts.push_back(filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  std::string result;
  // Parts are taken in pairs, and a trailing description without a pattern is dropped. "Gif
  // (*.gif)|*.gif" keeps its description unchanged, since it already holds "(*.gif)".
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    std::string description(parts[i]);
    const std::string pattern(parts[i + 1]);
    if (description.find("(" + pattern + ")") == std::string::npos) {
      description += " (" + pattern + ")";
    }
    // Qt separates several patterns by blanks where the Windows filter uses ';'.
    for (char& c : description) {
      if (c == ';') c = ' ';
    }
    if (!result.empty()) result += ";;";
    result += description;
  }
  return result;
}

std::string cFileOP::FileDialog(QWidget* owner, bool save, std::string_view title,
                                std::string_view filter, std::string_view initial_name,
                                std::string_view default_extension, std::string_view initial_folder) {
  // A name longer than kMaxFileName (1024) bytes shows a message box and gives an empty result,
  // the same as a cancel.
  if (initial_name.size() > kMaxFileName) {
    const std::u16string caption =
        QCoreApplication::applicationName().toStdU16String() + u" - FileDialog Function";
    system::ShowMessageBox(u"Filename Length Overflow", caption);
    return {};
  }
  // A modal dialog keeps the owner from input while it is up.
  QFileDialog dialog(owner, Q(title));
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter(Q(QtFilterFromPairs(filter)));
  if (!default_extension.empty()) dialog.setDefaultSuffix(Q(default_extension));
  if (!initial_folder.empty()) dialog.setDirectory(Q(initial_folder));
  if (!initial_name.empty()) dialog.selectFile(Q(initial_name));
  // A rejected dialog, or an accepted one with nothing selected, gives an empty text.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  // toStdString converts to UTF-8.
  return dialog.selectedFiles().front().toStdString();
}

std::string cFileOP::BrowseForFolder(QWidget* owner, std::string_view prompt) {
  // A cancelled browser gives an empty QString, and so an empty text.
  return QFileDialog::getExistingDirectory(owner, Q(prompt)).toStdString();
}

}  // namespace zr::framecut
