// Append-only storage for a recordset's snapshot in blocks that never move: a growing snapshot
// is written once and never copied into a bigger buffer, and each page is touched once.
//
// Blocks double in size, so a snapshot of a few rows takes a few small blocks and one of many
// rows takes few large ones. Block memory is not zeroed (every element is written before it is
// read), and a large block is mapped on its own and asked for huge pages: on this kind of machine
// a first touch of a fresh page costs more than the copy that fills it, and a huge page takes one
// such fault for every 512 small ones.
#pragma once

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace zr::db {

/// Uninitialised room for a number of trivially copyable elements.
template <typename T>
class RawBlock {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  /// Blocks from this size on are mapped on their own, not taken from the heap: freeing a large
  /// heap block makes the C library keep larger ones in the heap from then on, where they split
  /// the free space that the database engine's sorter allocates from.
  static constexpr std::size_t kMapped = std::size_t{128} << 10;
  /// Blocks from this size on are aligned to a huge page and asked for huge pages.
  static constexpr std::size_t kHugePage = std::size_t{2} << 20;

  explicit RawBlock(std::size_t count) : bytes_(count * sizeof(T)) {
    if (bytes_ < kMapped) {
      heap_ = std::make_unique_for_overwrite<T[]>(count);
      data_ = heap_.get();
      return;
    }
    if (bytes_ < kHugePage) {
      void* mapped = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (mapped == MAP_FAILED) throw std::bad_alloc();
      mapped_ = static_cast<std::byte*>(mapped);
      data_ = reinterpret_cast<T*>(mapped_);
      return;
    }
    // Whole huge pages, placed on a huge-page boundary: map one page more, then give back the
    // parts before and after the aligned run.
    bytes_ = (bytes_ + kHugePage - 1) / kHugePage * kHugePage;
    void* mapped = ::mmap(nullptr, bytes_ + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    auto* start = static_cast<std::byte*>(mapped);
    const std::size_t lead =
        (kHugePage - reinterpret_cast<std::uintptr_t>(start) % kHugePage) % kHugePage;
    if (lead) ::munmap(start, lead);
    if (kHugePage - lead) ::munmap(start + lead + bytes_, kHugePage - lead);
    ::madvise(start + lead, bytes_, MADV_HUGEPAGE);  // a hint: without it the pages are small
    mapped_ = start + lead;
    data_ = reinterpret_cast<T*>(mapped_);
  }
  ~RawBlock() {
    if (mapped_) ::munmap(mapped_, bytes_);
  }
  RawBlock(RawBlock&& other) noexcept
      : heap_(std::move(other.heap_)), mapped_(std::exchange(other.mapped_, nullptr)),
        data_(std::exchange(other.data_, nullptr)), bytes_(other.bytes_) {}
  RawBlock& operator=(RawBlock&&) = delete;
  RawBlock(const RawBlock&) = delete;
  RawBlock& operator=(const RawBlock&) = delete;

  T* data() { return data_; }
  const T* data() const { return data_; }

 private:
  std::unique_ptr<T[]> heap_;
  std::byte* mapped_ = nullptr;
  T* data_ = nullptr;
  std::size_t bytes_;
};

/// Elements by index. Block 0 holds kFirst elements and block k (k >= 1) kFirst << (k - 1), so
/// that block k starts at element kFirst << (k - 1).
template <typename T, std::size_t kFirst>
class BlockStore {
  static_assert(std::has_single_bit(kFirst));

 public:
  std::size_t size() const { return size_; }
  void push_back(const T& value) {
    if (size_ == capacity_) {
      const std::size_t count = blocks_.empty() ? kFirst : capacity_;
      blocks_.emplace_back(count);
      capacity_ += count;
    }
    At(size_) = value;
    ++size_;
  }
  T& operator[](std::size_t i) { return At(i); }
  const T& operator[](std::size_t i) const { return const_cast<BlockStore*>(this)->At(i); }
  /// Drops every element and gives the memory back.
  void clear() {
    std::vector<RawBlock<T>>().swap(blocks_);
    size_ = 0;
    capacity_ = 0;
  }

 private:
  T& At(std::size_t i) {
    if (i < kFirst) return blocks_[0].data()[i];
    const std::size_t block = static_cast<std::size_t>(std::bit_width(i / kFirst));
    return blocks_[block].data()[i - (kFirst << (block - 1))];
  }

  std::vector<RawBlock<T>> blocks_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// Runs of elements (texts, byte arrays) kept whole in blocks that double in size from kFirst;
/// a run longer than that gets a block of its own size.
template <typename T, std::size_t kFirst>
class RunArena {
 public:
  /// Where a run lies.
  struct Place {
    std::uint32_t block;
    std::uint32_t offset;
  };

  /// Copies `n` elements into the arena.
  Place Append(const T* data, std::size_t n) {
    if (blocks_.empty() || capacity_ - used_ < n) {
      capacity_ = std::max(n, blocks_.empty() ? kFirst : std::min(capacity_ * 2, kLargest));
      blocks_.emplace_back(capacity_);
      used_ = 0;
    }
    const Place place{static_cast<std::uint32_t>(blocks_.size() - 1), static_cast<std::uint32_t>(used_)};
    if (n) std::copy_n(data, n, blocks_.back().data() + used_);
    used_ += n;
    return place;
  }
  const T* At(Place place) const { return blocks_[place.block].data() + place.offset; }
  void clear() {
    std::vector<RawBlock<T>>().swap(blocks_);
    capacity_ = 0;
    used_ = 0;
  }

 private:
  // Offsets stay well inside 32 bits.
  static constexpr std::size_t kLargest = (std::size_t{64} << 20) / sizeof(T);

  std::vector<RawBlock<T>> blocks_;
  std::size_t capacity_ = 0;  // of the last block
  std::size_t used_ = 0;      // of the last block
};

}  // namespace zr::db
