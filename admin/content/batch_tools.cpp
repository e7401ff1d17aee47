/*
 * Batch operations over a folder of song files and the tables AllSong and YYSong. They rename by
 * prefix or by code, record and export old library codes, check containers, date new songs, write
 * picture sizes to a CSV, list songs whose singer is missing, and apply volumes from a
 * spreadsheet. Each folder operation starts from ListBatchFiles, which gives a name-sorted list,
 * and renames only through MoveWithinFolder. Folder operations return nothing when the listing is
 * empty, otherwise counts of what succeeded. Each operation opens its own recordsets on the
 * borrowed connection, so calls need no order.
 */
#include "admin/content/batch_tools.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/system/rename_no_replace.h"
#include "platform/system/text_codec.h"
#include "shared/container/container_cipher.h"
#include "shared/container/container_file.h"
#include "shared/container/container_formats.h"
#include "shared/container/zrv_directory.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/dbf/dbf_file.h"

namespace zr::admin {
namespace {

namespace fs = std::filesystem;

// A container smaller than 10,000,000 bytes counts as bad without being opened.
constexpr std::uint64_t kMinContainerSize = 10'000'000;
constexpr std::size_t kScanBlock = 2048;
// The scan reads at most 2,048 × 1,000 = 2,048,000 bytes into one buffer.
constexpr std::size_t kScanBlocks = 1000;
// The date ResetDates writes into every AllSong row.
constexpr std::u16string_view kResetDate = u"2004-01-01 10:00:00";

// Only A–Z change, so bytes of multibyte names compare exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Used on extensions including the dot, so ".MP2" equals ".mp2".
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::u16string Text(const std::string& file_name) { return text::FileNameToUtf16(file_name); }

/// The AllSong row a title names: its song number when it has 6 characters, else its source code.
std::u16string SongByTitle(std::u16string_view title) {
  // Six characters mean a song number: "100001" looks up SongID, while "A1234" or "A1234567" looks
  // up SrcCode.
  return title.size() == 6 ? u"select * from AllSong where SongID=" + SqlQuote(title)
                           : u"select * from AllSong where SrcCode=" + SqlQuote(title);
}

/// Whether the container's directory reads and it holds a video stream and an audio track.
bool IsGoodContainer(const fs::path& file) {
  std::error_code error;
  const auto size = fs::file_size(file, error);
  // A size that cannot be read, or one under 10 MB, fails before the directory is read.
  if (error || size < kMinContainerSize) return false;
  container::CContainerFile in;
  if (!in.OpenRead(file)) return false;
  container::ZrvDirectory directory;
  if (container::ReadZrvDirectory(in, container::DefaultContainerKey(), directory, false) !=
      container::ZrvError::kNone) {
    return false;
  }
  return directory.video.present && (directory.tracks[0].present || directory.tracks[1].present);
}

/// The picture size of an MPEG program stream: the first plausible sequence header in its first
/// 1,000 full blocks of 2,048 bytes; nothing when the file does not begin with a pack start code
/// (`opened` false when it did not open or lacks that code).
std::optional<container::SequenceHeaderSize> ScanPictureSize(const fs::path& file, bool& opened) {
  opened = false;
  container::CContainerFile in;
  if (!in.OpenRead(file)) return std::nullopt;
  std::array<std::uint8_t, 4> start{};
  if (in.ReadAt(0, start.data(), start.size()) != 4 || start != std::array<std::uint8_t, 4>{0x00, 0x00, 0x01, 0xBA}) {
    return std::nullopt;
  }
  opened = true;
  std::vector<std::uint8_t> data(kScanBlock * kScanBlocks);
  std::size_t filled = 0;
  for (std::size_t block = 0; block < kScanBlocks; ++block) {
    // Blocks are read at the offset reached so far. For a 5,000-byte file, two blocks fill 4,096
    // bytes, the third returns 904 and ends the loop, and only 4,096 bytes are scanned.
    const auto got = in.ReadAt(filled, data.data() + filled, kScanBlock);
    if (got != static_cast<std::int64_t>(kScanBlock)) break;  // a short block ends the scan
    filled += kScanBlock;
  }
  // Start codes are byte-aligned, so every offset is tried, across block borders too.
  return container::FirstSequenceHeaderSize(std::span(data.data(), filled));
}

/// GBK text cut to at most `width` bytes without splitting a two-byte character.
std::string CutGbk(std::string gbk, std::size_t width) {
  std::size_t end = 0;
  while (end < gbk.size()) {
    // A lead byte of 0x81 or above takes two bytes. With width 10, "A" plus five two-byte
    // characters keeps 1 + 4 × 2 = 9 bytes, because the fifth would reach 11.
    const std::size_t step = static_cast<std::uint8_t>(gbk[end]) >= 0x81 ? 2 : 1;
    if (end + step > width) break;
    end += step;
  }
  // A final lead byte without its partner can push end past the size; the min keeps the resize
  // within the text.
  gbk.resize(std::min(end, gbk.size()));
  return gbk;
}

/// The measured value of a spreadsheet cell: numbers as they are, text read as a number.
double CellNumber(const db::Variant& value) {
  if (db::IsIntegerType(value.Type())) return static_cast<double>(value.Integer());
  // Text that does not read as a number gives 0.
  if (value.IsText()) return std::strtod(text::Utf16ToUtf8(value.Text()).c_str(), nullptr);
  return value.Real();
}

}  // namespace

std::vector<BatchFile> ListBatchFiles(const fs::path& folder, std::string_view extension) {
  std::vector<BatchFile> files;
  std::error_code error;
  // An iteration error ends the listing and keeps the files gathered so far.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    // An error while reading the type counts as not a directory, so the entry is listed.
    if (it->is_directory(type_error)) continue;
    std::string name = it->path().filename().string();
    const auto dot = name.rfind('.');
    std::string title = dot == std::string::npos ? name : name.substr(0, dot);
    // A name such as ".hidden" has an empty title and is skipped.
    if (title.empty()) continue;
    // With an extension given, a name without a dot is skipped, and the part compared includes the
    // dot: "a.MP2" is compared as ".MP2".
    if (!extension.empty() && (dot == std::string::npos || !EqualsNoCase(std::string_view(name).substr(dot), extension))) {
      continue;
    }
    files.push_back({std::move(name), std::move(title)});
  }
  // Sorted by byte name, so files are handled in the same order on every run.
  std::sort(files.begin(), files.end(), [](const BatchFile& a, const BatchFile& b) { return a.name < b.name; });
  return files;
}

