#include "platform/system/program_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <system_error>
#include <unordered_map>

#include "platform/system/text_codec.h"

namespace zr::system {
namespace {

namespace fs = std::filesystem;

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}

// The key under which names that differ only in letter case meet: ASCII letters folded in the
// UTF-8 text of the name, GBK names read as their text first.
std::string FoldedName(std::string_view name) {
  std::string folded = text::IsValidUtf8(name) ? std::string(name)
                                               : text::Utf16ToUtf8(text::FileNameToDisplayText(name));
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

PathKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return PathKind::kFile;
  if (S_ISDIR(mode)) return PathKind::kFolder;
  return PathKind::kOther;
}

// What a failed stat or listing says about the path: only a name that is not there is missing.
PathState StateOfError(int error) {
  return error == ENOENT || error == ENOTDIR || error == ENAMETOOLONG ? PathState::kMissing
                                                                        : PathState::kUnreadable;
}

PathLookup Found(fs::path path, const struct stat& status) {
  return {PathState::kFound, std::move(path), KindOfMode(status.st_mode)};
}

PathLookup Stat(fs::path path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return {StateOfError(errno), {}, PathKind::kNone};
  return Found(std::move(path), status);
}

// Identifies one state of a folder: any name added, removed or renamed in it changes its
// modification time, and a folder put in its place has another inode.
struct FolderStamp {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t modifiedNs = 0;
  bool operator==(const FolderStamp&) const = default;
};

FolderStamp StampOf(const struct stat& status) {
  return {status.st_dev, status.st_ino,
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec};
}

// A change made within the file system's timestamp step after the listing was read would not
// show in the modification time (FAT steps by 2 s), so such a listing is not trusted again.
constexpr std::int64_t kRacyWindowNs = 2'000'000'000;

std::int64_t NowNs() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct FolderListing {
  FolderStamp stamp;
  bool racy = false;
  std::unordered_map<std::string, unsigned char> types;   // every name -> its d_type
  std::unordered_map<std::string, std::string> byFolded;  // folded name -> first name in byte order
};

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// Reads a folder's listing; null with `error` set when it cannot be listed.
std::shared_ptr<const FolderListing> ReadListing(const std::string& folder, const struct stat& status, int& error) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) {
    error = errno;
    return nullptr;
  }
  auto listing = std::make_shared<FolderListing>();
  listing->stamp = StampOf(status);
  listing->racy = NowNs() - listing->stamp.modifiedNs < kRacyWindowNs;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        error = errno;  // a listing cut short cannot tell that a name is missing
        return nullptr;
      }
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    std::string folded = FoldedName(name);
    auto [slot, added] = listing->byFolded.try_emplace(std::move(folded), name);
    if (!added && name < slot->second) slot->second = name;
    listing->types.emplace(std::move(name), entry->d_type);
  }
  return listing;
}

// The case-folded listings of the folders looked into, kept while their stamp holds. Bounded:
// the least recently used one goes when a new folder comes.
class FolderListings {
 public:
  /// The kept listing of `folder` (as spelt), when there is one.
  std::shared_ptr<const FolderListing> Kept(const std::string& folder) {
    std::lock_guard lock(mutex_);
    auto slot = slots_.find(folder);
    if (slot == slots_.end()) return nullptr;
    slot->second.lastUse = ++uses_;
    return slot->second.listing;
  }

