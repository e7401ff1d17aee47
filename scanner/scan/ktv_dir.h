// The scan of a venue's song folder: every first-level folder is a singer, every video file in
// it one song. Names are kept as the file system gives them: bytes, normally UTF-8, possibly
// GBK (text::FileNameToUtf16 and its kin turn them into text).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/system/text_codec.h"
#include "scanner/scan/browse_dir.h"

namespace zr::scanner {

/// One scanned song; the numbers are the values of the Song table's columns of the same names.
struct SongEntry {
  int Index = 0;         ///< position in the scan, from 0
  std::string Title;     ///< the file name up to its first '.'
  std::string Singer;    ///< the first-level folder's name
  int Type = 1;          ///< "流行"
  int Lang = 0;          ///< "国语"
  int HC = 0;            ///< solo
  int WordNum = 0;       ///< characters of the title, at most 9
  std::string PY;        ///< pinyin initials of the title, at most 15 letters
  int DBCount = 0;
  int WavCount = 0;
  int WavType = 1;
  int WavValue = 0;
  int WavSpeed = 0;
  std::string FilePath;  ///< root + singer + '/' + file name, the file's path as the walk found it
};

/// A typed or picked root as the scan stores it: absolute (a relative one is taken from the
/// current folder), without "." or ".." parts or doubled separators, ending in one '/'. Empty
/// for an empty text.
std::string NormalisedRoot(std::string_view typed);

/// The file name extensions (lower case) taken as songs.
bool IsSongExtension(std::string_view extension);

class CKTVDir : public CBrowseDir {
 public:
  static constexpr int kMaxWordNum = 9;
  static constexpr std::size_t kMaxPinyin = 15;

  explicit CKTVDir(std::string_view root);

  /// The whole scan: SetRootFolder, the root announced, the walk. False when the root cannot
  /// be listed (the result is then empty).
  bool Scan();
  /// Whether Scan succeeded: the root was listed and walked (some folders below it may still
  /// be in UnreadableFolders).
  bool Scanned() const { return scanned_; }

  bool OnFileFound(const std::string& name) override;
  void OnFolderFound(const std::string& path, const std::string& parent, const std::string& name) override;

  int SingerCount() const { return singerCount_; }
  int SongCount() const { return static_cast<int>(entries_.size()); }
  const std::vector<SongEntry>& Entries() const { return entries_; }
  /// The normalised root, ending in '/' (see NormalisedRoot).
  const std::string& RootText() const { return rootText_; }

 private:
  bool scanned_ = false;
  int singerCount_ = 0;
  std::string currentSinger_;
  std::string rootText_;
  std::vector<SongEntry> entries_;
  text::GbkEncoder gbk_;  // titles to GBK for their initials
};

}  // namespace zr::scanner
