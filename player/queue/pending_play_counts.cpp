/*
 * Keeps the song ids of picks whose play counts are not stored yet and turns each into an update
 * statement when flushed. Flush runs the statements in order and stops at a busy database, setting
 * waiting_. CountNow uses that flag to decide whether a new pick can go straight to the database
 * or must queue behind the waiting ones. Save and Load carry the remaining ids over to the next
 * run in a file.
 */
#include "player/queue/pending_play_counts.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <span>
#include <system_error>
#include <vector>

#include "platform/db/connection.h"
#include "platform/system/replace_file.h"
#include "platform/system/text_codec.h"
#include "player/queue/queue_file.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/record_bytes.h"
#include "shared/records/song_record.h"

namespace zr::player {
namespace {

// The counts file: a signature, the number of songs, then each song's number as a SongRecord
// holds it (UTF-16LE, zero-filled).
constexpr std::u16string_view kCountsSignature = u"ZRCNT1.0";
constexpr std::size_t kSignatureUnits = 12;  // terminated and zero-filled, as in the queue file
// The header is 24 bytes of signature plus a 4-byte song count, 28 bytes in all; kIdSize bytes
// follow for each song.
constexpr std::size_t kHeaderSize = kSignatureUnits * 2 + 4;
constexpr std::size_t kIdUnits = records::SongRecord::kSongIdUnits;
constexpr std::size_t kIdSize = kIdUnits * 2;
// Far more than any run picks; a bigger count is no file of ours.
constexpr std::int32_t kMaxSavedCounts = 1 << 20;

// Why a statement can never be stored on this connection, or empty when it may be later.
std::string NeverStored(const CAdoConnection& connection) {
  const db::Connection* object = connection.Object();
  // Without a connection object the result is empty, so no message is written.
  if (!object) return {};
  if (const auto database = object->Shared().lock(); database && database->ReadOnly()) {
    return "the database is read-only";
  }
  const std::error_code storage = connection.LastStorageError();
  return storage ? storage.message() : std::string();
}

}  // namespace

std::u16string PendingPlayCounts::CountStatement(std::u16string_view songId) {
  return u"update song set DBCount=DBCount+1 , DTDB=DTDB+1 , LastDB=Now() where SongID=" +
         SqlQuote(songId);
}

void PendingPlayCounts::Add(std::u16string_view songId) { songIds_.emplace_back(songId); }

std::deque<std::u16string> PendingPlayCounts::Statements() const {
  std::deque<std::u16string> statements;
  for (const std::u16string& id : songIds_) statements.push_back(CountStatement(id));
  return statements;
}

std::size_t PendingPlayCounts::Flush(CAdoRecordset& rs) {
  std::size_t ran = 0;
  // Cleared first, so waiting_ ends up set only when this run meets the lock.
  waiting_ = false;
  CAdoConnection* connection = rs.GetConnection();
  // The guests' screen must not stand still while another program (an import) holds the
  // database: no statement here waits for its lock; the counts are tried again later.
  const int wait = connection && connection->Object() ? connection->Object()->BusyTimeout() : 0;
  // The busy timeout is zero during the loop, and the saved value is restored after it.
  if (connection) connection->SetBusyTimeout(0);
  while (!songIds_.empty()) {
    // Open returning 1 counts as run. Ids are popped only at the loop's end, so a busy break
    // leaves the current id at the front with the rest behind it.
    if (rs.Open(CountStatement(songIds_.front())) == 1) {
      ++ran;
    } else if (connection && connection->Object() && connection->Object()->LastFailureBusy()) {
      waiting_ = true;
      break;
    } else if (const std::string why = connection ? NeverStored(*connection) : std::string(); !why.empty()) {
      std::cerr << "ZRPlayer: the play count of song " << text::Utf16ToUtf8(songIds_.front())
                << " cannot be stored: " << why << "\n";
    }
    songIds_.pop_front();
  }
  if (connection) connection->SetBusyTimeout(wait);
  rs.Close();
  return ran;
}

bool PendingPlayCounts::CountNow(CAdoRecordset& rs, std::u16string_view songId) {
  if (!waiting_) {
    // With nothing waiting, the pick runs alone on a temporary list, so the ids already kept are
    // untouched. If that run meets the lock, control falls through and the pick is queued.
    PendingPlayCounts one;
    one.Add(songId);
    const bool stored = one.Flush(rs) == 1;
    if (!one.Waiting()) return stored;
  }
  Add(songId);
  waiting_ = true;
  return false;
}

bool PendingPlayCounts::Save(const std::filesystem::path& file) const {
  std::error_code ec;
  if (songIds_.empty()) {
    // With nothing waiting the file is removed; a missing file gives no error, so this returns
    // true.
    std::filesystem::remove(file, ec);
    return !ec;
  }
  std::vector<std::uint8_t> bytes(kHeaderSize + songIds_.size() * kIdSize, 0);
  records::PutText(bytes, 0, kSignatureUnits, kCountsSignature);
  records::PutInt32(bytes, kSignatureUnits * 2, static_cast<std::int32_t>(songIds_.size()));
  std::size_t at = kHeaderSize;
  for (const std::u16string& id : songIds_) {
    records::PutText(bytes, at, kIdUnits, id);
    at += kIdSize;
  }
  std::filesystem::create_directories(file.parent_path(), ec);
  const std::array<std::span<const std::uint8_t>, 1> parts = {std::span<const std::uint8_t>(bytes)};
  return system::WriteFileReplacing(file, parts, ec);
}

std::size_t PendingPlayCounts::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return 0;
  std::array<std::uint8_t, kHeaderSize> head{};
  in.read(reinterpret_cast<char*>(head.data()), head.size());
  if (in.gcount() != static_cast<std::streamsize>(head.size()) ||
      records::GetText(head, 0, kSignatureUnits) != kCountsSignature) {
    return 0;
  }
  // A negative count reads nothing. The count is capped at kMaxSavedCounts, and a short read ends
  // the loop while keeping the ids read so far.
  const std::int32_t count = records::GetInt32(head, kSignatureUnits * 2);
  std::size_t added = 0;
  for (std::int32_t i = 0; i < count && i < kMaxSavedCounts; ++i) {
    std::array<std::uint8_t, kIdSize> id{};
    in.read(reinterpret_cast<char*>(id.data()), id.size());
    if (in.gcount() != static_cast<std::streamsize>(id.size())) break;
    // Loaded ids are appended to those already kept rather than replacing them.
    songIds_.push_back(records::GetText(id, 0, kIdUnits));
    ++added;
  }
  return added;
}

std::filesystem::path PlayCountsFilePath(const std::filesystem::path& programFolder, std::string_view machineId) {
  // Same folder and name as the queue file, with the extension changed to .cnt.
  return QueueFilePath(programFolder, machineId).replace_extension(".cnt");
}

}  // namespace zr::player