bool IsPlainFileName(std::u16string_view name) {
  // Empty, ".", ".." and any name with a slash or backslash are refused.
  return !name.empty() && name != u"." && name != u".." && name.find(u'/') == std::u16string_view::npos &&
         name.find(u'\\') == std::u16string_view::npos;
}

bool MoveWithinFolder(const fs::path& folder, const std::string& from, const std::string& to) {
  // Only the new name is checked, because every `from` name comes from the folder's own listing; a
  // name with '/' would point outside `folder`.
  if (to.empty() || to.find('/') != std::string::npos || to == "." || to == "..") return false;
  std::error_code error;
  return system::RenameNoReplace(folder / from, folder / to, error);
}

namespace {

bool WriteUtf16(const fs::path& file, std::u16string_view text, int mode) {
  // `mode` chooses appending or truncating; the file is created with 0644 when it is absent.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | mode, 0644);
  if (fd < 0) return false;
  const std::string bytes = text::Utf16ToLeBytes(text);
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    // A failed or zero-length write stops the loop, and the final size check then returns false.
    if (n <= 0) break;
    written += static_cast<std::size_t>(n);
  }
  // The descriptor is closed on every path after opening; a close error also gives false.
  return ::close(fd) == 0 && written == bytes.size();
}

}  // namespace

bool AppendUtf16Text(const fs::path& file, std::u16string_view text) { return WriteUtf16(file, text, O_APPEND); }

std::u16string ReplaceCommas(std::u16string_view text) {
  std::u16string out(text);
  // ASCII commas become full-width commas so a value cannot split a CSV field.
  std::replace(out.begin(), out.end(), u',', u'，');
  return out;
}

int SongVolume(double value, double scan, double base) {
  // Value 50, scan 5 and base 40 give (50 − 35) / 40 × 100 = 37.5, which truncates toward zero to
  // 37; value 80, scan 10 and base 100 give −10.
  return static_cast<int>(std::trunc((value - (base - scan)) / base * 100.0));
}

std::u16string VolumeKey(std::u16string_view cell) {
  const auto separator = cell.find_last_of(u"\\/");
  std::u16string key(separator == std::u16string_view::npos ? cell : cell.substr(separator + 1));
  for (auto& c : key) {
    if (c >= u'A' && c <= u'Z') c = char16_t(c - u'A' + u'a');
  }
  // Every ".wav" is removed, so "D:\Songs\ABC_1.WAV" becomes "abc_1".
  for (auto at = key.find(u".wav"); at != std::u16string::npos; at = key.find(u".wav", at)) key.erase(at, 4);
  return key;
}

