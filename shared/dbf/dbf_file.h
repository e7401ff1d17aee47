// dBase III table files: the format of the song lists, singer lists and song libraries that the
// programs import and export. Text in the fields is 8-bit GBK; callers convert at their edge.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace zr {

/// One field of a table. On disk: name (11 bytes, NUL padded), type letter, width and decimals.
struct DbfFieldDescriptor {
  std::string name;  ///< at most 11 bytes; upper-cased when a table is created
  char type = 'C';   ///< 'C' text, 'N' number; any other letter is handled as text
  std::uint16_t width = 0;   ///< an 'N' field stores only the low byte
  std::uint8_t decimals = 0; ///< 'N' fields only
};

/// The 32-byte head of a table file.
struct DbfHeader {
  std::uint8_t version = 3;
  std::uint8_t year = 0;  ///< year modulo 100
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint32_t recordCount = 0;
  std::uint16_t headerLength = 0;
  std::uint16_t recordLength = 0;
};

inline constexpr std::size_t kDbfHeaderSize = 32;
inline constexpr std::size_t kDbfDescriptorSize = 32;
inline constexpr char kDbfDescriptorEnd = 0x0D;
inline constexpr char kDbfFileEnd = 0x1A;

/// Field-by-field little-endian encoding of the header and of one field descriptor.
std::array<std::uint8_t, kDbfHeaderSize> EncodeDbfHeader(const DbfHeader& header);
DbfHeader DecodeDbfHeader(std::span<const std::uint8_t, kDbfHeaderSize> bytes);
std::array<std::uint8_t, kDbfDescriptorSize> EncodeDbfFieldDescriptor(const DbfFieldDescriptor& field);
DbfFieldDescriptor DecodeDbfFieldDescriptor(std::span<const std::uint8_t, kDbfDescriptorSize> bytes);

struct DbfDate {
  int year;   ///< e.g. 2006
  int month;  ///< 1..12
  int day;    ///< 1..31
};

/// Today in local time.
DbfDate GetToday();
/// Today as year * 10000 + month * 100 + day.
long TodayNumber();
/// Removes leading and trailing ASCII spaces in place.
void TrimNarrowBlanks(std::string& text);

/// One open dBase table: records are read one at a time into a record buffer, fields are read
/// and written by name in that buffer, and appends are serialised between processes by the
/// header lock bytes that dBase-family programs respect.
class CDbfFile {
 public:
  static constexpr int kReadOnly = 1;
  static constexpr int kReadWrite = 2;

  CDbfFile() = default;
  ~CDbfFile();
  CDbfFile(const CDbfFile&) = delete;
  CDbfFile& operator=(const CDbfFile&) = delete;

  /// Writes an empty table with `fields` (up to the first one with an empty name) and opens it
  /// read-write. 1 on success; 0 when the file cannot be written or a field cannot be stored.
  int Create(const std::filesystem::path& path, std::span<const DbfFieldDescriptor> fields);
  /// Opens a table (mode kReadOnly, anything else read-write). 1 opened, 0 not.
  int Open(const std::filesystem::path& path, int mode = kReadWrite);
  /// Closes the table; nothing when none is open.
  void Close();
  bool IsOpen() const { return fd_ >= 0; }

  /// The record count of the header as last read; -1 when not open.
  long GetRecordCount() const;
  /// Reads the record count from the file again; -1 when not open.
  long RefreshRecordCount();
  /// Reads record `n` (1-based) into the record buffer. 1 read; 0 out of range or short read.
  int GoTo(long n);
  int GoTop() { return GoTo(1); }
  /// Moves by `n` records (1 for n = 0; GoTop when no record is current).
  int Skip(long n);
  long CurrentRecord() const { return current_; }
  /// The flag byte of the record in the buffer: ' ' valid, '*' deleted.
  char GetRecordFlag() const;
  /// Sets the flag byte and every field of the record buffer to blanks.
  void BlankRecord();

  /// The field's text, trimmed, with "$Y", "$M", "$D" replaced by today's date in text fields;
  /// nothing when no table is open or there is no such field (names compare without case).
  std::optional<std::string> GetField(std::string_view name) const;
  /// The field's text, trimmed, exactly as stored (no date placeholders replaced).
  std::optional<std::string> GetRawField(std::string_view name) const;
  /// Formats `text` into the field of the record buffer. 1 when the field exists (a value too
  /// wide for it is left out); 0 when not open, the text has 256 or more bytes, or no such field.
  int PutField(std::string_view text, std::string_view name);
  /// PutField of the decimal text of `value`.
  int PutFieldInt(long value, std::string_view name);
  /// Appends the record buffer as a new record under the header lock; with `setRecordNumber`
  /// the field REC_NUM first receives the new record's number. 1 appended, 0 not.
  int AppendRecord(bool setRecordNumber = false);

  /// The system error of the last Create or AppendRecord that failed writing (a full disk);
  /// empty when that was no system error (an unstorable field, a damaged table).
  std::error_code LastError() const { return error_; }

  const std::vector<DbfFieldDescriptor>& Fields() const { return fields_; }
  const DbfHeader& Header() const { return header_; }

 private:
  struct FieldPlace {
    const DbfFieldDescriptor* field;
    std::size_t offset;
  };
  std::optional<FieldPlace> FindField(std::string_view name) const;
  bool ReadHeader();
  bool LockHeader();
  void UnlockHeader();

  int fd_ = -1;
  std::filesystem::path path_;
  DbfHeader header_;
  std::vector<DbfFieldDescriptor> fields_;
  std::vector<std::size_t> offsets_;
  long current_ = 0;
  std::vector<char> record_;
  std::error_code error_;
};

}  // namespace zr
