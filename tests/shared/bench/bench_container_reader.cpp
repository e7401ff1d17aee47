// Read speed of the container reader against a plain pread of the same file, and the time Open
// takes against a pread of the bytes it deciphers.
//
//   bench_container_reader [FOLDER]
//
// Writes a 48 MB MPEG-like stream (packs of 2048 bytes, an eighth of the payload zero bytes, as
// real program streams are full of them), scrambles it into .zrd files with several pairs of codes
// (their shared first byte 0x00, 0x01, 0xFF or 0xBA, a pair the writer draws, a pair without a
// shared byte as files from elsewhere may have) and packs a .zrv of the same size, into FOLDER (a
// temporary folder, removed afterwards, by default; a given FOLDER keeps them for the next run).
// One round warms the page cache; of nine measured rounds the median is printed, since the
// machine may be busy with other work. Each file is read from start to end in 32 KB requests
// through CSongFileReader with read-ahead threads (streaming on), in direct mode, and with pread.
// Then what playing costs: one .zrd and the .zrv read at a song's pace (10 Mbit/s, a request
// every 26 ms) for a few seconds in each mode, as CPU time and context switches of the whole
// process per second of song.
//
// The start-code search is printed; ZR_START_CODE_SEARCH=avx2 (or sse2, scalar) makes a processor
// with AVX-512 measure what one without it does.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "shared/container/container_cipher.h"
#include "shared/container/container_formats.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrd_writer.h"
#include "shared/container/zrv_writer.h"
#include "tests/shared/bench_support/bench_timing.h"
#include "tests/shared/fixtures/avi_builder.h"

namespace fs = std::filesystem;
using namespace zr::container;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kTarget = 48u << 20;
constexpr std::uint32_t kRequest = 32768;
constexpr int kRounds = 9;
const ContainerKeyBytes kKey = {'b', 'e', 'n', 'c', 'h', 'k', 'e', 'y'};

bool WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> FakeProgramStream() {
  std::vector<std::uint8_t> data = zr::fixtures::Pattern(kTarget, 3);
  for (auto& b : data)
    if (b < 0x20) b = 0;
  for (std::size_t at = 0; at + 4 <= data.size(); at += 2048) {
    const std::uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA};
    std::memcpy(&data[at], pack, 4);
  }
  return data;
}

// A ZRD001 of `data` with the given codes, scrambled as the writer does.
bool WriteZrdWithCodes(const fs::path& file, std::vector<std::uint8_t> data, const ZrdCodes& codes) {
  std::uint8_t header[kZrdHeaderSize + 4] = {};
  StoreMagic(header, FileKind::kZrd1);
  std::uint8_t plain[24];
  codes.Serialize(plain);
  if (!EncipherBlocks(kKey, plain, kZrdHeaderCodesSize, header + 8)) return false;
  if (!EncipherBlocks(kKey, data.data(), kZrdHeadLength, data.data())) return false;
  for (std::size_t at = kZrdHeadLength; at < data.size(); at += kZrdPieceSize)
    ReplaceStartCodes(data.data() + at, std::min(kZrdPieceSize, data.size() - at), codes);
  data.insert(data.begin(), header, header + kZrdHeaderSize);
  return WriteBytes(file, data);
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using zr::bench::Median;

// Reads [0, size) in kRequest steps through `read`; MB/s, or 0 when a read fails.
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

// Milliseconds a pread of the 64,000 bytes a .zrd's Open deciphers takes.
double PlainHeadRead(const fs::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY);
  if (fd < 0) return 0;
  std::vector<std::uint8_t> head(kZrdHeadLength);
  const auto start = Clock::now();
  const bool ok = ::pread(fd, head.data(), head.size(), off_t(kZrdHeaderSize)) == ssize_t(head.size());
  const double ms = Seconds(Clock::now() - start) * 1000;
  ::close(fd);
  return ok ? ms : 0;
}

struct Figures {
  std::vector<double> open, threaded, direct, plain, plainHead;
  std::vector<double> threadedRatio, directRatio;  // against the pread of the same round
};

