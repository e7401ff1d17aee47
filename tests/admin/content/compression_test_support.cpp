/*
 * Builds the media, rows and file helpers that the compression tests share. CompressionMedia makes
 * two short MPEG-2 sources with ffmpeg once per process. TestRows holds a plain table of rows, and
 * Hooks turns that table into the callbacks a CompressionRun reads and writes, so a test can check
 * each row's status and done flag afterwards. ProbeStreams and ExtractAvi let a test look inside a
 * finished container. FileText and WriteScript read result files and write the shell-script
 * encoders.
 */
#include "compression_test_support.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <fstream>
#include <iterator>

#include "shared/container/song_file_reader.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tests/shared/fixtures/stream_reads.h"

namespace zr::test {

namespace fs = std::filesystem;

// The function-local static runs the lambda only on the first call, so later tests reuse the same
// paths and ok flag. When ffmpeg is missing, ok stays false and the paths stay empty.
const CompressionSources& CompressionMedia() {
  static const CompressionSources media = [] {
    CompressionSources made;
    if (!zr::fixtures::HaveFfmpeg()) return made;
    const fs::path folder = fs::path(ZR_TEST_BINARY_DIR) / "fixtures" / "compression";
    fs::create_directories(folder);
    made.twoTracks = folder / "two_tracks.mpg";
    made.oneTrack = folder / "one_track.mpg";
    const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=size=352x288:rate=25:duration=2"};
    auto tone = [](int hz) {
      return std::vector<std::string>{"-f", "lavfi", "-i",
                                      "sine=frequency=" + std::to_string(hz) + ":duration=2:sample_rate=48000"};
    };
    // MakeFileOnce hands the lambda a partial path to write to; the lambda's result is the ffmpeg
    // call's success.
    auto make = [&](const fs::path& target, int tracks) {
      return zr::fixtures::MakeFileOnce(target, [&](const fs::path& partial) {
        std::vector<std::string> args = video;
        for (int t = 0; t < tracks; ++t) {
          // The first track is a 440 Hz tone and the second an 880 Hz tone, so the two tracks of
          // the two-track source differ.
          const auto input = tone(t == 0 ? 440 : 880);
          args.insert(args.end(), input.begin(), input.end());
        }
        // Each lavfi input holds one stream, so input i is stream i. For tracks = 2 this adds
        // "-map 0 -map 1 -map 2": the video first, then both tones.
        for (int i = 0; i <= tracks; ++i) args.insert(args.end(), {"-map", std::to_string(i)});
        args.insert(args.end(), {"-c:v", "mpeg2video", "-b:v", "1500k", "-c:a", "mp2", "-b:a", "128k", "-f", "mpeg",
                                 partial.string()});
        return zr::fixtures::Ffmpeg(args);
      });
    };
    // Because && short-circuits, the one-track source is not made when the two-track one fails.
    made.ok = make(made.twoTracks, 2) && make(made.oneTrack, 1);
    return made;
  }();
  return media;
}

// status starts as one empty string per row and done as all false; the tests compare against these
// values for rows the run never touched.
TestRows::TestRows(std::vector<fs::path> files, fs::path target)
    : sources(std::move(files)), status(sources.size()), done(sources.size(), false), targetFolder(std::move(target)) {}

zr::production::CompressionRunHooks TestRows::Hooks() {
  zr::production::CompressionRunHooks hooks;
  // Every hook captures this, so the TestRows must outlive the run and must not be moved while it
  // runs. Rows are indexed without bounds checks, so the run must stay below rowCount.
  hooks.rowCount = [this] { return static_cast<int>(sources.size()); };
  hooks.sourcePath = [this](int row) { return sources[row]; };
  hooks.rowDone = [this](int row) { return static_cast<bool>(done[row]); };
  hooks.setRowDone = [this](int row) { done[row] = true; };
  hooks.setStatus = [this](int row, const std::u16string& text) { status[row] = text; };
  hooks.showProgress = [](int) {};
  // Only the message text is kept; the second argument is dropped.
  hooks.message = [this](const std::u16string& text, const std::u16string&) { messages.push_back(text); };
  hooks.srcCodeOfSongId = [this](const std::u16string& id) -> std::optional<std::u16string> {
    const auto found = srcCodes.find(id);
    if (found == srcCodes.end()) return std::nullopt;
    return found->second;
  };
  // The name comes from the source's stem, so /source/A0012345.mpg becomes <target>/A0012345.zrv.
  hooks.targetPath = [this](const fs::path& source) {
    return targetFolder / (source.stem().string() + ".zrv");
  };
  return hooks;
}

// With csv=p=0, each stream prints one line such as "mpeg4,video". Lines are trimmed to drop a
// trailing \r, and blank lines are skipped. If ffprobe cannot start or stalls past 60 s, the list
// comes back short or empty.
std::vector<std::string> ProbeStreams(const fs::path& file) {
  QProcess probe;
  probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_type,codec_name", "-of", "csv=p=0",
                          QString::fromStdString(file.string())});
  probe.waitForFinished(60000);
  std::vector<std::string> streams;
  for (const QByteArray& line : probe.readAllStandardOutput().split('\n'))
    if (!line.trimmed().isEmpty()) streams.push_back(line.trimmed().toStdString());
  return streams;
}

bool ExtractAvi(const fs::path& zrv, const fs::path& out) {
  CSongFileReader reader;
  // Open must return exactly 1 and the container must hold video; otherwise nothing is written.
  if (reader.Open(zrv.string(), 0, 0, nullptr) != 1 || !reader.HasVideo()) return false;
  // ReadAll pulls GetAviSize() bytes through GetAviData in 64 KiB (1 << 16) chunks.
  const auto avi = zr::fixtures::ReadAll(reader.GetAviSize(), 1 << 16, [&](auto p, auto n, auto* dst, auto* got) {
    return reader.GetAviData(p, n, dst, got);
  });
  reader.Close();
  return zr::fixtures::WriteFileBytes(out, avi);
}

std::string FileText(const fs::path& file) {
  // A missing file leaves the stream failed, so the iterator range is empty and the result is "".
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteScript(const fs::path& file, const std::string& body) {
  std::ofstream(file) << "#!/bin/sh\n" << body;
  // owner_all replaces the file's permission bits, so the script can be read, written and run by
  // its owner only.
  fs::permissions(file, fs::perms::owner_all);
}

}  // namespace zr::test
