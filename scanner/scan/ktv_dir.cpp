/*
 * Turns a walk of the song root into song entries. The constructor normalises the root, and Scan
 * lists it, announces it and walks every name beneath it. OnFolderFound makes a first-level folder
 * the current singer, and OnFileFound turns each video file met while a singer is set into a
 * numbered SongEntry. A folder's files are handed over before its sub-folders, so all of a
 * singer's files are seen before a deeper folder clears the singer.
 */
#include "scanner/scan/ktv_dir.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "platform/pinyin/pinyin_initials.h"
#include "platform/system/text_codec.h"

namespace zr::scanner {
namespace {

// Characters of a name as it reads: one GBK character each, whether it takes one byte or two there.
int CountCharacters(std::string_view name) {
  // A UTF-8 name has a character for each byte that does not continue a sequence.
  if (text::IsValidUtf8(name))
    return static_cast<int>(std::count_if(name.begin(), name.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  // Other bytes are decoded for display and counted by UTF-16 unit, skipping low surrogates so
  // that a surrogate pair counts once.
  const std::u16string text = text::FileNameToDisplayText(name);
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char16_t c) { return c < 0xDC00 || c > 0xDFFF; }));
}

}  // namespace

std::string NormalisedRoot(std::string_view typed) {
  if (typed.empty()) return {};
  std::filesystem::path root(typed);
  if (root.is_relative()) {
    std::error_code ec;
    const std::filesystem::path here = std::filesystem::current_path(ec);
    if (ec) return {};
    root = here / root;
  }
  std::string normal = root.lexically_normal().string();
  while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
  return WithTrailingSlash(normal);
}

bool IsSongExtension(std::string_view extension) {
  static constexpr std::array<std::string_view, 11> kExtensions = {
      "dat", "vob", "mpg", "mpeg", "avi", "mkv", "rmvb", "rm", "wmv", "asf", "mov"};
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

CKTVDir::CKTVDir(std::string_view root) : rootText_(NormalisedRoot(root)) {}

bool CKTVDir::Scan() {
  if (rootText_.empty() || !SetRootFolder(rootText_)) return false;
  OnFolderFound(RootFolder(), {}, {});
  WalkFolder(RootFolder(), "*.*");
  scanned_ = true;
  return true;
}

void CKTVDir::OnFolderFound(const std::string& path, const std::string& parent, const std::string& name) {
  // The root is announced with an empty parent, so its own files have no singer and are skipped; a
  // folder below a singer clears the singer as well.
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
  // The extension starts at the first dot, so "a.live.mpg" gives "live.mpg", which is longer than
  // four characters and is passed over.
  if (dot == std::string::npos || dot == 0) return true;
  // Song extensions are short: a longer one is none, and needs no lower-case copy.
  const std::string_view typed = std::string_view(name).substr(dot + 1);
  constexpr std::size_t kLongestExtension = 4;
  if (typed.size() > kLongestExtension) return true;
  char lower[kLongestExtension];
  std::transform(typed.begin(), typed.end(), lower,
                 [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  if (!IsSongExtension({lower, typed.size()})) return true;

  SongEntry entry;
  entry.Index = SongCount();
  entry.Title = name.substr(0, dot);
  entry.Singer = currentSinger_;
  entry.WordNum = std::min(CountCharacters(entry.Title), kMaxWordNum);
  entry.PY = pinyin::GbkToPinyinInitials(gbk_.FromFileName(entry.Title)).substr(0, kMaxPinyin);
  entry.FilePath = rootText_ + currentSinger_ + "/" + name;
  entries_.push_back(std::move(entry));
  return true;
}

}  // namespace zr::scanner