// One round over one container: Open (timed), then the stream read in both modes and with pread,
// in an order that turns with `round`, so that a burst of other work on the machine does not
// always fall on the same one; each ratio compares figures taken moments apart.
bool Round(const fs::path& file, bool zrd, int round, Figures& f) {
  CSongFileReader reader;
  reader.SetContainerKey(kKey);
  auto readAll = [&]() {
    reader.SetStreaming(true);
    const std::uint64_t size = zrd ? reader.GetZrdSize() : reader.GetAviSize();
    return Measure(size, [&](std::uint64_t p, std::uint32_t n, std::uint8_t* out) {
      std::uint32_t got = 0;
      const int r = zrd ? reader.GetZrdData(p, n, out, &got) : reader.GetAviData(p, n, out, &got);
      return r == 1 && got == n;
    });
  };
  const int kind = zrd ? 2 : 1;
  double threaded = 0, direct = 0, plain = 0;
  for (int step = 0; step < 3; ++step) {
    switch ((round + step) % 3) {
      case 0: {
        reader.SetThreaded(true);
        const auto start = Clock::now();
        if (reader.Open(file.string(), 0, 0, nullptr) != kind) return false;
        f.open.push_back(Seconds(Clock::now() - start) * 1000);
        threaded = readAll();
        reader.Close();
        break;
      }
      case 1:
        reader.SetThreaded(false);
        if (reader.Open(file.string(), 0, 0, nullptr) != kind) return false;
        direct = readAll();
        reader.Close();
        break;
      case 2:
        plain = PlainRead(file);
        f.plainHead.push_back(PlainHeadRead(file));
        break;
    }
  }
  if (threaded <= 0 || direct <= 0 || plain <= 0) return false;
  f.threaded.push_back(threaded);
  f.direct.push_back(direct);
  f.plain.push_back(plain);
  f.threadedRatio.push_back(threaded / plain);
  f.directRatio.push_back(direct / plain);
  return true;
}

void Report(const std::string& what, const Figures& f, bool goals) {
  std::printf("%-22s threaded %7.0f MB/s (%.2f%s)  direct %7.0f MB/s (%.2f%s)  pread %7.0f MB/s\n", what.c_str(),
              Median(f.threaded), Median(f.threadedRatio), goals ? ", goal >= 0.65" : "", Median(f.direct),
              Median(f.directRatio), goals ? ", goal >= 0.75" : "", Median(f.plain));
  if (goals)
    std::printf("%-22s Open %.3f ms   pread of its first 64,000 data bytes %.3f ms\n", "", Median(f.open),
                Median(f.plainHead));
  else
    std::printf("%-22s Open %.3f ms\n", "", Median(f.open));
}

// CPU time and context switches of the whole process (every thread) so far.
struct Usage {
  double cpuMs = 0;
  long switches = 0;
  static Usage Now() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000 + double(t.tv_usec) / 1000; };
    return {ms(u.ru_utime) + ms(u.ru_stime), u.ru_nvcsw + u.ru_nivcsw};
  }
};

constexpr double kSongBytesPerSecond = 10e6 / 8;
constexpr double kPacedSeconds = 4;

// Reads from the start at a song's pace for kPacedSeconds; CPU ms and switches per song second.
template <typename Read>
Usage Paced(Read read) {
  std::vector<std::uint8_t> buffer(kRequest);
  const auto interval = std::chrono::duration<double>(kRequest / kSongBytesPerSecond);
  const Usage before = Usage::Now();
  const auto start = Clock::now();
  std::uint64_t p = 0;
  for (int i = 0; Clock::now() - start < std::chrono::duration<double>(kPacedSeconds); ++i, p += kRequest) {
    if (!read(p, buffer.data())) break;
    std::this_thread::sleep_until(start + std::chrono::duration_cast<Clock::duration>(interval * (i + 1)));
  }
  const Usage after = Usage::Now();
  return {(after.cpuMs - before.cpuMs) / kPacedSeconds, long(double(after.switches - before.switches) / kPacedSeconds)};
}