std::optional<int> CBatchTools::StripPrefix(const fs::path& folder, std::u16string_view prefix) {
  const auto files = ListBatchFiles(folder);
  if (files.empty()) return std::nullopt;
  const std::string bytes = text::Utf16ToFileName(prefix);
  int moved = 0;
  for (const auto& file : files) {
    // An empty prefix moves nothing, so the result is 0.
    if (bytes.empty() || !file.name.starts_with(bytes)) continue;
    // Only renames that succeed are counted.
    if (MoveWithinFolder(folder, file.name, file.name.substr(bytes.size()))) ++moved;
  }
  return moved;
}

std::optional<int> CBatchTools::AddPrefix(const fs::path& folder, std::u16string_view prefix) {
  const auto files = ListBatchFiles(folder);
  if (files.empty()) return std::nullopt;
  const std::string bytes = text::Utf16ToFileName(prefix);
  int moved = 0;
  for (const auto& file : files) {
    // Names that already carry the prefix are left alone; an empty prefix matches every name and
    // moves nothing.
    if (file.name.starts_with(bytes)) continue;
    if (MoveWithinFolder(folder, file.name, bytes + file.name)) ++moved;
  }
  return moved;
}

std::optional<OldCodeImport> CBatchTools::ImportOldCodes(const fs::path& folder, bool prefix_known) {
  const auto files = ListBatchFiles(folder, ".mp2");
  if (files.empty()) return std::nullopt;
  CAdoRecordset query;
  query.SetConnection(&connection_);
  CAdoRecordset table;
  table.SetConnection(&connection_);
  // The whole table is opened once for adding; when it does not open, files are still counted as
  // processed but none is imported.
  const bool table_open = table.Open(u"YYSong", db::kCmdTable) == 1;
  OldCodeImport result;
  for (const auto& file : files) {
    ++result.processed;
    const std::u16string title = Text(file.title);
    // A failed lookup skips the file, which still counts as processed.
    if (query.Open(u"select * from YYSong where SrcCode=" + SqlQuote(title)) != 1) continue;
    if (query.IsEOF()) {
      if (table_open && table.AddNew() == 1 && table.PutString(u"SrcCode", title) == 1 && table.Update() == 1) {
        ++result.imported;
      }
    } else if (prefix_known) {
      // A code already recorded is marked by renaming its file with "YY_" only when `prefix_known`
      // is set.
      MoveWithinFolder(folder, file.name, "YY_" + file.name);
    }
    query.Close();
  }
  return result;
}

int CBatchTools::OldCodeCount() {
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  std::int32_t count = 0;
  // A failed count query and an empty result both give 0.
  if (rs.Open(u"select count(*) as abc from YYSong") != 1 || rs.IsEOF()) return 0;
  rs.GetLong(u"abc", count);
  return count;
}

bool CBatchTools::ClearOldCodes() {
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  return rs.Open(u"delete from YYSong") == 1;
}

std::optional<int> CBatchTools::ExportOldCodesDbf(const fs::path& file) {
  CDbfFile dbf;
  constexpr std::uint16_t kWidth = 10;
  const DbfFieldDescriptor fields[] = {{"SRCCODE", 'C', kWidth, 0}};
  // Only a failed create gives nothing; when the select then fails, the empty file stays and 0 is
  // returned.
  if (dbf.Create(file, fields) != 1) return std::nullopt;
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  int written = 0;
  if (rs.Open(u"select * from YYSong") != 1) return written;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    std::u16string code;
    rs.GetText(u"SrcCode", code);
    dbf.BlankRecord();
    // The table leaves out a value too wide for its field; a longer code keeps its first part.
    dbf.PutField(CutGbk(text::Utf16ToGbk(code), kWidth), "SRCCODE");
    // Only records that append are counted.
    if (dbf.AppendRecord() == 1) ++written;
  }
  return written;
}

std::optional<int> CBatchTools::ExportOldCodesText(const fs::path& file) {
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  std::u16string lines;
  int written = 0;
  if (rs.Open(u"select * from YYSong") == 1) {
    for (; !rs.IsEOF(); rs.MoveNext()) {
      std::u16string code;
      rs.GetText(u"SrcCode", code);
      lines += code + u"\r\n";
      ++written;
    }
  }
  // The save dialog asked before an existing file was chosen.
  if (!WriteUtf16(file, lines, O_TRUNC)) return std::nullopt;
  return written;
}

std::optional<ContainerCheck> CBatchTools::CheckContainers(const fs::path& folder) {
  const auto files = ListBatchFiles(folder, ".zrv");
  if (files.empty()) return std::nullopt;
  ContainerCheck result;
  for (const auto& file : files) {
    ++result.examined;
    if (IsGoodContainer(folder / file.name)) continue;
    // A bad file counts even when its "YE_" rename fails.
    ++result.bad;
    MoveWithinFolder(folder, file.name, "YE_" + file.name);
  }
  return result;
}

