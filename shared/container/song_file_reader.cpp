// Ring ownership (no lock guards a ring; each value has one writer):
//   read-ahead thread: fillIndex, endOfData, sets filled, clears seekRequest, ringTrack; during a
//                      seek it also resets readIndex.
//   serving side:      readIndex and ringStart (except during a seek, while it waits), raises
//                      seekRequest, clears filled.
// The thread publishes its ring writes with a release store of fillIndex; the serving side hands
// consumed space back with a release store of readIndex. A seek is a request the serving side
// raises and then waits for, so the two sides never move the indices at the same time.
#include "shared/container/song_file_reader.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstring>

using namespace zr::container;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

constexpr milliseconds kFirstFillLimit{40000};
constexpr milliseconds kServerCheck{40};
constexpr std::uint64_t kTrackSwitchGuard = 20480;
constexpr std::uint64_t kFillStep = 4 * kZrdPieceSize;

const char* StreamErrorText(int id) {
  return id == 0 ? "GetAviData Error" : id == 1 ? "GetWavData Error" : "GetZrdData Error";
}

// Lowers the calling thread's scheduling priority (Linux nice values are per thread).
void LowerPriority(int steps) {
  const pid_t tid = static_cast<pid_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  if (errno == 0) ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), std::min(current + steps, 19));
}

}  // namespace

CSongFileReader::CSongFileReader()
    : zrdHead_(kZrdHeadLength), key_(DefaultContainerKey()) {
  rings_[kVideo] = std::make_unique<Ring>(kVideoRingSize);
  rings_[kAudio] = std::make_unique<Ring>(kAudioRingSize);
  rings_[kZrd] = std::make_unique<Ring>(kZrdRingSize);
  directCache_.bytes.resize(PieceCache::kSize);
}

CSongFileReader::~CSongFileReader() { Close(); }

void CSongFileReader::SetStreaming(bool on) { streaming_.store(on); }

void CSongFileReader::SetTrackPreference(int preferredTrack, bool follow) {
  preferredTrack_.store(preferredTrack == 2 ? 2 : 1);
  follow_.store(follow);
}

void CSongFileReader::SetThreaded(bool on) { threaded_.store(on); }

void CSongFileReader::SetContainerKey(const ContainerKeyBytes& key) { key_ = key; }

void CSongFileReader::SetReadSeamForTesting(ReadSeam seam) { seam_ = std::move(seam); }

// ---- opening ----------------------------------------------------------------------------------

int CSongFileReader::Open(const std::string& path, int fixedTrack, int swapFlag, int* dvdFlag) {
  Close();
  fixedTrack_ = fixedTrack;
  swapFlag_ = swapFlag ? 1 : 0;
  songThreaded_ = threaded_.load();
  if (dvdFlag) *dvdFlag = 0;
  if (path.empty() || path.size() > kMaxPathLength) return 0;
  path_ = path;
  if (!direct_.OpenRead(path)) return 0;
  direct_.SetPositionedRead(seam_.read);
  std::uint8_t first[kZrvHeaderSize];
  const std::int64_t got = direct_.ReadAt(0, first, sizeof first);
  if (got != std::int64_t(sizeof first)) {
    // Too short for a container; still sniffed as a plain file.
    if (dvdFlag && got > 0) *dvdFlag = SniffPlainDvdFlag({first, std::size_t(got)});
    direct_.Close();
    return 0;
  }
  kind_ = ClassifyMagic(first);
  int result = 0;
  if (kind_ == FileKind::kZrd1 || kind_ == FileKind::kZrd2) {
    result = OpenZrd(dvdFlag);
  } else if (kind_ == FileKind::kZrv) {
    result = OpenZrv();
  } else {
    std::vector<std::uint8_t> sniff(kDvdSniffLength);
    const std::int64_t sniffed = direct_.ReadAt(0, sniff.data(), sniff.size());
    if (dvdFlag && sniffed > 0) *dvdFlag = SniffPlainDvdFlag({sniff.data(), std::size_t(sniffed)});
  }
  if (result == 0) Close();
  return result;
}

