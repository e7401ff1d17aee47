// Where a song's file is: the song folders (the venue's "Song/" folder, then the folders of
// the Setup table's "path" rows) searched for the song's container or its stored file name.
// Stored texts become file names through text::Utf16ToFileName and system::MapStoredPath; names
// match without case (system::LookUpIgnoringCase). Each lookup tells a file that is missing
// from one that cannot be looked for (a folder that cannot be read): only a missing song may be
// treated as gone.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/program_folder.h"

namespace zr::records {

/// The song folders in search order: ProgramFolder() + "Song/", then each stored folder text
/// (Windows paths mapped to local ones), each ending in '/'. Empty texts are passed over.
std::vector<std::string> SongFolders(const std::vector<std::u16string>& path_rows);

/// The file of a song: a self-added song's (SongID beginning with '9') own FileName when it is
/// a full path to an existing file; else, folder by folder, SongID + ".zrv", SongID + ".zrd",
/// then the name part of FileName. Found: the first existing file. Otherwise missing, or
/// unreadable when some place could not be looked into.
system::PathLookup LookUpSongFile(const std::vector<std::string>& folders, std::u16string_view song_id,
                                  std::u16string_view file_name);

/// LookUpSongFile's file when it found one; empty otherwise.
std::filesystem::path FindSongFile(const std::vector<std::string>& folders, std::u16string_view song_id,
                                   std::u16string_view file_name);

/// Whether a song row counts as present on disk (the folder scan's rule): its FileName is a full
/// path to an existing file, or a song folder holds SongID + ".zrv" or ".zrd", or a song folder
/// followed by a relative FileName names an existing file. kMissing only when every one of these
/// places was looked into; kUnreadable when some could not be.
system::PathState IsSongOnDisk(const std::vector<std::string>& folders, std::u16string_view song_id,
                               std::u16string_view file_name);

/// Whether `file`'s extension is one of the kinds the player plays: the song containers (.zrv,
/// .zrd) and the audio and video files a song can be added from. Letter case is ignored.
bool IsPlayableSongFile(const std::filesystem::path& file);

/// Why the song delete must keep `file`, or nothing when it may delete it. A song list comes from
/// another venue, so what its FileName names is only deleted when it is a song file: of a kind the
/// player plays (IsPlayableSongFile), inside one of the song `folders` (below it at any depth),
/// and not the venue database (ProgramFolder() + "Tarvo.dat"), nor anything else of the program
/// folder outside its "Song/" folder (settings, skins, the programs). Paths are compared with
/// links and ".." resolved, so no spelling of a path gets around the check.
std::optional<std::u16string> WhySongFileIsKept(const std::filesystem::path& file,
                                                const std::vector<std::string>& folders);

/// A file a song delete found and kept, and why (WhySongFileIsKept).
struct KeptSongFile {
  std::filesystem::path file;
  std::u16string reason;
  bool operator==(const KeptSongFile&) const = default;
};

/// Whether a song number marks a self-added song (begins with '9').
bool IsSelfAddedSongId(std::u16string_view song_id);

}  // namespace zr::records