  /// The current listing of the existing folder `folder`, read again unless the kept one is
  /// current; null with `error` set when it cannot be listed.
  std::shared_ptr<const FolderListing> Current(const std::string& folder, int& error) {
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
      error = errno;
      return nullptr;
    }
    if (!S_ISDIR(status.st_mode)) {
      error = ENOTDIR;
      return nullptr;
    }
    if (auto kept = Kept(folder); kept && !kept->racy && kept->stamp == StampOf(status)) return kept;
    auto listing = ReadListing(folder, status, error);
    if (!listing) return nullptr;
    std::lock_guard lock(mutex_);
    if (slots_.size() >= kMaxFolders && !slots_.contains(folder)) {
      auto oldest = std::min_element(slots_.begin(), slots_.end(),
                                     [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
      slots_.erase(oldest);
    }
    slots_[folder] = {listing, ++uses_};
    return listing;
  }

 private:
  static constexpr std::size_t kMaxFolders = 64;
  struct Slot {
    std::shared_ptr<const FolderListing> listing;
    std::uint64_t lastUse = 0;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Slot> slots_;
  std::uint64_t uses_ = 0;
};

FolderListings& Listings() {
  static FolderListings listings;
  return listings;
}

// `name` in the listing of the folder found at `folder` (empty: the current folder).
PathLookup InListing(const FolderListing& listing, const fs::path& folder, const std::string& name) {
  auto type = listing.types.find(name);
  if (type == listing.types.end()) {
    const auto variant = listing.byFolded.find(FoldedName(name));
    if (variant == listing.byFolded.end()) return {PathState::kMissing, {}, PathKind::kNone};
    type = listing.types.find(variant->second);
  }
  fs::path path = folder.empty() ? fs::path(type->first) : folder / type->first;
  switch (type->second) {
    case DT_REG:
      return {PathState::kFound, std::move(path), PathKind::kFile};
    case DT_DIR:
      return {PathState::kFound, std::move(path), PathKind::kFolder};
    case DT_LNK:
    case DT_UNKNOWN:
      return Stat(std::move(path));  // a link is what it points to; a dangling one is missing
    default:
      return {PathState::kFound, std::move(path), PathKind::kOther};
  }
}

PathLookup Resolve(fs::path path) {
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();  // "a/b/" is "a/b"
  const std::string name = path.filename().string();
  const fs::path parent = path.parent_path();
  const bool plainName = !name.empty() && name != "." && name != ".." && parent != path;
  const std::string folder = parent.empty() ? std::string(".") : parent.string();

  // The parent's kept listing, when it is current, answers with one stat.
  if (plainName) {
    if (auto kept = Listings().Kept(folder); kept && !kept->racy) {
      struct stat status {};
      if (::stat(folder.c_str(), &status) == 0 && kept->stamp == StampOf(status)) {
        return InListing(*kept, parent, name);
      }
    }
  }
  PathLookup exact = Stat(path);
  if (exact.state != PathState::kMissing || parent == path) return exact;

  // Some name on the way is not there as spelt: find the folder, then the name in its listing.
  PathLookup container{PathState::kFound, {}, PathKind::kFolder};
  if (!parent.empty()) container = Resolve(parent);
  if (!container.Found()) return {container.state, {}, PathKind::kNone};
  if (container.kind != PathKind::kFolder) return {PathState::kMissing, {}, PathKind::kNone};
  if (!plainName) return Stat(container.path / name);
  int error = 0;
  const auto listing = Listings().Current(container.path.empty() ? "." : container.path.string(), error);
  if (!listing) return {StateOfError(error), {}, PathKind::kNone};
  return InListing(*listing, container.path, name);
}

}  // namespace

std::string ProgramFolder() {
  if (const char* env = std::getenv("ZR_PROGRAM_FOLDER"); env != nullptr && *env != '\0') {
    return WithTrailingSlash(env);
  }
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return WithTrailingSlash(std::filesystem::current_path().string());
  return WithTrailingSlash(exe.parent_path().string());
}

bool IsWindowsStoredPath(std::string_view stored) {
  return (stored.size() >= 2 && stored[1] == ':' && std::isalpha(static_cast<unsigned char>(stored[0]))) ||
         stored.starts_with("\\\\");
}

std::string MapStoredPath(std::string_view stored) {
  std::string path(stored);
  if (path.starts_with('/')) return path;  // already local
  std::replace(path.begin(), path.end(), '\\', '/');
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    std::string variable = std::string("ZR_DRIVE_") + drive;
    std::string root;
    if (const char* env = std::getenv(variable.c_str()); env != nullptr && *env != '\0') {
      root = env;
    } else {
      root = std::string("/mnt/") + static_cast<char>(std::tolower(drive));
    }
    std::string rest = path.substr(2);
    if (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    path = WithTrailingSlash(root) + rest;
  }
  return path;
}

PathLookup LookUpIgnoringCase(const std::filesystem::path& path) {
  if (path.empty()) return {PathState::kMissing, {}, PathKind::kNone};
  return Resolve(path);
}

std::filesystem::path FindIgnoringCase(const std::filesystem::path& path) {
  PathLookup found = LookUpIgnoringCase(path);
  return found.Found() ? std::move(found.path) : std::filesystem::path();
}

}  // namespace zr::system