std::optional<int> CBatchTools::Recode(const fs::path& folder, CodeDirection direction) {
  const auto files = ListBatchFiles(folder);
  if (files.empty()) return std::nullopt;
  const bool to_song_id = direction == CodeDirection::kSrcCodeToSongId;
  // kSrcCodeToSongId looks files up by SrcCode and renames them to the SongID; the other direction
  // swaps the two columns.
  const std::u16string select = to_song_id ? u"select * from AllSong where SrcCode="
                                           : u"select * from AllSong where SongID=";
  const std::u16string_view column = to_song_id ? u"SongID" : u"SrcCode";
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  int moved = 0;
  for (const auto& file : files) {
    if (rs.Open(select + SqlQuote(Text(file.title))) != 1) continue;
    std::u16string code;
    // A title with no row leaves `code` empty, and the check below skips that file.
    if (!rs.IsEOF()) rs.GetText(column, code);
    rs.Close();
    // A code from the table becomes a file name only when it names a file in this folder.
    if (!IsPlainFileName(code)) continue;
    // The part after the title is kept, so "A1234.mp2" becomes "100001.mp2" when the row's SongID
    // is "100001".
    if (MoveWithinFolder(folder, file.name, text::Utf16ToFileName(code) + file.name.substr(file.title.size()))) {
      ++moved;
    }
  }
  return moved;
}

std::optional<NewSongDates> CBatchTools::DateNewSongs(const fs::path& folder, const db::DateTime& now) {
  const auto files = ListBatchFiles(folder);
  if (files.empty()) return std::nullopt;
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  NewSongDates result;
  for (const auto& file : files) {
    ++result.tried;
    const std::u16string title = Text(file.title);
    // Eight characters mean a SrcCode here, anything else a SongID; only the first matching row is
    // dated.
    const std::u16string sql = title.size() == 8 ? u"select * from AllSong where SrcCode=" + SqlQuote(title)
                                                 : u"select * from AllSong where SongID=" + SqlQuote(title);
    if (rs.Open(sql) != 1) continue;
    if (!rs.IsEOF()) {
      if (rs.PutDate(u"AddDate", now) == 1 && rs.Update() == 1) {
        ++result.updated;
      } else {
        // A failed write is cancelled so the next Open starts without a pending change.
        rs.CancelUpdate();
      }
    }
    rs.Close();
  }
  return result;
}

bool CBatchTools::ResetDates() {
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  // One statement dates every row, not only those of listed files.
  return rs.Open(u"update AllSong set AddDate=" + SqlQuote(kResetDate)) == 1;
}

std::optional<int> CBatchTools::ScanPictureSizes(const fs::path& folder, const ScanProgress& progress) {
  const auto files = ListBatchFiles(folder);
  if (files.empty()) return std::nullopt;
  // Lines are appended, so the output keeps the lines of earlier runs.
  const fs::path output = folder / "DVD_Size.csv";
  CAdoRecordset rs;
  rs.SetConnection(&connection_);
  int counted = 0;
  int gone_through = 0;
  for (const auto& file : files) {
    const std::u16string title = Text(file.title);
    // Titles of two characters or fewer are skipped and not counted as gone through.
    if (title.size() <= 2) continue;
    ++gone_through;
    bool opened = false;
    const auto size = ScanPictureSize(folder / file.name, opened);
    // A file that does not open or lacks the start code gets no line and no progress call.
    if (!opened) continue;
    if (size) {
      std::u16string name;
      std::u16string singer;
      if (rs.Open(SongByTitle(title)) == 1) {
        if (!rs.IsEOF()) {
          rs.GetText(u"Name", name);
          rs.GetText(u"Singer", singer);
        }
        rs.Close();
      }
      // A 720 × 576 picture writes ",414720,720*576," between the title and the name.
      const std::string numbers = "," + std::to_string(size->width * size->height) + "," +
                                  std::to_string(size->width) + "*" + std::to_string(size->height) + ",";
      AppendUtf16Text(output, ReplaceCommas(title) + text::Utf8ToUtf16(numbers) + ReplaceCommas(name) + u"," +
                                  ReplaceCommas(singer) + u"\r\n");
      ++counted;
    }
    // Called after each opened file with the sizes found and the files gone through.
    if (progress) progress(counted, gone_through);
  }
  return counted;
}

