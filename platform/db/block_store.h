// Append-only storage for a recordset's snapshot in blocks that never move: a growing snapshot
// is written once and never copied into a bigger buffer, and each page is touched once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zr::db {

/// Elements by index, stored in blocks of kBlock.
template <typename T, std::size_t kBlock>
class BlockStore {
 public:
  std::size_t size() const { return size_; }
  void push_back(const T& value) {
    if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
    blocks_.back()[size_ % kBlock] = value;
    ++size_;
  }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  /// Drops every element and gives the memory back.
  void clear() {
    std::vector<std::unique_ptr<T[]>>().swap(blocks_);
    size_ = 0;
  }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

/// Runs of elements (texts, byte arrays) kept whole in buffers of at least kBlock, each buffer
/// filled up to the capacity it was given so that appending never moves it.
template <typename Buffer, std::size_t kBlock>
class RunArena {
 public:
  /// The buffer to append at most `n` elements to, and its number.
  Buffer& Room(std::size_t n, std::uint32_t& block) {
    if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < n) {
      blocks_.emplace_back();
      blocks_.back().reserve(std::max(n, kBlock));
    }
    block = static_cast<std::uint32_t>(blocks_.size() - 1);
    return blocks_.back();
  }
  const Buffer& Block(std::uint32_t block) const { return blocks_[block]; }
  void clear() { std::vector<Buffer>().swap(blocks_); }

 private:
  std::vector<Buffer> blocks_;
};

}  // namespace zr::db
