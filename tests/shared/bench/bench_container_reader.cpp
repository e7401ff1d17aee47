// Sequential read speed of the container reader against a plain pread of the same file.
//
//   bench_container_reader [FOLDER]
//
// Writes a 50 MB .zrd and a 50 MB .zrv into FOLDER (a temporary folder, removed afterwards, by
// default; a given FOLDER keeps them for the next run), reads each
// once to warm the page cache, then reads it from start to end in 32 KB requests: through
// CSongFileReader (read-ahead threads, streaming on) and with pread. The goal is at least half of
// pread's throughput.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <vector>

#include "shared/container/song_file_reader.h"
#include "shared/container/zrd_writer.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/fixtures/avi_builder.h"

namespace fs = std::filesystem;
using namespace zr::container;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kTarget = 50u << 20;
constexpr std::uint32_t kRequest = 32768;

bool WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

// An MPEG-like stream: 2048-byte packs, each opening with a pack start code.
std::vector<std::uint8_t> FakeProgramStream() {
  std::vector<std::uint8_t> data = zr::fixtures::Pattern(kTarget, 3);
  for (std::size_t at = 0; at + 4 <= data.size(); at += 2048) {
    data[at] = 0;
    data[at + 1] = 0;
    data[at + 2] = 1;
    data[at + 3] = 0xBA;
  }
  return data;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Reads [0, size) in kRequest steps through `read`; returns MB/s.
double Measure(std::uint64_t size, const std::function<bool(std::uint64_t, std::uint32_t, std::uint8_t*)>& read) {
  std::vector<std::uint8_t> buffer(kRequest);
  const auto start = Clock::now();
  for (std::uint64_t p = 0; p < size; p += kRequest) {
    const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(kRequest, size - p));
    if (!read(p, n, buffer.data())) {
      std::fprintf(stderr, "read failed at %llu\n", static_cast<unsigned long long>(p));
      return 0;
    }
  }
  return double(size) / (1 << 20) / Seconds(Clock::now() - start);
}

double PlainRead(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  const std::uint64_t size = fs::file_size(file);
  const double speed = Measure(size, [&](std::uint64_t p, std::uint32_t n, std::uint8_t* out) {
    return ::pread(fd, out, n, off_t(p)) == ssize_t(n);
  });
  ::close(fd);
  return speed;
}

void Report(const char* what, double reader, double plain) {
  std::printf("%-5s median of 5: reader %8.1f MB/s   pread %8.1f MB/s   ratio %.2f (goal >= 0.50)\n", what, reader, plain,
              plain > 0 ? reader / plain : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("zr_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const ContainerKeyBytes key = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};

  const fs::path mpg = folder / "bench.mpg", zrd = folder / "bench.zrd";
  const fs::path avi = folder / "bench.avi", zrv = folder / "bench.zrv";
  // Files left in a given FOLDER by an earlier run are used again.
  if (argc <= 1 || !fs::exists(zrd) || !fs::exists(zrv)) {
    if (!WriteBytes(mpg, FakeProgramStream())) return 1;
    ZrdWriteOptions options;
    options.key = key;
    if (!WriteZrdFile(mpg, zrd, options).ok) return 1;
    std::vector<zr::fixtures::AviChunk> chunks;
    for (std::size_t total = 0; total < kTarget; total += 40000 + 8)
      chunks.push_back({chunks.size() % 4 == 3 ? "01wb" : "00dc", zr::fixtures::Pattern(40000, std::uint32_t(chunks.size())), 0});
    if (!WriteBytes(avi, zr::fixtures::BuildAvi(chunks).bytes)) return 1;
    ZrvWriteOptions zrvOptions;
    zrvOptions.key = key;
    if (WriteZrvContainer(zrv, avi, nullptr, nullptr, zrvOptions) != 1) return 1;
  }

  // One round warms the page cache; of the measured rounds the median is reported, since the
  // machine may be busy with other work.
  constexpr int kRounds = 5;
  std::vector<double> speeds[4];
  CSongFileReader reader;
  reader.SetContainerKey(key);
  for (int round = 0; round <= kRounds; ++round) {
    if (reader.Open(zrd.string(), 0, 0, nullptr) != 2) return 1;
    reader.SetStreaming(true);
    const double zrdSpeed = Measure(reader.GetZrdSize(), [&](std::uint64_t p, std::uint32_t n, std::uint8_t* out) {
      std::uint32_t got = 0;
      return reader.GetZrdData(p, n, out, &got) == 1 && got == n;
    });
    const double zrdPlain = PlainRead(zrd);
    if (reader.Open(zrv.string(), 0, 0, nullptr) != 1) return 1;
    reader.SetStreaming(true);
    const double zrvSpeed = Measure(reader.GetAviSize(), [&](std::uint64_t p, std::uint32_t n, std::uint8_t* out) {
      std::uint32_t got = 0;
      return reader.GetAviData(p, n, out, &got) == 1 && got == n;
    });
    const double zrvPlain = PlainRead(zrv);
    reader.Close();
    if (round == 0) continue;
    speeds[0].push_back(zrdSpeed);
    speeds[1].push_back(zrdPlain);
    speeds[2].push_back(zrvSpeed);
    speeds[3].push_back(zrvPlain);
  }
  for (auto& s : speeds) std::sort(s.begin(), s.end());
  Report(".zrd", speeds[0][kRounds / 2], speeds[1][kRounds / 2]);
  Report(".zrv", speeds[2][kRounds / 2], speeds[3][kRounds / 2]);
  if (argc <= 1) fs::remove_all(folder);
  return 0;
}
