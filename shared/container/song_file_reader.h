// Opens one song file for the playback engine and serves it as byte streams read by position: the
// rebuilt AVI and the chosen WAV track of a .zrv, or the restored MPEG-2 program stream of a .zrd.
// Each stream is normally fed by a read-ahead thread that keeps a ring filled ahead of the reads;
// in direct mode the file is read on demand instead.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shared/container/container_cipher.h"
#include "shared/container/container_file.h"
#include "shared/container/container_formats.h"
#include "shared/container/zrd_header.h"
#include "shared/container/zrv_directory.h"

class CSongFileReader {
 public:
  static constexpr std::uint32_t kVideoRingSize = 1000000;
  static constexpr std::uint32_t kAudioRingSize = 500000;
  static constexpr std::uint32_t kZrdRingSize = 2000000;
  static constexpr std::size_t kMaxPathLength = 511;
  /// The name of each read-ahead thread (at most 15 characters, as Linux keeps them).
  static constexpr const char* kReadAheadThreadName = "zr-read-ahead";
  /// SelectTrack's answer when the engine must switch tracks by other means.
  static constexpr int kSwitchElsewhere = 1000;

  CSongFileReader();
  virtual ~CSongFileReader();
  CSongFileReader(const CSongFileReader&) = delete;
  CSongFileReader& operator=(const CSongFileReader&) = delete;

  /// 1 = .zrv opened, 2 = .zrd opened, 0 = a plain file or a failure. `fixedTrack` 0 = both song
  /// versions present, 1 or 2 = only that one; `swapFlag` 1 = the vocal version is on track 2.
  /// `dvdFlag` (may be null) tells whether the MPEG data looks like DVD material.
  int Open(const std::string& path, int fixedTrack, int swapFlag, int* dvdFlag);
  /// Stops the read-ahead threads (returning only after they have ended) and forgets the song.
  void Close();

  /// Reads consume the rings from now on (on) or leave them untouched (off).
  void SetStreaming(bool on);
  /// The preferred track (1 vocal, 2 backing) for the next Open and whether a switch changes it.
  void SetTrackPreference(int preferredTrack, bool follow);
  /// Read-ahead threads (on, the default) or direct reads (off) for the next Open.
  void SetThreaded(bool on);
  /// The key the containers are scrambled with (the venue's ContainerKey by default).
  void SetContainerKey(const zr::container::ContainerKeyBytes& key);

  /// Test seam, kept from song to song; set it while no song is open.
  ///  - `read` replaces pread for every read of the song file once Open has opened it: Open's own
  ///    reads on the calling thread, the read-ahead threads and direct reads. It gets the song's
  ///    descriptor and answers as pread does (bytes read, or -1 with errno). To simulate a stalled
  ///    disk it may block, but it must return before Close can (Close waits for the threads).
  ///  - `serveLimit` is how long a read-ahead read waits for its thread before it fails.
  struct ReadSeam {
    zr::container::CContainerFile::PositionedRead read;
    std::chrono::milliseconds serveLimit{20000};
  };
  void SetReadSeamForTesting(ReadSeam seam);

  /// mode 0 toggles, 1 takes the vocal, 2 the backing version; returns the track now playing in
  /// the song's numbering (1 vocal, 2 backing), or kSwitchElsewhere.
  int SelectTrack(int mode);

  int HasVideo() const;
  int HasWav() const;
  std::uint64_t GetAviSize() const;
  std::uint64_t GetWavSize() const;
  std::uint64_t GetZrdSize() const;

  /// Copies up to `count` bytes of the stream from `position`. Result 1; 0 when the bytes cannot
  /// be had: the file cannot be read, or in read-ahead mode the thread did not deliver them within
  /// the serve limit (20 s). The video and .zrd streams zero-fill what lies past the stored data
  /// and report the whole count; the audio stream reports the bytes it copied.
  int GetAviData(std::uint64_t position, std::uint32_t count, std::uint8_t* destination,
                 std::uint32_t* bytesRead);
  int GetWavData(std::uint64_t position, std::uint32_t count, std::uint8_t* destination,
                 std::uint32_t* bytesRead);
  int GetZrdData(std::uint64_t position, std::uint32_t count, std::uint8_t* destination,
                 std::uint32_t* bytesRead);

  // Inspection, for the engine's diagnostics, the maintenance tool and tests.
  bool IsOpen() const { return open_.load(); }
  zr::container::FileKind Kind() const { return kind_; }
  /// The chosen WAV track of the container (1 or 2), 0 when none.
  int ChosenTrack() const { return chosenTrack_.load(); }
  int PreferredTrack() const { return preferredTrack_.load(); }
  const zr::container::ZrvDirectory& Directory() const { return zrv_; }
  const zr::container::ZrdCodes& Codes() const { return codes_; }
  /// Reads that failed in read-ahead mode (reported on standard error, never in a window).
  unsigned ServeFailures() const { return serveFailures_.load(); }