int CSongFileReader::OpenZrv() {
  if (ReadZrvDirectory(direct_, key_, zrv_) != ZrvError::kNone) return 0;
  const bool has1 = zrv_.tracks[0].present;
  const bool has2 = zrv_.tracks[1].present;
  if (has1 || has2) {
    int chosen;
    if (fixedTrack_ != 0) {
      chosen = has1 ? 1 : 2;
    } else {
      int wanted = preferredTrack_.load();
      if (swapFlag_) wanted = 3 - wanted;
      chosen = (wanted == 1 ? has1 : has2) ? wanted : 3 - wanted;
    }
    // Both heads are deciphered now, so the head stays right after a track switch. The chosen
    // track must have one; another track without one is left out.
    for (int t = 1; t <= 2; ++t) {
      ZrvStream& track = zrv_.tracks[t - 1];
      if (!track.present) continue;
      std::vector<std::uint8_t>& head = audioHeads_[t - 1];
      head.assign(kAudioHeadLength, 0);
      if (track.length < kAudioHeadLength ||
          direct_.ReadAt(track.offset, head.data(), head.size()) != std::int64_t(head.size()) ||
          !DecipherBlocks(key_, head.data(), head.size(), head.data())) {
        if (t == chosen) return 0;
        track.present = false;
        head.clear();
      }
    }
    chosenTrack_.store(chosen);
  }
  open_.store(true);
  if (songThreaded_ && !StartThreads()) return 0;
  return 1;
}

int CSongFileReader::OpenZrd(int* dvdFlag) {
  ZrdHead zrd;
  if (ReadZrdHead(direct_, key_, zrd, zrdHead_) != ZrdError::kNone) return 0;
  codes_ = zrd.codes;
  zrdDataLength_ = zrd.dataLength;
  zrdHeadLength_ = zrd.headLength;

  if (dvdFlag) {
    const std::span<const std::uint8_t> head(zrdHead_.data(), zrdHeadLength_);
    int flag = FindPrivateStream1(head) ? 1 : 0;
    if (!flag && FirstSequenceHeaderWidth(head) >= 700) flag = 1;
    if (!flag && zrdDataLength_ > zrdHeadLength_) {
      std::vector<std::uint8_t> more(std::min<std::uint64_t>(kDvdSniffLength, zrdDataLength_ - zrdHeadLength_));
      PieceCache cache;
      cache.bytes.resize(PieceCache::kSize);
      const std::int64_t n = ReadStored(kZrd, 0, direct_, cache, zrdHeadLength_, more.data(), more.size());
      if (n > 0 && FindPrivateStream1({more.data(), std::size_t(n)})) flag = 1;
    }
    *dvdFlag = flag;
  }
  open_.store(true);
  if (songThreaded_ && !StartThreads()) return 0;
  return 2;
}

// ---- stream mapping -----------------------------------------------------------------------------

std::uint64_t CSongFileReader::RingBegin(StreamId id) const {
  switch (id) {
    case kVideo: return zrv_.avi.headSize;
    case kAudio: return kAudioHeadLength;
    case kZrd: return zrdHeadLength_;
  }
  return 0;
}

std::uint64_t CSongFileReader::DataEnd(StreamId id, int track) const {
  switch (id) {
    case kVideo: return std::uint64_t(zrv_.avi.headSize) + zrv_.storedMovieBytes;
    case kAudio: return track >= 1 && track <= 2 ? zrv_.tracks[track - 1].length : 0;
    case kZrd: return zrdDataLength_;
  }
  return 0;
}

