// The request queue: the songs guests asked for, head first. Each entry carries a serial number
// of its own (never stored in the queue file), so that a page showing the queue acts on the song
// it showed even when the queue moved meanwhile.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

#include "shared/records/song_record.h"

namespace zr::player {

struct QueueEntry {
  std::uint64_t Serial = 0;
  records::SongRecord Song;
};

class RequestQueue {
 public:
  std::size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  /// The entry at `index` (0 = head); index must be below Count().
  const QueueEntry& At(std::size_t index) const { return entries_.at(index); }
  const std::deque<QueueEntry>& Entries() const { return entries_; }

  /// Appends a copy at the tail; its serial.
  std::uint64_t PushBack(const records::SongRecord& song);
  /// Inserts a copy at the head; its serial.
  std::uint64_t PushFront(const records::SongRecord& song);
  /// Takes the head off; nothing when the queue is empty.
  std::optional<records::SongRecord> PopFront();
  /// Removes the entry at `index`; false when the index is out of range.
  bool RemoveAt(std::ptrdiff_t index);
  /// Moves the entry at `index` to the head, the others keeping their order; false when out of range.
  bool MoveToFront(std::ptrdiff_t index);
  /// The position of the entry with `serial`; nothing when it has left the queue.
  std::optional<std::size_t> IndexOf(std::uint64_t serial) const;
  /// True when an entry has exactly this SongID and exactly this Name (case-sensitive).
  bool Contains(const records::SongRecord& song) const;
  void Clear() { entries_.clear(); }

 private:
  bool InRange(std::ptrdiff_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < entries_.size();
  }

  std::deque<QueueEntry> entries_;
  std::uint64_t nextSerial_ = 1;
};

}  // namespace zr::player
