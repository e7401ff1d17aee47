// A generated song folder tree for the scanner's tests: singers as first-level folders, titles
// with dots, brackets, quotes and mixed scripts, files of every song extension and some others.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace zr::scanner::testing {

class SongTree {
 public:
  explicit SongTree(const std::string& name)
      : root_(std::filesystem::temp_directory_path() / ("zr_songs_" + name + "_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  ~SongTree() { std::filesystem::remove_all(root_); }
  SongTree(const SongTree&) = delete;
  SongTree& operator=(const SongTree&) = delete;

  /// Creates an (empty) file below the root, with its folders.
  void File(const std::string& relative) {
    const std::filesystem::path path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << "video";
  }
  void Folder(const std::string& relative) { std::filesystem::create_directories(root_ / relative); }
  /// A venue's folder: `count` empty files "Singer <i % singers>/Song <i>.mpg", each singer's
  /// folder made once.
  void ManySongs(int count, int singers) {
    for (int s = 0; s < singers && s < count; ++s) Folder("Singer " + std::to_string(s));
    for (int i = 0; i < count; ++i) {
      const std::string file = Root() + "Singer " + std::to_string(i % singers) + "/Song " + std::to_string(i) + ".mpg";
      if (std::FILE* made = std::fopen(file.c_str(), "wb")) std::fclose(made);
    }
  }

  /// The venue tree most tests use.
  void MakeVenue() {
    for (const char* file : {"Singer A/Song.MPG", "Singer A/Song.rm", "Singer A/Duet.RMVB", "Singer A/a.dat",
                             "Singer A/b.vob", "Singer A/c.mpeg", "Singer A/d.avi", "Singer A/e.mkv",
                             "Singer A/f.wmv", "Singer A/g.asf", "Singer A/h.mov", "Singer A/Song.rmv",
                             "Singer A/Song.mpg.bak", "Singer A/Song.live.mpg", "Singer A/.mpg",
                             "Singer A/NoDot", "Singer A/cover.jpg", "Singer A/Live/Song.mpg",
                             "邓丽君/月亮代表我的心.mpg", "邓丽君/甜蜜蜜(Live版).avi",
                             "邓丽君/十二个字的歌名一二三四五六七.vob", "邓丽君/Love歌 Mix.mkv",
                             "O'Brien/It's Me.mpg", "Top.mpg"}) {
      File(file);
    }
    Folder("Empty Singer");
    std::filesystem::create_directory_symlink(root_ / "邓丽君", root_ / "Linked Singer");
    std::filesystem::create_symlink(root_ / "Top.mpg", root_ / "Singer A/Linked.mpg");
  }

  std::string Root() const { return root_.string() + "/"; }
  const std::filesystem::path& Path() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace zr::scanner::testing