std::int64_t CSongFileReader::ReadStored(StreamId id, int track, const CContainerFile& file,
                                         PieceCache& cache, std::uint64_t position,
                                         std::uint8_t* out, std::size_t count) const {
  const std::uint64_t end = DataEnd(id, track);
  if (position >= end) return 0;
  count = std::size_t(std::min<std::uint64_t>(count, end - position));
  if (id == kVideo) return file.ReadAt(zrv_.movieFileOffset + (position - zrv_.avi.headSize), out, count);
  if (id == kAudio) return file.ReadAt(zrv_.tracks[track - 1].offset + position, out, count);

  // .zrd data after the head.
  if (kind_ == FileKind::kZrd2) {
    const std::int64_t n = file.ReadAt(kZrdHeaderSize + position, out, count);
    if (n > 0) ApplyMask(out, std::size_t(n), ZrdMask(codes_));
    return n;
  }
  // ZRD001: start codes were replaced on the 64,000-byte grid after the head, so whole grid pieces
  // are read and restored, whatever range is asked for. Runs of pieces are read with one call: on
  // this platform a read call costs about as much as copying 20 KB.
  auto pieceOf = [](std::uint64_t p) { return (p - kZrdHeadLength) / kZrdPieceSize; };
  auto pieceStartOf = [](std::uint64_t piece) { return kZrdHeadLength + piece * kZrdPieceSize; };
  // Reads the stored bytes [from, from + length) (whole pieces but perhaps the data's last one) and
  // restores them piece by piece; bytes read or -1.
  auto readPieces = [&](std::uint64_t from, std::uint8_t* to, std::size_t length) -> std::int64_t {
    const std::int64_t n = file.ReadAt(kZrdHeaderSize + from, to, length);
    if (n < 0) return -1;
    for (std::size_t at = 0; at < std::size_t(n); at += kZrdPieceSize)
      RestoreStartCodes(to + at, std::min(kZrdPieceSize, std::size_t(n) - at), codes_);
    return n;
  };
  std::size_t done = 0;
  while (done < count) {
    const std::uint64_t p = position + done;
    const std::uint64_t piece = pieceOf(p);
    const std::uint64_t pieceStart = pieceStartOf(piece);
    const bool cached = piece >= cache.piece && piece < cache.piece + cache.pieces;
    if (!cached && p == pieceStart && end - p <= count - done) {
      // The range runs to the end of the data: read and restore it in place.
      const std::int64_t n = readPieces(p, out + done, count - done);
      if (n < 0) return -1;  // a read error fails the whole range, not only its rest
      return std::int64_t(done) + n;
    }
    const std::size_t wholePieces = !cached && p == pieceStart ? (count - done) / kZrdPieceSize : 0;
    if (wholePieces > 0) {
      // Whole pieces wanted: read and restore them in place.
      const std::size_t length = wholePieces * kZrdPieceSize;
      const std::int64_t n = readPieces(p, out + done, length);
      if (n < 0) return -1;
      done += std::size_t(n);
      if (std::size_t(n) < length) return std::int64_t(done);
      continue;
    }
    if (!cached) {
      // A run of pieces from this one, so that the reads that follow find theirs here too. They
      // are kept as stored and restored as far as reads reach into them.
      cache.pieces = 0;
      cache.piece = piece;
      const std::size_t length = std::size_t(std::min<std::uint64_t>(cache.bytes.size(), end - pieceStart));
      const std::int64_t n = file.ReadAt(kZrdHeaderSize + pieceStart, cache.bytes.data(), length);
      if (n < 0) return -1;
      if (std::size_t(n) < length) {
        // The file is shorter than it was: serve what was read and keep nothing.
        for (std::size_t at = 0; at < std::size_t(n); at += kZrdPieceSize)
          RestoreStartCodes(cache.bytes.data() + at, std::min(kZrdPieceSize, std::size_t(n) - at), codes_);
        const std::size_t have = std::size_t(n) > p - pieceStart ? std::size_t(n) - std::size_t(p - pieceStart) : 0;
        const std::size_t take = std::min(have, count - done);
        std::memcpy(out + done, cache.bytes.data() + (p - pieceStart), take);
        return std::int64_t(done + take);
      }
      cache.pieces = (length + kZrdPieceSize - 1) / kZrdPieceSize;
      cache.end = pieceStart + length;
      cache.restored.fill(0);
    }
    // Within one piece: what is restored already is copied, the rest restored while it is copied.
    const std::size_t k = std::size_t(piece - cache.piece);
    std::uint8_t* const bytes = cache.bytes.data() + k * kZrdPieceSize;
    const std::size_t pieceLength = std::size_t(std::min<std::uint64_t>(kZrdPieceSize, cache.end - pieceStart));
    const std::size_t from = std::size_t(p - pieceStart);
    const std::size_t to = std::min(pieceLength, from + (count - done));
    std::size_t& restored = cache.restored[k];
    std::size_t at = from;
    if (at < restored) {
      const std::size_t n = std::min(to, restored) - at;
      std::memcpy(out + done, bytes + at, n);
      at += n;
    }
    if (at < to) {
      if (restored < at) RestoreStartCodesCopy(bytes, pieceLength, restored, at, nullptr, codes_);
      RestoreStartCodesCopy(bytes, pieceLength, at, to, out + done + (at - from), codes_);
      restored = to;
    }
    done += to - from;
  }
  return std::int64_t(done);
}

