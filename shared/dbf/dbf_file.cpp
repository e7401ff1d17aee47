/*
 * Keeps one dBase table open on a descriptor: Open decodes the header and the field descriptors up
 * to their end mark, giving each field an offset in the record that starts at 1, after the flag
 * byte that GetRecordFlag reads. The current record lives in record_; GoTo fills it from the file
 * and PutField edits it in memory. Only AppendRecord writes it back, as a new record at the end,
 * while holding byte locks shared with other processes, and it rewrites the record count and date
 * in the header. Create writes an empty table and then opens it read-write.
 */
#include "shared/dbf/dbf_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/system/byte_order.h"

namespace zr {
namespace {

// The lock bytes of the dBase family, in the order they are taken.
constexpr off_t kLockOffsets[] = {0x40000000, 1000000000, 0x7FFFFFFE};
// PutField refuses text of this length or more; the same value pads its format buffer.
constexpr std::size_t kMaxPutText = 256;

// Uppercases byte by byte, so field names match without regard to case.
std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Loops over short reads; a zero return (end of file) counts as failure, so a record cut off by
// the end of the file is never half read. pread leaves the file offset alone.
bool ReadAt(int fd, void* buffer, std::size_t size, off_t offset) {
  auto* p = static_cast<char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, offset);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Must run right after the failing call, before anything else can overwrite errno.
std::error_code LastErrno() { return {errno, std::generic_category()}; }

bool WriteAt(int fd, const void* buffer, std::size_t size, off_t offset) {
  const auto* p = static_cast<const char*>(buffer);
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, p, size, offset);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// F_OFD_SETLK does not wait: a byte held elsewhere fails at once with EAGAIN or EACCES, and
// LockHeader does the retrying.
bool LockByte(int fd, off_t offset, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = offset;
  lock.l_len = 1;
  // Open-file-description locks: unlike classic POSIX locks they belong to this open of the
  // file, so another descriptor of the same file closing elsewhere in the process keeps them.
  return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// The header keeps two year digits: year 2031 is stored as 31.
void StampToday(DbfHeader& header) {
  const DbfDate today = GetToday();
  header.year = static_cast<std::uint8_t>(today.year % 100);
  header.month = static_cast<std::uint8_t>(today.month);
  header.day = static_cast<std::uint8_t>(today.day);
}

}  // namespace

// Only bytes 0 to 11 are set and the rest stay zero; the count and the lengths are little-endian.
std::array<std::uint8_t, kDbfHeaderSize> EncodeDbfHeader(const DbfHeader& header) {
  std::array<std::uint8_t, kDbfHeaderSize> bytes{};
  bytes[0] = header.version;
  bytes[1] = header.year;
  bytes[2] = header.month;
  bytes[3] = header.day;
  system::StoreLe32(&bytes[4], header.recordCount);
  system::StoreLe16(&bytes[8], header.headerLength);
  system::StoreLe16(&bytes[10], header.recordLength);
  return bytes;
}

DbfHeader DecodeDbfHeader(std::span<const std::uint8_t, kDbfHeaderSize> bytes) {
  DbfHeader header;
  header.version = bytes[0];
  header.year = bytes[1];
  header.month = bytes[2];
  header.day = bytes[3];
  header.recordCount = system::LoadLe32(&bytes[4]);
  header.headerLength = system::LoadLe16(&bytes[8]);
  header.recordLength = system::LoadLe16(&bytes[10]);
  return header;
}

// Names are cut to 11 bytes and padded with zeros. An 'N' field stores its width in one byte
// followed by its decimals; other types spread the width over two bytes, so they can exceed 255.
std::array<std::uint8_t, kDbfDescriptorSize> EncodeDbfFieldDescriptor(const DbfFieldDescriptor& field) {
  std::array<std::uint8_t, kDbfDescriptorSize> bytes{};
  std::copy_n(field.name.begin(), std::min<std::size_t>(field.name.size(), 11), bytes.begin());
  bytes[11] = static_cast<std::uint8_t>(field.type);
  if (field.type == 'N') {
    bytes[16] = static_cast<std::uint8_t>(field.width);
    bytes[17] = field.decimals;
  } else {
    system::StoreLe16(&bytes[16], field.width);
  }
  return bytes;
}

// The name ends at the first NUL or blank within its 11 bytes.
DbfFieldDescriptor DecodeDbfFieldDescriptor(std::span<const std::uint8_t, kDbfDescriptorSize> bytes) {
  DbfFieldDescriptor field;
  std::size_t length = 0;
  while (length < 11 && bytes[length] != 0 && bytes[length] != ' ') ++length;
  field.name.assign(reinterpret_cast<const char*>(bytes.data()), length);
  field.type = static_cast<char>(bytes[11]);
  if (field.type == 'N') {
    field.width = bytes[16];
    field.decimals = bytes[17];
  } else {
    field.width = system::LoadLe16(&bytes[16]);
  }
  return field;
}

DbfDate GetToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

long TodayNumber() {
  const DbfDate today = GetToday();
  return today.year * 10000L + today.month * 100L + today.day;
}

// Trims only spaces, not tabs; a value of nothing but spaces becomes empty.
void TrimNarrowBlanks(std::string& text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  text.erase(text.find_last_not_of(' ') + 1);
  text.erase(0, first);
}

CDbfFile::~CDbfFile() { Close(); }

// An entry with an empty name ends the list, and later entries are ignored. recordLength starts at
// 1 for the flag byte: widths 10 and 8 give 19.
int CDbfFile::Create(const std::filesystem::path& path, std::span<const DbfFieldDescriptor> fields) {
  std::vector<DbfFieldDescriptor> table;
  std::size_t recordLength = 1;
  for (const DbfFieldDescriptor& given : fields) {
    if (given.name.empty()) break;
    DbfFieldDescriptor field = given;
    field.name = Upper(field.name);
    // A field that the descriptor cannot hold would make a table that reads back differently.
    if (field.name.size() > 11 || field.width == 0 || (field.type == 'N' && field.width > 255)) return 0;
    recordLength += field.width;
    table.push_back(std::move(field));
  }
  // The extra byte is the descriptor end mark, which Open requires inside the header length.
  const std::size_t headerLength = kDbfHeaderSize + 1 + kDbfDescriptorSize * table.size();
  if (recordLength > 0xFFFF || headerLength > 0xFFFF) return 0;

  DbfHeader header;
  StampToday(header);
  header.headerLength = static_cast<std::uint16_t>(headerLength);
  header.recordLength = static_cast<std::uint16_t>(recordLength);

  std::string bytes;
  const auto head = EncodeDbfHeader(header);
  bytes.append(head.begin(), head.end());
  for (const DbfFieldDescriptor& field : table) {
    const auto descriptor = EncodeDbfFieldDescriptor(field);
    bytes.append(descriptor.begin(), descriptor.end());
  }
  bytes.push_back(kDbfDescriptorEnd);
  bytes.push_back(kDbfFileEnd);

  // Any table already open is closed first, because a successful Create ends with this object open
  // on the new file.
  Close();
  error_.clear();
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    error_ = LastErrno();
    return 0;
  }
  const bool written = WriteAt(fd, bytes.data(), bytes.size(), 0);
  if (!written) error_ = LastErrno();
  const bool closed = ::close(fd) == 0;
  // A close error is recorded only when the write succeeded, so the errno of the first failure is
  // the one kept.
  if (!closed && written) error_ = LastErrno();
  if (!written || !closed) return 0;
  return Open(path, kReadWrite);
}

// Whatever was open is closed first; on any failure the object is left closed with no error_ set.
int CDbfFile::Open(const std::filesystem::path& path, int mode) {
  Close();
  fd_ = ::open(path.c_str(), (mode == kReadOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  if (fd_ < 0) return 0;
  if (!ReadHeader()) {
    Close();
    return 0;
  }
  // The descriptors and their end mark lie inside the header length (at most 2,046 fields in
  // 65,535 bytes): one read of that area, never a walk through the rest of the file.
  std::vector<std::uint8_t> head;
  if (header_.headerLength > kDbfHeaderSize) {
    head.resize(header_.headerLength - kDbfHeaderSize);
    const ssize_t got = ::pread(fd_, head.data(), head.size(), kDbfHeaderSize);
    // A short read keeps only the bytes that arrived; if the end mark is not among them, the check
    // below rejects the file.
    head.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  std::size_t offset = 1;
  bool terminated = false;
  for (std::size_t at = 0; at < head.size(); at += kDbfDescriptorSize) {
    // The end mark is checked before the length, so it may be the last byte read.
    if (head[at] == kDbfDescriptorEnd) {
      terminated = true;
      break;
    }
    if (head.size() - at < kDbfDescriptorSize) break;
    std::array<std::uint8_t, kDbfDescriptorSize> bytes{};
    std::copy_n(head.begin() + static_cast<std::ptrdiff_t>(at), bytes.size(), bytes.begin());
    fields_.push_back(DecodeDbfFieldDescriptor(bytes));
    offsets_.push_back(offset);
    offset += fields_.back().width;
  }
  // A head without its end mark inside the header length is damaged (or cut off by the end of
  // the file); fields that reach past the record would read and write outside it: not a table we
  // can use. Records start at the header length, after the end mark, so appends never overwrite
  // the descriptors.
  if (!terminated || offset > header_.recordLength) {
    Close();
    return 0;
  }
  // current_ is 1, but record_ holds blanks until GoTo reads a record.
  record_.assign(header_.recordLength, ' ');
  path_ = path;
  current_ = 1;
  return 1;
}

// Each step only resets state, so calling Close on a closed object changes nothing.
void CDbfFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
  header_ = {};
  fields_.clear();
  offsets_.clear();
  record_.clear();
  current_ = 0;
}

bool CDbfFile::ReadHeader() {
  std::array<std::uint8_t, kDbfHeaderSize> bytes{};
  if (!ReadAt(fd_, bytes.data(), bytes.size(), 0)) return false;
  header_ = DecodeDbfHeader(bytes);
  return true;
}

// The count from the last header read, which can lag behind appends made by other processes.
long CDbfFile::GetRecordCount() const { return IsOpen() ? static_cast<long>(header_.recordCount) : -1; }

long CDbfFile::RefreshRecordCount() {
  if (!IsOpen()) return -1;
  std::uint8_t bytes[4];
  // If the read fails, the cached count is kept.
  if (ReadAt(fd_, bytes, sizeof bytes, 4)) header_.recordCount = system::LoadLe32(bytes);
  return static_cast<long>(header_.recordCount);
}

// Records are numbered from 1 and checked against a count read fresh from the file. With header
// length 97 and record length 19, record 3 starts at byte 97+2*19=135. The record is read into a
// temporary buffer, so a failed read leaves record_ and current_ unchanged.
int CDbfFile::GoTo(long n) {
  if (!IsOpen() || n < 1 || n > RefreshRecordCount()) return 0;
  const off_t at = header_.headerLength + static_cast<off_t>(n - 1) * header_.recordLength;
  std::vector<char> record(header_.recordLength);
  if (!ReadAt(fd_, record.data(), record.size(), at)) return 0;
  record_ = std::move(record);
  current_ = n;
  return 1;
}

// Moves relative to current_; a target past either end returns 0 and stays put. Before any
// position, a nonzero n goes to GoTop instead.
int CDbfFile::Skip(long n) {
  if (!IsOpen()) return 0;
  if (n == 0) return 1;
  if (current_ < 1) return GoTop();
  return GoTo(current_ + n);
}

char CDbfFile::GetRecordFlag() const { return record_.empty() ? '\0' : record_[0]; }

void CDbfFile::BlankRecord() { std::fill(record_.begin(), record_.end(), ' '); }

// Returns the first field with the uppercased name; the pointer into fields_ stays valid only
// until the next Close or Open.
std::optional<CDbfFile::FieldPlace> CDbfFile::FindField(std::string_view name) const {
  if (!IsOpen()) return std::nullopt;
  const std::string wanted = Upper(name);
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == wanted) return FieldPlace{&fields_[i], offsets_[i]};
  }
  return std::nullopt;
}

std::optional<std::string> CDbfFile::GetRawField(std::string_view name) const {
  const auto place = FindField(name);
  if (!place) return std::nullopt;
  std::string text(record_.data() + place->offset, place->field->width);
  // A field ends at its first NUL as the C string it was read into would.
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.erase(nul);
  TrimNarrowBlanks(text);
  return text;
}

// In fields that are not numeric, each $Y, $M or $D is replaced in place by two digits of today's
// year, month or day: "$M" in month 7 becomes "07". Any other character after $ is left alone.
std::optional<std::string> CDbfFile::GetField(std::string_view name) const {
  const auto place = FindField(name);
  if (!place) return std::nullopt;
  std::string text = *GetRawField(name);
  if (place->field->type != 'N') {
    const DbfDate today = GetToday();
    char digits[16];
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
      if (text[i] != '$') continue;
      const char what = text[i + 1];
      const int value = what == 'Y' ? today.year % 100 : what == 'M' ? today.month : what == 'D' ? today.day : -1;
      if (value < 0) continue;
      std::snprintf(digits, sizeof digits, "%02d", value);
      text[i] = digits[0];
      text[i + 1] = digits[1];
      // Skips the second replaced character so it is not read as the start of another pair.
      ++i;
    }
  }
  return text;
}

