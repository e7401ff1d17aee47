/*
 * Builds the splitter's error and sends it outward. Fail throws it with an empty source, and Raise
 * throws it with the raising procedure already named. RaiseWithSource, called from a catch-all
 * handler, rethrows the error being handled with one more procedure in front of its source. It
 * first turns memory, file-system and other standard exceptions into SplitterErrors numbered
 * kErrOutOfMemory, kErrFileIo and kErrInvalidCall.
 */
#include "framecut/errors/splitter_error.h"

#include <exception>
#include <filesystem>
#include <new>

namespace zr::framecut {

SplitterError::SplitterError(std::uint32_t number, std::string description, std::string source)
    : std::runtime_error(description), number_(number), description_(std::move(description)),
      source_(std::move(source)) {}

void SplitterError::PrependSource(std::string_view cls, std::string_view procedure,
                                  std::uint_least32_t line) {
  std::string head;
  head.reserve(cls.size() + procedure.size() + 16);
  head.append(cls).append(".").append(procedure);
  // A line of 0 leaves the number out, giving "cGIF.Init\n" rather than "cGIF.Init(0)\n".
  if (line != 0) head.append("(").append(std::to_string(line)).append(")");
  head.append("\n");
  source_.insert(0, head);
}

void Fail(std::uint32_t number, std::string description) {
  throw SplitterError(number, std::move(description));
}

void Raise(std::uint32_t number, std::string description, std::string_view cls,
           std::string_view procedure, std::uint_least32_t line) {
  SplitterError error(number, std::move(description));
  error.PrependSource(cls, procedure, line);
  throw error;
}

void RaiseWithSource(std::string_view cls, std::string_view procedure, std::uint_least32_t line) {
  try {
    // Rethrows the exception being handled so that the catch clauses below can sort it by type.
    // With no exception being handled, this calls std::terminate.
    throw;
  } catch (SplitterError& error) {
    error.PrependSource(cls, procedure, line);
    // The same object is rethrown, so the line just put in front stays on the error the next
    // handler sees.
    throw;
  } catch (const std::bad_alloc&) {
    SplitterError error(kErrOutOfMemory, "内存不足");
    error.PrependSource(cls, procedure, line);
    throw error;
  } catch (const std::filesystem::filesystem_error& failure) {
    SplitterError error(kErrFileIo, failure.what());
    error.PrependSource(cls, procedure, line);
    throw error;
  } catch (const std::exception& failure) {
    SplitterError error(kErrInvalidCall, failure.what());
    error.PrependSource(cls, procedure, line);
    throw error;
  }
}

}  // namespace zr::framecut
