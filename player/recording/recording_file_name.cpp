/*
 * Builds the path of a new recording from the stored folder, the machine id and the time fields,
 * then looks on disk for a name not yet taken.
 */
#include "player/recording/recording_file_name.h"

#include <cstdio>
#include <filesystem>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"

std::u16string RecordingFileName(const std::u16string& folder, const std::string& machineId,
                                 const zr::player::SystemTime& now) {
  // The folder is stored as the venue typed it ("d:\"): mapped to where that drive lives here.
  std::string base = zr::system::MapStoredPath(zr::text::Utf16ToFileName(folder));
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  char stamp[32];
  // Each field is zero-padded, to 4 digits for the year and 2 for the rest.
  std::snprintf(stamp, sizeof stamp, "_%04u%02u%02u %02u%02u%02u", now.Year, now.Month, now.Day, now.Hour,
                now.Minute, now.Second);
  // Trailing slashes were stripped, so the join gives a single separator.
  const std::string stem = base + "/" + machineId + stamp;
  std::string name = stem + ".mp3";
  // Tries stem.mp3, then stem (2).mp3, stem (3).mp3 and so on, until a name does not exist.
  for (int copy = 2; std::filesystem::exists(name); ++copy) name = stem + " (" + std::to_string(copy) + ").mp3";
  return zr::text::FileNameToUtf16(name);
}
