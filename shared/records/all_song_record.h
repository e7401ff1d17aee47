// AllSongRecord: one row of the master song table AllSong as the master table page and its edit
// dialog hand it to each other. Texts are held whole, so a read, an edit and a save never cut a
// stored value; the dialog's limits apply only to what is typed.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/variant.h"

namespace zr::records {

struct AllSongRecord {
  std::u16string SongID;  // six digits: the language code plus 1, then five more
  std::u16string SrcCode;  // the song's number in the library it came from
  std::u16string Name;
  std::int32_t Lang = 0;     // SongLanguage code
  std::int32_t Type = 0;     // SongType code
  std::int32_t HC = 0;       // 1 chorus
  std::int32_t WordNum = 0;  // 1..9, 9 for nine or more, 0 not set
  std::u16string PY;         // pinyin initials of the title
  std::u16string Singer;
  std::int32_t WavCount = 0;
  std::int32_t WavType = 0;
  std::int32_t WavSpeed = 0;
  std::int32_t WavValue = 0;
  std::int32_t DBCount = 0;    // request count from the ranking import
  db::DateTime AddDate;        // written only when valid

  bool operator==(const AllSongRecord& other) const {
    return SongID == other.SongID && SrcCode == other.SrcCode && Name == other.Name && Lang == other.Lang &&
           Type == other.Type && HC == other.HC && WordNum == other.WordNum && PY == other.PY &&
           Singer == other.Singer && WavCount == other.WavCount && WavType == other.WavType &&
           WavSpeed == other.WavSpeed && WavValue == other.WavValue && DBCount == other.DBCount &&
           AddDate.valid == other.AddDate.valid && (!AddDate.valid || AddDate.value == other.AddDate.value);
  }
};

}  // namespace zr::records
