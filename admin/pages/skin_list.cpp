/*
 * Builds the skin choices from one folder. It collects the regular files and sorts them by path,
 * which fixes the order no matter how the directory lists them. It keeps .zrn files whose name
 * ReadSkinName returns with the password, and .zrf files under their stem, both cut to
 * kSkinNameMax characters.
 */
#include "admin/pages/skin_list.h"

#include <algorithm>
#include <system_error>

#include "platform/system/text_codec.h"
#include "shared/records/skin_name.h"

namespace zr::admin {
namespace {

std::string LowerExtension(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}

std::u16string Cut(std::u16string name) {
  if (name.size() > kSkinNameMax) name.resize(kSkinNameMax);
  return name;
}

}  // namespace

std::vector<SkinEntry> ListSkins(const std::filesystem::path& folder, std::string_view password) {
  std::vector<std::filesystem::path> files;
  std::error_code ec;
  // With the error_code overloads, a missing or unreadable folder, or an error partway through,
  // ends the walk without throwing. The files already found are kept.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  std::vector<SkinEntry> skins;
  for (const std::filesystem::path& file : files) {
    const std::string extension = LowerExtension(file);
    const std::u16string file_name = text::Utf8ToUtf16(file.filename().string());
    if (extension == ".zrn") {
      if (auto name = records::ReadSkinName(file, password)) skins.push_back({Cut(std::move(*name)), file_name});
    } else if (extension == ".zrf") {
      skins.push_back({Cut(text::Utf8ToUtf16(file.stem().string())), file_name});
    }
  }
  return skins;
}

}  // namespace zr::admin