void ReportPlaying(const std::string& what, const fs::path& file, bool zrd) {
  CSongFileReader reader;
  reader.SetContainerKey(kKey);
  auto mode = [&](bool threaded) {
    reader.SetThreaded(threaded);
    if (reader.Open(file.string(), 0, 0, nullptr) != (zrd ? 2 : 1)) return Usage{-1, -1};
    reader.SetStreaming(true);
    const Usage u = Paced([&](std::uint64_t p, std::uint8_t* out) {
      std::uint32_t got = 0;
      return (zrd ? reader.GetZrdData(p, kRequest, out, &got) : reader.GetAviData(p, kRequest, out, &got)) == 1;
    });
    reader.Close();
    return u;
  };
  const Usage threaded = mode(true), direct = mode(false);
  const int fd = ::open(file.c_str(), O_RDONLY);
  const Usage plain = Paced([&](std::uint64_t p, std::uint8_t* out) {
    return ::pread(fd, out, kRequest, off_t(p)) >= 0;
  });
  ::close(fd);
  std::printf("%-22s per second of song: threaded %.2f ms CPU, %ld switches; direct %.2f ms, %ld; pread %.2f ms, %ld\n",
              what.c_str(), threaded.cpuMs, threaded.switches, direct.cpuMs, direct.switches, plain.cpuMs,
              plain.switches);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("zr_bench_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  struct Zrd {
    std::string name;
    ZrdCodes codes;  // all zero: drawn by the writer
  } zrds[] = {
      {"first byte 00", {0, 0x5A3C9600u, 0x0F1E2D00u}},
      {"first byte 01", {0, 0x5A3C9601u, 0x0F1E2D01u}},
      {"first byte FF", {0, 0x5A3C96FFu, 0x0F1E2DFFu}},
      {"first byte BA", {0, 0x5A3C96BAu, 0x0F1E2DBAu}},
      {"no shared byte", {0, 0x11223344u, 0x55667788u}},
      {"drawn by the writer", {}},
  };
  const fs::path mpg = folder / "bench.mpg", avi = folder / "bench.avi", zrv = folder / "bench.zrv";
  auto zrdFile = [&](std::size_t i) { return folder / ("bench" + std::to_string(i) + ".zrd"); };
  // Files left in a given FOLDER by an earlier run are used again.
  if (argc <= 1 || !fs::exists(zrv) || !fs::exists(zrdFile(std::size(zrds) - 1))) {
    const std::vector<std::uint8_t> stream = FakeProgramStream();
    if (!WriteBytes(mpg, stream)) return 1;
    for (std::size_t i = 0; i < std::size(zrds); ++i) {
      if (zrds[i].codes.code1 != 0) {
        if (!WriteZrdWithCodes(zrdFile(i), stream, zrds[i].codes)) return 1;
      } else {
        ZrdWriteOptions options;
        options.key = kKey;
        options.seed = 1;
        if (!WriteZrdFile(mpg, zrdFile(i), options).ok) return 1;
      }
    }
    std::vector<zr::fixtures::AviChunk> chunks;
    for (std::size_t total = 0; total < kTarget; total += 40000 + 8)
      chunks.push_back({chunks.size() % 4 == 3 ? "01wb" : "00dc", zr::fixtures::Pattern(40000, std::uint32_t(chunks.size())), 0});
    if (!WriteBytes(avi, zr::fixtures::BuildAvi(chunks).bytes)) return 1;
    ZrvWriteOptions zrvOptions;
    zrvOptions.key = kKey;
    if (WriteZrvContainer(zrv, avi, nullptr, nullptr, zrvOptions) != 1) return 1;
  }

  std::printf("start-code search: %s (widest here: %s)\n", CodeSearchName(DefaultCodeSearch()),
              CodeSearchAvailable(CodeSearch::kAvx512) ? "avx512" : CodeSearchAvailable(CodeSearch::kAvx2) ? "avx2" : "sse2");
  std::printf("median of %d rounds (ratios: median of each round's figure over its own pread), 32 KB requests, "
              "warm page cache\n", kRounds);
  for (std::size_t i = 0; i < std::size(zrds); ++i) {
    Figures f;
    for (int round = 0; round <= kRounds; ++round) {
      if (!Round(zrdFile(i), true, round, f)) return 1;
      if (round == 0) f = Figures{};  // the warm-up round
    }
    Report(".zrd, " + zrds[i].name, f, true);
  }
  Figures f;
  for (int round = 0; round <= kRounds; ++round) {
    if (!Round(zrv, false, round, f)) return 1;
    if (round == 0) f = Figures{};
  }
  Report(".zrv", f, false);
  ReportPlaying(".zrd, drawn codes", zrdFile(std::size(zrds) - 1), true);
  ReportPlaying(".zrv", zrv, false);
  if (argc <= 1) fs::remove_all(folder);
  return 0;
}
