// Cost of the cipher on the sizes the containers use: a .zrd first block (64,000 bytes, deciphered
// when a song opens) and an audio head (4096 bytes), with single and triple keys.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "shared/cipher/des_cipher.h"

namespace {

void ProcessBytes(benchmark::State& state) {
  const std::size_t length = static_cast<std::size_t>(state.range(0));
  const std::vector<std::uint8_t> key(static_cast<std::size_t>(state.range(1)), 0x5A);
  std::vector<std::uint8_t> data(length, 0x33);
  zr::CDesCipher cipher;
  for (auto _ : state) {
    cipher.Process(data, data, key, true);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

BENCHMARK(ProcessBytes)->Args({4096, 8})->Args({64000, 8})->Args({64000, 16});

}  // namespace

BENCHMARK_MAIN();