 private:
  enum StreamId { kVideo = 0, kAudio = 1, kZrd = 2 };

  // One read-ahead ring. The indices and flags have one writer each (see song_file_reader.cpp);
  // the mutex and condition variables only put a side to sleep and wake it, they guard no data.
  struct Ring {
    explicit Ring(std::uint32_t size) : bytes(size), size(size) {}
    std::vector<std::uint8_t> bytes;
    const std::uint32_t size;
    std::atomic<std::uint32_t> readIndex{0};
    std::atomic<std::uint32_t> fillIndex{0};
    std::atomic<std::uint64_t> ringStart{0};
    std::atomic<bool> filled{false};
    std::atomic<bool> seekRequest{false};
    std::atomic<bool> endOfData{false};
    std::atomic<bool> readFailed{false};  // the thread's last read failed (it stopped there)
    std::atomic<bool> running{false};
    std::atomic<int> ringTrack{0};  // audio: the track whose bytes the ring holds
    std::thread thread;
    std::mutex wakeMutex;
    std::condition_variable wakeThread;
    std::condition_variable wakeServer;
    std::mutex serveMutex;  // one serving call at a time per stream
  };

  // What a thread or a direct read needs to map stream positions to file bytes.
  struct PieceCache {
    static constexpr std::size_t kPieces = 4;
    static constexpr std::size_t kSize = kPieces * zr::container::kZrdPieceSize;
    std::vector<std::uint8_t> bytes;  // 64,000-byte grid pieces of a ZRD001 as stored, kSize bytes
    std::uint64_t piece = 0;          // the first of them
    std::uint64_t pieces = 0;         // how many are held (0: none)
    std::uint64_t end = 0;            // the stream position after the last byte held
    std::array<std::size_t, kPieces> restored{};  // per piece: its bytes before this are restored
  };

  int OpenZrv();
  int OpenZrd(int* dvdFlag);
  bool StartThreads();
  bool WaitFirstFill(Ring& ring);
  void StopThreads();
  void ThreadMain(StreamId id, zr::container::CContainerFile file);

  std::uint64_t RingBegin(StreamId id) const;
  std::uint64_t DataEnd(StreamId id, int track) const;
  /// Stored bytes of stream `id` (track `track` for audio) from `position`, restored; bytes read
  /// or -1.
  std::int64_t ReadStored(StreamId id, int track, const zr::container::CContainerFile& file,
                          PieceCache& cache, std::uint64_t position, std::uint8_t* out,
                          std::size_t count) const;
  /// Serves [position, position + count) of the ring-fed part of a stream; bytes copied.
  std::size_t ServeRange(StreamId id, std::uint64_t position, std::size_t count, std::uint8_t* out,
                         bool* failed);
  std::size_t ServeFromRing(StreamId id, std::uint64_t position, std::size_t count,
                            std::uint8_t* out, bool* failed);
  bool RequestSeek(Ring& ring, std::uint64_t position,
                   std::chrono::steady_clock::time_point deadline);
  void ReportServeFailure(const char* what, const char* why);

  std::unique_ptr<Ring> rings_[3];
  std::vector<std::uint8_t> zrdHead_;  // 64,000 bytes, allocated once
  PieceCache directCache_;

  // Settings kept from song to song.
  std::atomic<int> preferredTrack_{1};
  std::atomic<bool> follow_{true};
  std::atomic<bool> threaded_{true};
  zr::container::ContainerKeyBytes key_;
  ReadSeam seam_;

  // Per song.
  std::string path_;
  bool songThreaded_ = true;  // the mode this song was opened in
  std::atomic<bool> open_{false};
  std::atomic<bool> streaming_{false};
  zr::container::FileKind kind_ = zr::container::FileKind::kPlain;
  int fixedTrack_ = 0;
  int swapFlag_ = 0;
  zr::container::ZrvDirectory zrv_;
  std::vector<std::uint8_t> audioHeads_[2];  // deciphered first bytes of each present track
  std::atomic<int> chosenTrack_{0};
  zr::container::ZrdCodes codes_;
  std::uint64_t zrdDataLength_ = 0;
  std::size_t zrdHeadLength_ = 0;
  // The song file as Open opened and checked it. Direct reads use it; each read-ahead thread reads
  // through its own duplicate, never through the path, which may name another file by then.
  zr::container::CContainerFile direct_;
  std::atomic<unsigned> serveFailures_{0};
};
