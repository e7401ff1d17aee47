/*
 * Converts the queue file's 52-byte header to and from bytes, and saves or reloads the queued
 * songs behind it. SaveQueueFile stamps the caller's header, writes the header and then each
 * SongRecord to a ".tmp" sibling, and renames that over the target. LoadQueueFile opens the file
 * and passes the stream to ReadQueueFile, which checks the signature and then compares SavedAt
 * with the caller's `now` before it reads any record. SystemTime::ToMilliseconds puts both times
 * on one scale counted from 1601-01-01, so the age of a save is a plain subtraction.
 */
#include "player/queue/queue_file.h"

#include <time.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "platform/system/program_folder.h"
#include "shared/records/record_bytes.h"

namespace zr::player {
namespace {

// The signature takes 12 UTF-16 units, which is 24 bytes, so Saved starts at 24. SavedAt is eight
// uint16 fields (16 bytes, from 28 to 44), and the two counts fill 44 to 52, which is kSize.
constexpr std::size_t kSignatureUnits = 12;
constexpr std::size_t kSavedOffset = 24;
constexpr std::size_t kSavedAtOffset = 28;
constexpr std::size_t kAdviceOffset = 44;
constexpr std::size_t kCountOffset = 48;

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February are counted with the previous year, so that a leap day falls at the end
  // of the counted year. Worked through for 1970-01-01: y=1969, era=4, yoe=369, doy=306,
  // doe=135080, and 4*146097+135080-719468 gives 0.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The index is valid only for months 1 to 12. ToMilliseconds checks Month before it calls this,
  // and `||` stops evaluation there.
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// A path cut to its field may name another file, or none, after a reload: one that does not fit
// is written empty, and the song is then found by its number or its row (CZRPlayerDlg).
records::SongRecord FileNameWholeOrEmpty(records::SongRecord record) {
  // The record is taken by value, so the caller's queue keeps the full name and only the written
  // copy is cleared. A name exactly kFileNameUnits long is cleared too.
  if (record.FileName.size() >= records::SongRecord::kFileNameUnits) record.FileName.clear();
  return record;
}

}  // namespace

SystemTime SystemTime::LocalNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  // The milliseconds come from the same time point as `seconds`, so the stored second and
  // millisecond match.
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
  SystemTime t;
  t.Year = static_cast<std::uint16_t>(local.tm_year + 1900);
  t.Month = static_cast<std::uint16_t>(local.tm_mon + 1);
  t.DayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  t.Day = static_cast<std::uint16_t>(local.tm_mday);
  t.Hour = static_cast<std::uint16_t>(local.tm_hour);
  t.Minute = static_cast<std::uint16_t>(local.tm_min);
  t.Second = static_cast<std::uint16_t>(local.tm_sec);
  t.Milliseconds = static_cast<std::uint16_t>(ms.count());
  return t;
}

std::optional<std::int64_t> SystemTime::ToMilliseconds() const {
  // Any out-of-range field gives nothing. For example, February 29 in a year that is not a leap
  // year fails because DaysInMonth returns 28.
  if (Year < 1601 || Year > 30827 || Month < 1 || Month > 12 || Day < 1 ||
      Day > DaysInMonth(Year, Month) || Hour > 23 || Minute > 59 || Second > 59 ||
      Milliseconds > 999) {
    return std::nullopt;
  }
  // DaysFromCivil(1601,1,1) is -134774, so 1601-01-02 gives days=1 and 86,400,000 ms.
  const std::int64_t days = DaysFromCivil(Year, Month, Day) - DaysFromCivil(1601, 1, 1);
  // `days` is int64, so the whole expression is computed in 64 bits.
  return ((days * 24 + Hour) * 60 + Minute) * 60000 + Second * 1000 + Milliseconds;
}

// The array starts zeroed, so any byte that no field writes, such as signature units past a short
// Signature, is stored as zero.
std::array<std::uint8_t, QueueFileHeader::kSize> QueueFileHeader::ToBytes() const {
  std::array<std::uint8_t, kSize> bytes{};
  records::PutText(bytes, 0, kSignatureUnits, Signature);
  records::PutInt32(bytes, kSavedOffset, Saved);
  // The field order must match the pointer list in FromBytes, since each field sits at
  // kSavedAtOffset + 2*i.
  const std::uint16_t fields[] = {SavedAt.Year,   SavedAt.Month,  SavedAt.DayOfWeek,
                                  SavedAt.Day,    SavedAt.Hour,   SavedAt.Minute,
                                  SavedAt.Second, SavedAt.Milliseconds};
  for (std::size_t i = 0; i < 8; ++i) records::PutUInt16(bytes, kSavedAtOffset + 2 * i, fields[i]);
  records::PutInt32(bytes, kAdviceOffset, AdviceCount);
  records::PutInt32(bytes, kCountOffset, RecordCount);
  return bytes;
}

