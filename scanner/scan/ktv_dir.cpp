#include "scanner/scan/ktv_dir.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/pinyin/pinyin_initials.h"
#include "platform/system/text_codec.h"

namespace zr::scanner {
namespace {

// Characters of a UTF-8 text: one GBK character each, whether it takes one byte or two there.
int CountCharacters(std::string_view utf8) {
  return static_cast<int>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  }));
}

}  // namespace

bool IsSongExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 11> kExtensions = {
      "dat", "vob", "mpg", "mpeg", "avi", "mkv", "rmvb", "rm", "wmv", "asf", "mov"};
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

CKTVDir::CKTVDir(std::string_view root) : rootText_(WithTrailingSlash(root)) {}

bool CKTVDir::Scan() {
  if (!SetRootFolder(rootText_)) return false;
  OnFolderFound(RootFolder(), {}, {});
  WalkFolder(RootFolder(), "*.*");
  return true;
}

void CKTVDir::OnFolderFound(const std::string& path, const std::string& parent, const std::string& name) {
  if (!parent.empty() && parent == rootText_) {
    currentSinger_ = name;
    ++singerCount_;
  } else {
    currentSinger_.clear();
  }
}

bool CKTVDir::OnFileFound(const std::string& name) {
  if (currentSinger_.empty()) return true;
  const auto dot = name.find('.');
  if (dot == std::string::npos || dot == 0) return true;
  std::string extension = name.substr(dot + 1);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!IsSongExtension(extension)) return true;

  SongEntry entry;
  entry.Index = SongCount();
  entry.Title = name.substr(0, dot);
  entry.Singer = currentSinger_;
  entry.WordNum = std::min(CountCharacters(entry.Title), kMaxWordNum);
  entry.PY = pinyin::GbkToPinyinInitials(text::Utf8ToGbk(entry.Title)).substr(0, kMaxPinyin);
  entry.FilePath = rootText_ + currentSinger_ + "/" + name;
  entries_.push_back(std::move(entry));
  return true;
}

}  // namespace zr::scanner
