// The .zrv directory reader on any bytes: it must refuse what it cannot describe, and what it
// accepts must lie inside the file.
#include <cstdlib>

#include "shared/container/zrv_directory.h"
#include "tests/fuzz/container_seeds.h"
#include "tests/fuzz/fuzz_support.h"

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() { return ZrvSeeds(); }
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr::container;
  static zr::fuzz::MemoryFile memory;
  CContainerFile file;
  if (!file.OpenRead(memory.Hold(data, size))) std::abort();
  for (const bool unpack : {false, true}) {
    ZrvDirectory directory;
    if (ReadZrvDirectory(file, DefaultContainerKey(), directory, unpack) != ZrvError::kNone) continue;
    // What an accepted directory describes must be inside the file and agree with itself.
    if (directory.movieFileOffset + directory.storedMovieBytes > size) std::abort();
    if (directory.storedMovieBytes > directory.avi.movieSize) std::abort();
    if (unpack && (directory.head.size() != directory.avi.headSize ||
                   directory.index.size() != directory.avi.indexChunkSize)) {
      std::abort();
    }
    for (const ZrvStream* stream : {&directory.video, &directory.tracks[0], &directory.tracks[1]}) {
      if (stream->present && std::uint64_t{stream->offset} + stream->length > size) std::abort();
    }
  }
  return 0;
}