// Nothing is validated here; ReadQueueFile checks the signature and the time.
QueueFileHeader QueueFileHeader::FromBytes(std::span<const std::uint8_t, kSize> bytes) {
  QueueFileHeader h;
  h.Signature = records::GetText(bytes, 0, kSignatureUnits);
  h.Saved = records::GetInt32(bytes, kSavedOffset);
  std::uint16_t* fields[] = {&h.SavedAt.Year,   &h.SavedAt.Month,  &h.SavedAt.DayOfWeek,
                             &h.SavedAt.Day,    &h.SavedAt.Hour,   &h.SavedAt.Minute,
                             &h.SavedAt.Second, &h.SavedAt.Milliseconds};
  for (std::size_t i = 0; i < 8; ++i) *fields[i] = records::GetUInt16(bytes, kSavedAtOffset + 2 * i);
  h.AdviceCount = records::GetInt32(bytes, kAdviceOffset);
  h.RecordCount = records::GetInt32(bytes, kCountOffset);
  return h;
}

std::filesystem::path QueueFilePath(const std::filesystem::path& programFolder,
                                    std::string_view machineId) {
  std::filesystem::path setup = system::FindIgnoringCase(programFolder / "Setup");
  // When the lookup gives an empty path, the exact-case Setup folder is used, and SaveQueueFile's
  // create_directories makes it.
  if (setup.empty()) setup = programFolder / "Setup";
  return setup / (std::string(machineId) + ".dat");
}

bool SaveQueueFile(const std::filesystem::path& file, QueueFileHeader& header,
                   std::span<const records::SongRecord> records, const SystemTime& now) {
  // The caller's header is updated in place, so after a save it holds the new SavedAt and
  // RecordCount.
  header.Signature = QueueFileHeader::kSignature;
  header.Saved = 1;
  header.SavedAt = now;
  header.RecordCount = static_cast<std::int32_t>(records.size());

  std::error_code ec;
  // A failure here is only noticed when the ofstream fails to open.
  std::filesystem::create_directories(file.parent_path(), ec);
  // One player writes one machine's file; a fixed name lets the next save replace what a killed
  // player left behind.
  const std::filesystem::path temporary = file.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const auto head = header.ToBytes();
    out.write(reinterpret_cast<const char*>(head.data()), head.size());
    for (const records::SongRecord& record : records) {
      const auto bytes = FileNameWholeOrEmpty(record).ToBytes();
      out.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    // The failbit and badbit stay set once set, so this one check after the flush catches a failed
    // write of the header or of any record.
    out.flush();
    if (!out) {
      out.close();
      std::filesystem::remove(temporary, ec);
      return false;
    }
  }
  // The old file stays as it was until this rename replaces it.
  std::filesystem::rename(temporary, file, ec);
  if (ec) {
    std::filesystem::remove(temporary, ec);
    return false;
  }
  return true;
}

LoadedQueue LoadQueueFile(const std::filesystem::path& file, const SystemTime& now) {
  std::error_code ec;
  // The folder is made even on a read. A missing file then gives a default LoadedQueue: an empty
  // Signature, all counts zero and no records.
  std::filesystem::create_directories(file.parent_path(), ec);
  std::ifstream in(file, std::ios::binary);
  if (!in) return {};
  return ReadQueueFile(in, now);
}

LoadedQueue ReadQueueFile(std::istream& in, const SystemTime& now) {
  LoadedQueue loaded;
  std::array<std::uint8_t, QueueFileHeader::kSize> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  if (in.gcount() != static_cast<std::streamsize>(head.size())) return loaded;
  QueueFileHeader header = QueueFileHeader::FromBytes(head);
  // Only the first 8 units are compared, and the 4 padding units are not checked.
  if (header.Signature.substr(0, 8) != QueueFileHeader::kSignature) return loaded;

  // After this line Saved means that the save was recent enough, even when it held zero records.
  header.Saved = 0;
  const std::optional<std::int64_t> saved = header.SavedAt.ToMilliseconds();
  const std::optional<std::int64_t> current = now.ToMilliseconds();
  // A save at 10:00:00.000 read at 10:29:59.999 is 1,799,999 ms old and is restored; read at
  // 10:30:00.000 it is not. A future SavedAt gives a negative difference and passes.
  if (saved && current && *current - *saved < kQueueKeptMilliseconds) {
    header.Saved = 1;
    // RecordCount is not trusted: reading stops at the end of the file.
    for (std::int32_t i = 0; i < header.RecordCount; ++i) {
      std::array<std::uint8_t, records::SongRecord::kSize> bytes{};
      in.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
      if (in.gcount() != static_cast<std::streamsize>(bytes.size())) break;
      loaded.Records.push_back(records::SongRecord::FromBytes(bytes));
    }
  }
  // The header is returned for an old save as well, so the caller keeps the file's AdviceCount.
  loaded.Header = header;
  return loaded;
}

}  // namespace zr::player
