#include "shared/records/song_files.h"

#include <system_error>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"

namespace zr::records {
namespace {

// The existing regular file a stored path names (ignoring case), or empty.
std::filesystem::path ExistingFile(const std::string& stored) {
  if (stored.empty()) return {};
  const std::filesystem::path found = system::FindIgnoringCase(system::MapStoredPath(stored));
  std::error_code ec;
  return !found.empty() && std::filesystem::is_regular_file(found, ec) ? found : std::filesystem::path();
}

// A song number only names a file inside a song folder.
bool UsableAsFileName(std::u16string_view name) {
  return !name.empty() && name.find(u'/') == std::u16string_view::npos &&
         name.find(u'\\') == std::u16string_view::npos && name != u"." && name != u"..";
}

std::u16string_view NamePart(std::u16string_view path) {
  const std::size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

std::filesystem::path FindContainer(const std::string& folder, std::u16string_view song_id) {
  if (!UsableAsFileName(song_id)) return {};
  const std::string id = text::Utf16ToUtf8(song_id);
  for (const char* extension : {".zrv", ".zrd"}) {
    if (auto found = ExistingFile(folder + id + extension); !found.empty()) return found;
  }
  return {};
}

}  // namespace

bool IsSelfAddedSongId(std::u16string_view song_id) {
  return !song_id.empty() && song_id.front() == u'9';
}

std::vector<std::string> SongFolders(const std::vector<std::u16string>& path_rows) {
  std::vector<std::string> folders{system::ProgramFolder() + "Song/"};
  for (const std::u16string& row : path_rows) {
    std::string folder = system::MapStoredPath(text::Utf16ToUtf8(row));
    if (folder.empty()) continue;
    if (folder.back() != '/') folder.push_back('/');
    folders.push_back(std::move(folder));
  }
  return folders;
}

std::filesystem::path FindSongFile(const std::vector<std::string>& folders,
                                   std::u16string_view song_id, std::u16string_view file_name) {
  const std::string stored = text::Utf16ToUtf8(file_name);
  if (IsSelfAddedSongId(song_id)) {
    if (auto own = ExistingFile(stored); !own.empty()) return own;
  }
  const std::u16string_view name = NamePart(file_name);
  for (const std::string& folder : folders) {
    if (auto found = FindContainer(folder, song_id); !found.empty()) return found;
    if (UsableAsFileName(name)) {
      if (auto found = ExistingFile(folder + text::Utf16ToUtf8(name)); !found.empty()) return found;
    }
  }
  return {};
}

bool IsSongOnDisk(const std::vector<std::string>& folders, std::u16string_view song_id,
                  std::u16string_view file_name) {
  const std::string stored = text::Utf16ToUtf8(file_name);
  if (!ExistingFile(stored).empty()) return true;
  for (const std::string& folder : folders) {
    if (!FindContainer(folder, song_id).empty()) return true;
    if (!stored.empty() && !ExistingFile(folder + stored).empty()) return true;
  }
  return false;
}

}  // namespace zr::records
