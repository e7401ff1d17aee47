// Seed containers for the container targets, made with the project's own writers from small
// built sources: .zrv files with and without tracks, .zrd files of both kinds, a plain MPEG file.
#pragma once

#include <vector>

#include "tests/fuzz/fuzz_support.h"

namespace zr::fuzz {

/// Small MPEG-2 program stream bytes: pack headers, a 720 x 576 sequence header, padding.
std::vector<std::uint8_t> FakeProgramStream(std::size_t size);

/// .zrv containers of a few shapes (video only, one track, two tracks).
std::vector<Seed> ZrvSeeds();
/// .zrd containers (ZRD001 across several start-code pieces, ZRD002) and one plain file.
std::vector<Seed> ZrdSeeds();

}  // namespace zr::fuzz
