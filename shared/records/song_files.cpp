#include "shared/records/song_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

#include "platform/system/text_codec.h"

namespace zr::records {
namespace {

using system::PathLookup;
using system::PathState;

// The places looked into so far: the first file found, or whether any could not be read.
class Places {
 public:
  /// Looks `path` up; true once a file is found.
  bool Try(const std::string& path) {
    if (found_.Found()) return true;
    PathLookup place = system::LookUpIgnoringCase(path);
    if (place.IsFile()) {
      found_ = std::move(place);
      return true;
    }
    unreadable_ = unreadable_ || place.state == PathState::kUnreadable;  // a folder there is no file
    return false;
  }
  PathLookup Result() const {
    if (found_.Found()) return found_;
    return {unreadable_ ? PathState::kUnreadable : PathState::kMissing, {}, system::PathKind::kNone};
  }

 private:
  PathLookup found_;
  bool unreadable_ = false;
};

// A song number or a name part only names a file inside a song folder.
bool UsableAsFileName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

bool IsFullPath(const std::string& stored) { return stored.starts_with('/') || system::IsWindowsStoredPath(stored); }

// The local forms a relative stored text can take: written here a backslash is part of a name
// (tried first: the Windows programs store full paths); written there it separates folders.
std::vector<std::string> RelativeForms(const std::string& stored) {
  std::vector<std::string> forms{stored};
  if (std::string mapped = system::MapStoredPath(stored); mapped != stored) forms.push_back(std::move(mapped));
  return forms;
}

// The name part of a stored FileName, in each form it can take.
std::vector<std::string> NameParts(const std::string& stored) {
  const auto after = [&](const char* separators) {
    const std::size_t at = stored.find_last_of(separators);
    return at == std::string::npos ? stored : stored.substr(at + 1);
  };
  if (stored.starts_with('/')) return {after("/")};
  if (system::IsWindowsStoredPath(stored)) return {after("\\/")};
  std::vector<std::string> parts{after("/")};
  if (after("\\/") != parts.front()) parts.push_back(after("\\/"));
  return parts;
}

bool TryContainers(Places& places, const std::string& folder, const std::string& id) {
  if (!UsableAsFileName(id) || id.find('\\') != std::string::npos) return false;
  return places.Try(folder + id + ".zrv") || places.Try(folder + id + ".zrd");
}

// `path` with links and ".." resolved as far as it exists; the rest as written, made normal.
std::filesystem::path Resolved(const std::filesystem::path& path) {
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(std::filesystem::absolute(path, error), error);
  if (error) resolved = std::filesystem::absolute(path, error).lexically_normal();
  return resolved;
}

// Whether `path` lies below `folder` (both resolved); the folder itself is not below it.
bool IsBelow(const std::filesystem::path& path, const std::filesystem::path& folder) {
  const std::filesystem::path relative = path.lexically_relative(folder);
  return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

}  // namespace

bool IsPlayableSongFile(const std::filesystem::path& file) {
  // The containers, and the kinds the Song page adds songs from and the scanner lists.
  static constexpr std::array<std::string_view, 26> kKinds = {
      "zrv", "zrd", "dat", "vob", "avi", "qt", "mov", "mpg", "mpeg", "m1v", "wav", "mpa", "mp2",
      "mp3", "au",  "aif", "aiff", "snd", "mid", "midi", "rmi", "mkv", "rmvb", "rm", "wmv", "asf"};
  std::string extension = file.extension().string();
  if (extension.size() < 2) return false;
  extension.erase(0, 1);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::find(kKinds.begin(), kKinds.end(), extension) != kKinds.end();
}

std::optional<std::u16string> WhySongFileIsKept(const std::filesystem::path& file,
                                                const std::vector<std::string>& folders) {
  // The file's own name is kept as it is: removing a link removes the link, not what it names.
  const std::filesystem::path place = Resolved(file.parent_path()) / file.filename();
  const std::filesystem::path program = Resolved(system::ProgramFolder());
  const auto same_file = [&](const std::filesystem::path& other) {
    std::error_code error;
    return place == Resolved(other) || std::filesystem::equivalent(place, other, error);
  };
  if (same_file(program / "Tarvo.dat")) return u"是本店的歌库数据库";
  if (IsBelow(place, program) && !IsBelow(place, Resolved(program / "Song"))) {
    return u"在程序文件夹中(设置、皮肤或程序文件)";
  }
  if (!IsPlayableSongFile(place)) return u"不是歌曲文件";
  if (std::none_of(folders.begin(), folders.end(),
                   [&](const std::string& folder) { return IsBelow(place, Resolved(folder)); })) {
    return u"不在歌曲文件夹中";
  }
  return std::nullopt;
}

bool IsSelfAddedSongId(std::u16string_view song_id) {
  return !song_id.empty() && song_id.front() == u'9';
}

std::vector<std::string> SongFolders(const std::vector<std::u16string>& path_rows) {
  std::vector<std::string> folders{system::ProgramFolder() + "Song/"};
  for (const std::u16string& row : path_rows) {
    std::string folder = system::MapStoredPath(text::Utf16ToFileName(row));
    if (folder.empty()) continue;
    if (folder.back() != '/') folder.push_back('/');
    folders.push_back(std::move(folder));
  }
  return folders;
}

PathLookup LookUpSongFile(const std::vector<std::string>& folders, std::u16string_view song_id,
                          std::u16string_view file_name) {
  const std::string stored = text::Utf16ToFileName(file_name);
  const std::string id = text::Utf16ToFileName(song_id);
  Places places;
  if (IsSelfAddedSongId(song_id) && IsFullPath(stored) && places.Try(system::MapStoredPath(stored))) {
    return places.Result();
  }
  const std::vector<std::string> names = stored.empty() ? std::vector<std::string>{} : NameParts(stored);
  for (const std::string& folder : folders) {
    if (TryContainers(places, folder, id)) break;
    for (const std::string& name : names) {
      if (UsableAsFileName(name) && places.Try(folder + name)) return places.Result();
    }
  }
  return places.Result();
}

std::filesystem::path FindSongFile(const std::vector<std::string>& folders, std::u16string_view song_id,
                                   std::u16string_view file_name) {
  PathLookup found = LookUpSongFile(folders, song_id, file_name);
  return found.Found() ? std::move(found.path) : std::filesystem::path();
}

PathState IsSongOnDisk(const std::vector<std::string>& folders, std::u16string_view song_id,
                       std::u16string_view file_name) {
  const std::string stored = text::Utf16ToFileName(file_name);
  const std::string id = text::Utf16ToFileName(song_id);
  Places places;
  const bool fullPath = IsFullPath(stored);
  if (fullPath) places.Try(system::MapStoredPath(stored));
  for (const std::string& folder : folders) {
    if (TryContainers(places, folder, id)) break;
    if (stored.empty() || fullPath) continue;
    for (const std::string& form : RelativeForms(stored)) {
      if (places.Try(folder + form)) break;
    }
  }
  return places.Result().state;
}

}  // namespace zr::records
