/*
 * Holds guest requests in a deque of entries. Each entry is tagged with a serial from a counter
 * that starts at 1 and rises on every push at either end. Clear does not reset the counter, so a
 * serial is not given out twice by one queue. Methods that take an index check it with InRange,
 * and IndexOf maps a serial back to its current position.
 */
#include "player/queue/request_queue.h"

#include <algorithm>

namespace zr::player {

std::uint64_t RequestQueue::PushBack(const records::SongRecord& song) {
  entries_.push_back({nextSerial_, song});
  // The post-increment returns the serial that was just stored.
  return nextSerial_++;
}

std::uint64_t RequestQueue::PushFront(const records::SongRecord& song) {
  entries_.push_front({nextSerial_, song});
  return nextSerial_++;
}

std::optional<records::SongRecord> RequestQueue::PopFront() {
  if (entries_.empty()) return std::nullopt;
  records::SongRecord head = std::move(entries_.front().Song);
  entries_.pop_front();
  return head;
}

bool RequestQueue::RemoveAt(std::ptrdiff_t index) {
  if (!InRange(index)) return false;
  entries_.erase(entries_.begin() + index);
  return true;
}

bool RequestQueue::MoveToFront(std::ptrdiff_t index) {
  if (!InRange(index)) return false;
  // This rotates the range [0, index+1). For example, index 2 on A B C D gives C A B D, and index
  // 0 changes nothing.
  std::rotate(entries_.begin(), entries_.begin() + index, entries_.begin() + index + 1);
  return true;
}

std::optional<std::size_t> RequestQueue::IndexOf(std::uint64_t serial) const {
  const auto found = std::find_if(entries_.begin(), entries_.end(),
                                  [serial](const QueueEntry& e) { return e.Serial == serial; });
  if (found == entries_.end()) return std::nullopt;
  return static_cast<std::size_t>(found - entries_.begin());
}

bool RequestQueue::Contains(const records::SongRecord& song) const {
  return std::any_of(entries_.begin(), entries_.end(), [&song](const QueueEntry& e) {
    // Only SongID and Name are compared; serials and the other fields are ignored.
    return e.Song.SongID == song.SongID && e.Song.Name == song.Name;
  });
}

}  // namespace zr::player