// ---- read-ahead threads ---------------------------------------------------------------------------

bool CSongFileReader::StartThreads() {
  const bool streams[3] = {kind_ == FileKind::kZrv && zrv_.video.present,
                           kind_ == FileKind::kZrv && chosenTrack_.load() != 0,
                           kind_ == FileKind::kZrd1 || kind_ == FileKind::kZrd2};
  for (int id = 0; id < 3; ++id) {
    if (!streams[id]) continue;
    CContainerFile own = direct_.Duplicate();
    if (!own.IsOpen()) return false;
    Ring& ring = *rings_[id];
    const int track = id == kAudio ? chosenTrack_.load() : 0;
    ring.readIndex.store(0);
    ring.fillIndex.store(0);
    ring.ringStart.store(RingBegin(StreamId(id)));
    ring.ringTrack.store(track);
    ring.filled.store(false);
    ring.seekRequest.store(false);
    ring.endOfData.store(false);
    ring.readFailed.store(false);
    ring.running.store(true);
    ring.thread = std::thread(&CSongFileReader::ThreadMain, this, StreamId(id), std::move(own));
  }
  for (int id = 0; id < 3; ++id)
    if (streams[id] && !WaitFirstFill(*rings_[id])) return false;
  return true;
}

// Open goes on once the thread has published its first step; the rest of the ring fills while the
// engine builds its graph.
bool CSongFileReader::WaitFirstFill(Ring& ring) {
  std::unique_lock lock(ring.wakeMutex);
  return ring.wakeServer.wait_for(lock, kFirstFillLimit, [&] {
    return ring.filled.load() || ring.fillIndex.load(std::memory_order_acquire) != 0;
  });
}

void CSongFileReader::StopThreads() {
  for (auto& ring : rings_) {
    {
      std::lock_guard lock(ring->wakeMutex);
      ring->running.store(false);
    }
    ring->wakeThread.notify_all();
    ring->wakeServer.notify_all();
  }
  for (auto& ring : rings_) {
    if (ring->thread.joinable()) ring->thread.join();
    ring->running.store(false);
  }
}