// Only record_ in memory changes. Numbers are parsed with sscanf, and unparsable text counts as 0.
// Numbers are right-aligned and text is left-aligned with blank padding: width 6 with 2 decimals
// turns "3.14159" into "  3.14".
int CDbfFile::PutField(std::string_view text, std::string_view name) {
  if (!IsOpen() || text.size() >= kMaxPutText) return 0;
  const auto place = FindField(name);
  if (!place) return 0;
  const DbfFieldDescriptor& field = *place->field;
  const std::string value(text);
  // Large enough to hold any accepted text plus the field width, so snprintf reports the full
  // formatted length.
  std::vector<char> formatted(std::max<std::size_t>(field.width, 64) + kMaxPutText);
  int length;
  if (field.type == 'N' && field.decimals > 0) {
    double number = 0;
    if (std::sscanf(value.c_str(), "%lf", &number) != 1) number = 0;
    length = std::snprintf(formatted.data(), formatted.size(), "%*.*f", int{field.width},
                           int{field.decimals}, number);
  } else if (field.type == 'N') {
    long number = 0;
    if (std::sscanf(value.c_str(), "%ld", &number) != 1) number = 0;
    length = std::snprintf(formatted.data(), formatted.size(), "%*ld", int{field.width}, number);
  } else {
    length = std::snprintf(formatted.data(), formatted.size(), "%-*s", int{field.width}, value.c_str());
  }
  // A value formatted wider than the field leaves the field as it was: width 4 and 12345 give five
  // characters.
  if (length < 0 || static_cast<std::size_t>(length) > field.width) return 1;
  std::copy_n(formatted.data(), field.width, record_.begin() + static_cast<std::ptrdiff_t>(place->offset));
  return 1;
}

