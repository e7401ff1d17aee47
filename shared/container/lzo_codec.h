// LZO1X packing of the AVI head and index stored in .zrv containers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class CLzoCodec {
 public:
  CLzoCodec();
  virtual ~CLzoCodec();
  CLzoCodec(const CLzoCodec&) = delete;
  CLzoCodec& operator=(const CLzoCodec&) = delete;

  /// Worst-case packed size of `length` input bytes (LZO1X-1 can grow incompressible data).
  static std::size_t MaxPackedSize(std::size_t length);

  /// LZO1X-1 of `input` into `output`, whose capacity must be at least MaxPackedSize(length).
  /// 1 on success with `outLength` set, 0 on failure (also when the capacity is too small),
  /// -1 without work memory.
  int Compress(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
               std::size_t capacity, std::size_t* outLength);

  /// Unpacks LZO1X data into at most `capacity` bytes. 1 on success with `outLength` set; 0 when
  /// the data is damaged or would unpack beyond the capacity.
  int Decompress(const std::uint8_t* input, std::size_t length, std::uint8_t* output,
                 std::size_t capacity, std::size_t* outLength) const;

 private:
  std::unique_ptr<std::uint8_t[]> work_;
};