void CSongFileReader::ThreadMain(StreamId id, CContainerFile file) {
  Ring& ring = *rings_[id];
  // Named, so that a stalled or busy reader is found in top and gdb (and by the tests).
  ::pthread_setname_np(::pthread_self(), kReadAheadThreadName);
  LowerPriority(id == kZrd ? 2 : 1);
  PieceCache cache;
  if (id == kZrd) cache.bytes.resize(PieceCache::kSize);
  int track = ring.ringTrack.load();
  std::uint64_t fillPosition = ring.ringStart.load();  // stream position of the byte at fillIndex
  std::uint32_t fill = 0;

  while (ring.running.load()) {
    const bool seeking = ring.seekRequest.load(std::memory_order_acquire);
    if (seeking) {
      // The serving side waits meanwhile: the indices are ours to reset.
      if (id == kAudio) track = chosenTrack_.load();
      ring.ringTrack.store(track);
      fillPosition = ring.ringStart.load();
      fill = 0;
      ring.readIndex.store(0, std::memory_order_relaxed);
      ring.fillIndex.store(0, std::memory_order_release);
      ring.endOfData.store(false);
      ring.readFailed.store(false);
      ring.filled.store(false);
    }
    const bool filling = !ring.filled.load(std::memory_order_acquire);
    if (filling) {
      const std::uint64_t end = DataEnd(id, track);
      const std::uint32_t read = ring.readIndex.load(std::memory_order_acquire);
      const std::uint32_t held = (fill + ring.size - read) % ring.size;
      std::uint64_t free = ring.size - 1 - held;
      free = std::min<std::uint64_t>(free, end > fillPosition ? end - fillPosition : 0);
      bool ended = fillPosition >= end;
      while (free > 0 && !ended && !ring.seekRequest.load(std::memory_order_relaxed) && ring.running.load()) {
        // In steps, each published at once, so that a waiting read goes on before the whole
        // free space is filled. The step is a whole number of .zrd grid pieces.
        std::size_t piece = std::size_t(std::min<std::uint64_t>({free, ring.size - fill, kFillStep}));
        if (kind_ == FileKind::kZrd1 && fillPosition > kZrdHeadLength) {
          // A step that starts inside a grid piece (after the ring's end or a seek split one)
          // ends on the grid, so that the steps after it read whole pieces in place again.
          const std::uint64_t into = (fillPosition - kZrdHeadLength) % kZrdPieceSize;
          if (into != 0) piece = std::min<std::size_t>(piece, kFillStep - into);
        }
        const std::int64_t got = ReadStored(id, track, file, cache, fillPosition, ring.bytes.data() + fill, piece);
        // A failed read stops the filling there; it is not the end of the data.
        if (got < 0) ring.readFailed.store(true, std::memory_order_release);
        const std::size_t n = got > 0 ? std::size_t(got) : 0;
        fill = std::uint32_t((fill + n) % ring.size);
        fillPosition += n;
        free -= n;
        {
          std::lock_guard lock(ring.wakeMutex);
          ring.fillIndex.store(fill, std::memory_order_release);
        }
        ring.wakeServer.notify_all();
        if (n < piece) ended = true;
        if (free == 0 && !ended) {
          // The ring is full as far as it was free. While the reads keep up with the filling
          // (a whole step has been consumed meanwhile), go on in the same burst instead of
          // waiting for the ring to fall to a third.
          const std::uint32_t nowRead = ring.readIndex.load(std::memory_order_acquire);
          const std::uint32_t nowHeld = (fill + ring.size - nowRead) % ring.size;
          const std::uint64_t more = std::min<std::uint64_t>(ring.size - 1 - nowHeld, end - fillPosition);
          if (more >= std::min<std::uint64_t>(kFillStep, end - fillPosition)) free = more;
        }
      }
      if (fillPosition >= end) ended = true;
      if (ended) ring.endOfData.store(true, std::memory_order_release);
      ring.filled.store(true, std::memory_order_release);
    }
    {
      std::lock_guard lock(ring.wakeMutex);
      if (seeking) ring.seekRequest.store(false, std::memory_order_release);
    }
    ring.wakeServer.notify_all();
    // Sleeps until the serving side asks for more or Close stops it: each of them changes its
    // flag under the mutex and wakes the thread, so no request is missed and no timer is needed.
    // Polling here (spinning, or waking every few milliseconds) cost the CPU the decoders need
    // on a loaded machine.
    auto wanted = [&] { return !ring.running.load() || ring.seekRequest.load() || !ring.filled.load(); };
    std::unique_lock lock(ring.wakeMutex);
    ring.wakeThread.wait(lock, wanted);
  }
}

// ---- serving ------------------------------------------------------------------------------------

