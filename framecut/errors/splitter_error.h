// The splitter's error object: a number, a description and a source text. Every procedure the
// error passes on its way out puts "class.procedure(line)" and a line break in front of the source,
// so the source reads from the outermost procedure to the one that raised it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace zr::framecut {

// Error numbers the splitter's classes raise; the run-time ones keep the numbers of the run time
// the splitter was first written for, so logs from both read alike.
inline constexpr std::uint32_t kErrInvalidCall = 5;
inline constexpr std::uint32_t kErrOverflow = 6;            // a value too big for its type
inline constexpr std::uint32_t kErrOutOfMemory = 7;
inline constexpr std::uint32_t kErrSubscript = 9;           // also "damaged GIF file"
inline constexpr std::uint32_t kErrFileIo = 75;
inline constexpr std::uint32_t kErrUnexpectedBlock = 0x80040001u;
inline constexpr std::uint32_t kErrStackOverflow = 0x80040002u;
inline constexpr std::uint32_t kErrBadLzwCode = 0x80040003u;
inline constexpr std::uint32_t kErrPastEndOfFile = 0x80040004u;
inline constexpr std::uint32_t kErrImageTooLarge = 0x80040005u;  // a size beyond the limits of gif.h
inline constexpr std::uint32_t kErrSplitTooLarge = 0x80040006u;  // a split beyond SplitOutputRefusal's bound

class SplitterError : public std::runtime_error {
 public:
  SplitterError(std::uint32_t number, std::string description, std::string source = {});

  std::uint32_t Number() const { return number_; }
  /// The description, UTF-8.
  const std::string& Description() const { return description_; }
  /// The procedures the error passed, outermost first, each line ending in '\n'.
  const std::string& Source() const { return source_; }

  /// Puts "cls.procedure(line)\n" in front of the source.
  void PrependSource(std::string_view cls, std::string_view procedure, std::uint_least32_t line);

 private:
  std::uint32_t number_;
  std::string description_;
  std::string source_;
};

/// Raises `number` with `description` and an empty source; the catch-all handler of the procedure
/// it is raised in names that procedure (RaiseWithSource).
[[noreturn]] void Fail(std::uint32_t number, std::string description);

// The line of the call is taken with __builtin_LINE (GCC and Clang) rather than
// std::source_location, which the Clang of the fuzzing build cannot supply with this library.

/// Raises `number` with `description`, its source naming the raising procedure.
[[noreturn]] void Raise(std::uint32_t number, std::string description, std::string_view cls,
                        std::string_view procedure,
                        std::uint_least32_t line = __builtin_LINE());

/// Called inside a catch-all handler: passes the error being handled on with this procedure put in
/// front of its source. Errors that are not SplitterErrors (memory, file system) become one first.
[[noreturn]] void RaiseWithSource(std::string_view cls, std::string_view procedure,
                                  std::uint_least32_t line = __builtin_LINE());

}  // namespace zr::framecut