int CDbfFile::PutFieldInt(long value, std::string_view name) {
  return PutField(std::to_string(value), name);
}

// Takes the three bytes in order, releasing the ones already held after any failure, and retries
// every millisecond for about a second while another holder keeps them.
bool CDbfFile::LockHeader() {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  for (;;) {
    std::size_t held = 0;
    while (held < std::size(kLockOffsets) && LockByte(fd_, kLockOffsets[held], F_WRLCK)) ++held;
    if (held == std::size(kLockOffsets)) return true;
    // errno is read here, before the unlocking calls below can overwrite it.
    const bool busy = errno == EAGAIN || errno == EACCES;
    while (held > 0) LockByte(fd_, kLockOffsets[--held], F_UNLCK);
    // Only a lock held by someone else is worth waiting for (a read-only open never gets one).
    if (!busy || Clock::now() - start > std::chrono::seconds(1)) return false;
    // A short pause instead of spinning: the holder is another process doing one append.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Releases the bytes in the reverse of the order LockHeader takes them.
void CDbfFile::UnlockHeader() {
  for (std::size_t i = std::size(kLockOffsets); i > 0; --i) LockByte(fd_, kLockOffsets[i - 1], F_UNLCK);
}

// Writes record_ as the new last record; with setRecordNumber, its REC_NUM field first gets the
// new record's number. On success current_ points at the new record.
int CDbfFile::AppendRecord(bool setRecordNumber) {
  if (!IsOpen()) {
    std::fputs(" .. handle fail .. ", stdout);
    return 0;
  }
  if (!LockHeader()) {
    std::fputs(" .. lock fail .. ", stdout);
    return 0;
  }
  // The count is read again under the lock, so that the record number and the place of the
  // new record agree with appends other processes made since the table was opened.
  if (!ReadHeader()) {
    UnlockHeader();
    return 0;
  }
  const std::uint32_t count = header_.recordCount;
  const off_t at = header_.headerLength + static_cast<off_t>(count) * header_.recordLength;
  // A count past the records the file holds is a damaged table: appending there would leave a
  // hole of missing records (gigabytes for a wild count) and number the new one after them.
  struct stat file {};
  if (::fstat(fd_, &file) != 0 || file.st_size < at) {
    UnlockHeader();
    return 0;
  }
  if (setRecordNumber) {
    char number[32];
    // The number is right-aligned in eight places: a count of 41 gives six blanks then 42.
    std::snprintf(number, sizeof number, "%8ld", static_cast<long>(count) + 1);
    if (!PutField(number, "REC_NUM")) {
      UnlockHeader();
      return 0;
    }
  }
  const char end = kDbfFileEnd;
  DbfHeader updated = header_;
  StampToday(updated);
  updated.recordCount = count + 1;
  const auto head = EncodeDbfHeader(updated);
  error_.clear();
  // The record and the file end mark go first and bytes 1 to 7 of the header (date and count) go
  // last, so the count never covers a record that has not been written; the version and both
  // lengths are not rewritten.
  const bool written = WriteAt(fd_, record_.data(), record_.size(), at) &&
                       WriteAt(fd_, &end, 1, at + header_.recordLength) &&
                       WriteAt(fd_, head.data() + 1, 7, 1);
  if (!written) error_ = LastErrno();
  UnlockHeader();
  if (!written) return 0;
  // header_ and current_ change only after every write has succeeded.
  header_ = updated;
  current_ = static_cast<long>(updated.recordCount);
  return 1;
}

}  // namespace zr