void CSongFileReader::ReportServeFailure(const char* what, const char* why) {
  serveFailures_.fetch_add(1);
  std::fprintf(stderr, "%s: %s (%s)\n", what, why, path_.c_str());
}

bool CSongFileReader::RequestSeek(Ring& ring, std::uint64_t position, Clock::time_point deadline) {
  if (!ring.seekRequest.load(std::memory_order_acquire)) {
    ring.ringStart.store(position, std::memory_order_relaxed);
    {
      std::lock_guard lock(ring.wakeMutex);
      ring.seekRequest.store(true, std::memory_order_release);
    }
    ring.wakeThread.notify_all();
  }
  std::unique_lock lock(ring.wakeMutex);
  return ring.wakeServer.wait_until(lock, deadline, [&] {
    return !ring.seekRequest.load(std::memory_order_acquire) || !ring.running.load();
  }) && !ring.seekRequest.load();
}

// A read the thread cannot deliver in time, or that its failed read stopped, fails (`failed`); a
// read that Close cuts short does not.
std::size_t CSongFileReader::ServeFromRing(StreamId id, std::uint64_t position, std::size_t count,
                                           std::uint8_t* out, bool* failed) {
  Ring& ring = *rings_[id];
  const Clock::time_point deadline = Clock::now() + seam_.serveLimit;
  std::size_t copied = 0;
  while (copied < count && ring.running.load()) {
    const std::uint64_t q = position + copied;
    // A seek left unanswered by an earlier read is waited for before the indices are touched.
    if (ring.seekRequest.load(std::memory_order_acquire) && !RequestSeek(ring, q, deadline)) break;
    const std::uint64_t start = ring.ringStart.load(std::memory_order_relaxed);
    const std::uint32_t read = ring.readIndex.load(std::memory_order_relaxed);
    const std::uint32_t fill = ring.fillIndex.load(std::memory_order_acquire);
    const std::uint32_t held = (fill + ring.size - read) % ring.size;
    const bool wrongTrack = id == kAudio && ring.ringTrack.load() != chosenTrack_.load();
    if (wrongTrack || q < start || q - start >= ring.size - 1) {
      if (!RequestSeek(ring, q, deadline)) break;
      continue;
    }
    if (q >= start + held) {
      if (ring.endOfData.load(std::memory_order_acquire)) {
        if (ring.readFailed.load(std::memory_order_acquire)) {
          *failed = true;
          ReportServeFailure(StreamErrorText(id), "the song file could not be read");
        }
        break;
      }
      // Ahead of what the thread has read: ask for a refill and wait for it.
      {
        std::lock_guard lock(ring.wakeMutex);
        ring.filled.store(false, std::memory_order_release);
      }
      ring.wakeThread.notify_all();
      auto answered = [&] {
        return ring.filled.load() || !ring.running.load() ||
               ring.fillIndex.load(std::memory_order_acquire) != fill;
      };
      {
        std::unique_lock lock(ring.wakeMutex);
        ring.wakeServer.wait_for(lock, kServerCheck, answered);
      }
      if (Clock::now() >= deadline) break;
      continue;
    }
    const std::size_t take = std::size_t(std::min<std::uint64_t>(count - copied, start + held - q));
    const std::uint32_t at = std::uint32_t((read + (q - start)) % ring.size);
    const std::size_t first = std::min<std::size_t>(take, ring.size - at);
    std::memcpy(out + copied, ring.bytes.data() + at, first);
    std::memcpy(out + copied + first, ring.bytes.data(), take - first);
    copied += take;
    if (streaming_.load()) {
      // Consumed up to the end of the copy, skipped bytes included.
      const std::uint64_t consumed = q + take - start;
      ring.ringStart.store(q + take, std::memory_order_relaxed);
      ring.readIndex.store(std::uint32_t((read + consumed) % ring.size), std::memory_order_release);
      const std::uint32_t left = std::uint32_t(held - consumed);
      if (!ring.endOfData.load() && left <= ring.size / 3 && ring.filled.load()) {
        {
          std::lock_guard lock(ring.wakeMutex);
          ring.filled.store(false, std::memory_order_release);
        }
        ring.wakeThread.notify_all();
      }
    }
  }
  if (copied < count && !*failed && ring.running.load() && Clock::now() >= deadline) {
    *failed = true;
    ReportServeFailure(StreamErrorText(id), "read-ahead did not answer in time");
  }
  return copied;
}

