// The song-list export of the Song and master-table pages: table Song in a chosen order, as a
// send list (a dBase table of song numbers, ".zrl") or as comma-separated text in GBK or UTF-16LE.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/records/song_table.h"

namespace zr {
class CAdoConnection;
}

namespace zr::admin {

/// The sort keys of the dialog's three rows, in the rows' order: 编号 名称 歌星 语种 歌类 字数 拼音 点播.
inline constexpr int kExportSortKeyCount = 8;

/// "select * from Song " with the keys' ORDER BY text; a negative key is not set. Without a
/// first key the list is ordered by SongID.
std::u16string ExportListQuery(int first_key, int second_key, int third_key);

/// Whether a (trimmed) target name ends in ".zrl" in any case: a send list.
bool IsSendListName(std::u16string_view name);

/// The field list's codes: 0 SongID, 1 Name, 2 Singer, 3 language text, 4 type text,
/// 5 WordNum, 6 PY, 7 DBCount. The exported text of one field of a song.
std::u16string ExportFieldText(const records::SongRow& song, int code);

struct ExportTextOptions {
  std::vector<int> fields;   ///< codes in the field list's order
  bool two_columns = false;  ///< two songs on one line
  bool unicode = false;      ///< UTF-16LE without byte-order mark, else GBK
};

/// The text of song `n` (0-based) of a text export: the fields without their commas, joined by
/// ","; in two-column layout an even-numbered song that is not the last ends with "," and no line end.
std::u16string ExportTextLine(const records::SongRow& song, const ExportTextOptions& options, long n, bool last_row);

enum class ExportListStatus {
  kDone,
  kCannotCreate,  ///< the target cannot be created
  kQueryFailed,   ///< the song table cannot be read
  kCannotWrite,   ///< writing failed part way
};

struct ExportListResult {
  ExportListStatus status = ExportListStatus::kDone;
  long rows = 0;
  long long bytes = 0;  ///< text exports: bytes written
};

/// Called after each song with the number of songs written.
using ExportProgress = std::function<void(long written)>;

/// Writes the rows of `query` as a send list (SONGID C10, STATUS N6 = 1). The file appears only
/// when the whole export succeeded; an existing one is replaced then.
ExportListResult ExportSendList(CAdoConnection& connection, const std::filesystem::path& file,
                                std::u16string_view query, const ExportProgress& progress = {});

/// Writes the rows of `query` as text lines; as ExportSendList, the file appears only on success.
ExportListResult ExportTextFile(CAdoConnection& connection, const std::filesystem::path& file,
                                std::u16string_view query, const ExportTextOptions& options,
                                const ExportProgress& progress = {});

}  // namespace zr::admin
