// Writes the target's seeds into the folder named by the first argument.
#include <cstdio>
#include <fstream>

#include "tests/fuzz/fuzz_support.h"

// Writes each seed from FuzzSeeds as a file of its name into the folder given as the only
// argument; returns 2 on a wrong argument count and 1 at the first seed that cannot be written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SEED-FOLDER\n", argv[0]);
    return 2;
  }
  for (const zr::fuzz::Seed& seed : zr::fuzz::FuzzSeeds()) {
    std::ofstream out(std::filesystem::path(argv[1]) / seed.name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(seed.bytes.data()), static_cast<std::streamsize>(seed.bytes.size()));
    if (!out) {
      std::fprintf(stderr, "cannot write seed %s\n", seed.name.c_str());
      return 1;
    }
  }
  return 0;
}
