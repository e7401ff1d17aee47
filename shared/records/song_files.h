// Where a song's file is: the song folders (the venue's "Song/" folder, then the folders of
// the Setup table's "path" rows) searched for the song's container or its stored file name.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zr::records {

/// The song folders in search order: ProgramFolder() + "Song/", then each stored folder text
/// (Windows paths mapped to local ones), each ending in '/'. Empty texts are passed over.
std::vector<std::string> SongFolders(const std::vector<std::u16string>& path_rows);

/// The file of a song: a self-added song's (SongID beginning with '9') own FileName when that
/// file exists; else, folder by folder, SongID + ".zrv", SongID + ".zrd", then the name part of
/// FileName. Names match without case. Empty when there is none.
std::filesystem::path FindSongFile(const std::vector<std::string>& folders,
                                   std::u16string_view song_id, std::u16string_view file_name);

/// Whether a song row counts as present on disk (the folder scan's rule): its FileName names
/// an existing file, or a song folder holds SongID + ".zrv" or ".zrd", or a song folder
/// followed by FileName names an existing file.
bool IsSongOnDisk(const std::vector<std::string>& folders, std::u16string_view song_id,
                  std::u16string_view file_name);

/// Whether a song number marks a self-added song (begins with '9').
bool IsSelfAddedSongId(std::u16string_view song_id);

}  // namespace zr::records