std::size_t CSongFileReader::ServeRange(StreamId id, std::uint64_t position, std::size_t count,
                                        std::uint8_t* out, bool* failed) {
  const int track = id == kAudio ? chosenTrack_.load() : 0;
  const std::uint64_t end = DataEnd(id, track);
  if (position >= end) return 0;
  count = std::size_t(std::min<std::uint64_t>(count, end - position));
  if (songThreaded_) return ServeFromRing(id, position, count, out, failed);
  const std::int64_t n = ReadStored(id, track, direct_, directCache_, position, out, count);
  if (n < 0) {
    *failed = true;
    return 0;
  }
  return std::size_t(n);
}

int CSongFileReader::GetAviData(std::uint64_t position, std::uint32_t count, std::uint8_t* out,
                                std::uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!out) return 1;
  std::lock_guard serving(rings_[kVideo]->serveMutex);
  if (!open_.load() || !zrv_.video.present) return 1;
  const ZrvAviBlockHeader& avi = zrv_.avi;
  if (position >= avi.rebuiltSize) return 1;
  bool failed = false;
  std::uint64_t p = position;
  const std::uint64_t stop = position + count;
  while (p < stop && p < avi.rebuiltSize && !failed) {
    std::uint8_t* dst = out + (p - position);
    const std::size_t want = std::size_t(stop - p);
    std::size_t got = 0;
    if (p >= avi.indexPosition) {
      const std::uint64_t at = p - avi.indexPosition;
      got = at < zrv_.index.size() ? std::min<std::size_t>(want, zrv_.index.size() - at) : 0;
      std::memcpy(dst, zrv_.index.data() + at, got);
      if (got == 0) break;
    } else if (p < avi.headSize) {
      got = std::min<std::size_t>(want, avi.headSize - p);
      std::memcpy(dst, zrv_.head.data() + p, got);
    } else {
      const std::size_t span = std::size_t(std::min<std::uint64_t>(want, avi.indexPosition - p));
      got = ServeRange(kVideo, p, span, dst, &failed);
      if (got < span) {
        // Not stored (past the movie data) or not delivered: zeros, up to the index.
        std::memset(dst + got, 0, span - got);
        got = span;
      }
    }
    p += got;
  }
  if (failed) return 0;
  if (p < stop) std::memset(out + (p - position), 0, std::size_t(stop - p));
  if (bytesRead) *bytesRead = count;
  return 1;
}

int CSongFileReader::GetWavData(std::uint64_t position, std::uint32_t count, std::uint8_t* out,
                                std::uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!out) return 1;
  std::lock_guard serving(rings_[kAudio]->serveMutex);
  const int track = chosenTrack_.load();
  if (!open_.load() || track == 0) return 1;
  const std::vector<std::uint8_t>& head = audioHeads_[track - 1];
  const std::uint64_t size = zrv_.tracks[track - 1].length;
  if (position >= size) return 1;
  std::size_t done = 0;
  if (position < head.size()) {
    done = std::min<std::size_t>(count, head.size() - position);
    std::memcpy(out, head.data() + position, done);
  }
  bool failed = false;
  if (done < count) done += ServeRange(kAudio, position + done, count - done, out + done, &failed);
  if (!songThreaded_) rings_[kAudio]->ringStart.store(position + done);
  if (failed) return 0;
  if (bytesRead) *bytesRead = std::uint32_t(done);
  return 1;
}