int CBatchTools::ListMissingSingers(const fs::path& output) {
  CAdoRecordset rows;
  rows.SetConnection(&connection_);
  // A failed query returns 0 and writes nothing.
  if (rows.Open(u"select * from AllSong where Singer not in ( select Name from Singer ) order by SongID") != 1) return 0;
  std::u16string lines;
  int found = 0;
  for (; !rows.IsEOF(); rows.MoveNext()) {
    std::u16string id;
    std::u16string name;
    std::u16string singer;
    rows.GetText(u"SongID", id);
    rows.GetText(u"Name", name);
    rows.GetText(u"Singer", singer);
    // Each line is SongID, singer and name, separated by commas.
    lines += id + u"," + ReplaceCommas(singer) + u"," + ReplaceCommas(name) + u"\r\n";
    ++found;
  }
  AppendUtf16Text(output, lines);  // an output that cannot be opened is passed over
  return found;
}

VolumeRun CBatchTools::ApplyVolumes(const fs::path& workbook, double scan, double base,
                                    const std::function<void(const VolumeApplied&)>& applied) {
  VolumeRun run;
  // The test also refuses NaN, and it keeps the divisor in SongVolume above zero.
  if (!(base > 0)) {
    run.status = VolumeStatus::kBadBase;
    return run;
  }
  CAdoConnection excel;
  // A workbook or schema that fails returns `run` with its initial status.
  if (excel.OpenExcel(text::FileNameToUtf16(workbook.string())) != 1) return run;
  const auto schema = excel.OpenSchema(20);
  CAdoRecordset tables;
  if (!schema || !tables.Attach(schema) || tables.IsEOF()) return run;
  std::u16string sheet;
  // The sheet read is the name in column 2 of the schema's first row.
  tables.GetTextAt(2, sheet);
  // From here on, any failure before the first row is read reports kQueryFailed.
  run.status = VolumeStatus::kQueryFailed;
  // The sheet name goes between brackets; one holding "]" could end them early.
  if (sheet.find(u']') != std::u16string::npos) return run;
  CAdoRecordset rows;
  rows.SetConnection(&excel);
  if (rows.Open(u"SELECT * FROM [" + sheet + u"]") != 1) return run;
  if (rows.IsEOF()) {
    run.status = VolumeStatus::kNoRecords;
    return run;
  }
  run.status = VolumeStatus::kDone;

  CAdoRecordset song;
  song.SetConnection(&connection_);
  const auto apply = [&](std::u16string key, double value) {
    const int volume = SongVolume(value, scan, base);
    // The key is cut at its first '_' before the lookup, so "100001_b" looks up SongID 100001.
    if (const auto cut = key.find(u'_'); cut != std::u16string::npos) key.resize(cut);
    if (song.Open(SongByTitle(key)) != 1) return;
    if (!song.IsEOF()) {
      VolumeApplied done{volume, {}, {}};
      song.GetText(u"SongID", done.songId);
      song.GetText(u"Name", done.name);
      if (song.PutLong(u"WavValue", volume) == 1 && song.Update() == 1) {
        // The callback runs only after the new volume is stored.
        if (applied) applied(done);
      } else {
        song.CancelUpdate();
      }
    }
    song.Close();
  };

  std::optional<std::pair<std::u16string, double>> waiting;
  for (; !rows.IsEOF(); rows.MoveNext()) {
    ++run.rows;
    std::u16string cell;
    rows.GetTextAt(0, cell);
    double value = 0;
    if (const auto fields = rows.GetFields()) {
      if (const auto field = fields->Item(1)) {
        // A missing field or value leaves 0.
        if (const auto v = field->Value()) value = CellNumber(*v);
      }
    }
    std::u16string key = VolumeKey(cell);
    if (!waiting) {
      waiting.emplace(std::move(key), value);
      continue;
    }
    // Consecutive rows pair when one key begins with the other. "100001" and "100001_b" share
    // their first 6 characters, so with values 40 and 60 the song gets SongVolume of 50 under the
    // shorter key. An empty key pairs with any key.
    const std::size_t shorter = std::min(waiting->first.size(), key.size());
    if (waiting->first.compare(0, shorter, key, 0, shorter) == 0) {
      const std::u16string& pair_key = waiting->first.size() <= key.size() ? waiting->first : key;
      apply(pair_key, (waiting->second + value) / 2);
      waiting.reset();
    } else {
      // Without a match, the waiting row is applied alone and the new row waits instead.
      apply(waiting->first, waiting->second);
      waiting.emplace(std::move(key), value);
    }
  }
  // A row still waiting when the sheet ends has no partner and stays unapplied.
  return run;
}

}  // namespace zr::admin