int CSongFileReader::GetZrdData(std::uint64_t position, std::uint32_t count, std::uint8_t* out,
                                std::uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  if (!out) return 1;
  std::lock_guard serving(rings_[kZrd]->serveMutex);
  if (!open_.load() || (kind_ != FileKind::kZrd1 && kind_ != FileKind::kZrd2)) return 1;
  if (position >= zrdDataLength_) return 1;
  std::size_t done = 0;
  if (position < zrdHeadLength_) {
    done = std::min<std::size_t>(count, zrdHeadLength_ - position);
    std::memcpy(out, zrdHead_.data() + position, done);
  }
  bool failed = false;
  if (done < count) done += ServeRange(kZrd, position + done, count - done, out + done, &failed);
  if (failed) return 0;
  std::memset(out + done, 0, count - done);
  if (bytesRead) *bytesRead = count;
  return 1;
}

// ---- tracks and sizes ---------------------------------------------------------------------------

int CSongFileReader::SelectTrack(int mode) {
  if (fixedTrack_ == 1) return 1;
  if (fixedTrack_ == 2) return 2;
  const int current = chosenTrack_.load();
  if (!open_.load() || kind_ != FileKind::kZrv || current == 0) return kSwitchElsewhere;
  const bool has1 = zrv_.tracks[0].present;
  const bool has2 = zrv_.tracks[1].present;
  const bool elsewhere = zrv_.table.layoutMarker == kZrvLayoutMarker && !(has1 && has2);
  auto songNumber = [&](int track) { return swapFlag_ ? 3 - track : track; };
  if (rings_[kAudio]->ringStart.load() <= kTrackSwitchGuard)
    return elsewhere ? kSwitchElsewhere : songNumber(current);
  auto present = [&](int track) { return track == 1 ? has1 : has2; };
  int next = current;
  if (mode == 0) {
    if (present(3 - current)) next = 3 - current;
  } else {
    const int wanted = mode == 1 ? (swapFlag_ ? 2 : 1) : (swapFlag_ ? 1 : 2);
    if (present(wanted)) next = wanted;
  }
  chosenTrack_.store(next);
  const int result = songNumber(next);
  if (follow_.load()) preferredTrack_.store(result);
  return elsewhere ? kSwitchElsewhere : result;
}

int CSongFileReader::HasVideo() const { return open_.load() && zrv_.video.present ? 1 : 0; }

int CSongFileReader::HasWav() const { return open_.load() && chosenTrack_.load() != 0 ? 1 : 0; }

std::uint64_t CSongFileReader::GetAviSize() const {
  return open_.load() && zrv_.video.present ? zrv_.avi.rebuiltSize : 0;
}

std::uint64_t CSongFileReader::GetWavSize() const {
  const int track = chosenTrack_.load();
  return open_.load() && track != 0 ? zrv_.tracks[track - 1].length : 0;
}

std::uint64_t CSongFileReader::GetZrdSize() const {
  return open_.load() && (kind_ == FileKind::kZrd1 || kind_ == FileKind::kZrd2) ? zrdDataLength_ : 0;
}

// ---- closing ------------------------------------------------------------------------------------

void CSongFileReader::Close() {
  open_.store(false);
  streaming_.store(false);
  StopThreads();
  // A read still being served ends now that the threads have stopped; wait for it before the
  // song's state goes.
  std::scoped_lock serving(rings_[kVideo]->serveMutex, rings_[kAudio]->serveMutex, rings_[kZrd]->serveMutex);
  direct_.Close();
  directCache_.pieces = 0;
  kind_ = FileKind::kPlain;
  zrv_ = ZrvDirectory{};
  audioHeads_[0].clear();
  audioHeads_[1].clear();
  chosenTrack_.store(0);
  codes_ = ZrdCodes{};
  zrdDataLength_ = 0;
  zrdHeadLength_ = 0;
  path_.clear();
  for (auto& ring : rings_) {
    ring->readIndex.store(0);
    ring->fillIndex.store(0);
    ring->ringStart.store(0);
    ring->filled.store(false);
    ring->seekRequest.store(false);
    ring->endOfData.store(false);
    ring->readFailed.store(false);
  }
}
