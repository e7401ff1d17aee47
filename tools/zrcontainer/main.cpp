// zrcontainer: maintenance of song containers over the reader and writers the programs use.
//
//   zrcontainer info FILE                      kind, stream table, sizes, codes
//   zrcontainer extract FILE DIR               video.avi, track1.wav, track2.wav (.zrv) or
//                                              <name>.mpg (.zrd), written into DIR
//   zrcontainer pack-zrv OUT AVI [WAV1] [WAV2] writes a .zrv ("-" for a missing track)
//   zrcontainer scramble-zrd IN OUT            writes a ZRD001 .zrd of an MPEG-2 program stream
//
// Every command takes --key KEY, the ContainerKey text as ZR.ini holds it; without it the venue's
// ZR.ini (in ZR_PROGRAM_FOLDER or beside the program) gives the key.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/container/container_file.h"
#include "shared/container/song_file_reader.h"
#include "shared/container/zrd_header.h"
#include "shared/container/zrd_writer.h"
#include "shared/container/zrv_directory.h"
#include "shared/container/zrv_writer.h"
#include "shared/settings/venue_settings.h"
#include "tools/tool_args/tool_args.h"

namespace fs = std::filesystem;
using namespace zr::container;

namespace {

constexpr int kOk = 0, kFailed = 1;

constexpr const char* kUsageText =
    "zrcontainer info FILE [--key KEY]\n"
    "       zrcontainer extract FILE DIR [--key KEY]\n"
    "       zrcontainer pack-zrv OUT AVI [WAV1|-] [WAV2|-] [--key KEY]\n"
    "       zrcontainer scramble-zrd IN OUT [--key KEY]\n"
    "(-- before the files when one begins with '-')";

// Appended only when the reader reports kWrongKey, not for other failures.
constexpr const char* kKeyHint =
    " (the container key is likely wrong: give it with --key or set ContainerKey in ZR.ini)";

// Why a container cannot be read, with the key named when it is the likely cause.
std::string WhyUnreadable(const CContainerFile& in, const ContainerKeyBytes& key) {
  std::uint8_t magic[8] = {};
  // A failed read returns a negative count, which is clamped to 0 so the span is empty rather than
  // huge.
  const FileKind kind = ClassifyMagic({magic, std::size_t(std::max<std::int64_t>(in.ReadAt(0, magic, 8), 0))});
  if (kind == FileKind::kPlain) return "not a song container";
  if (kind == FileKind::kZrv) {
    ZrvDirectory dir;
    const ZrvError error = ReadZrvDirectory(in, key, dir);
    return std::string(DescribeZrvError(error)) + (error == ZrvError::kWrongKey ? kKeyHint : "");
  }
  // Anything that is neither plain nor ZRV is read as a ZRD head here.
  std::vector<std::uint8_t> head(kZrdHeadLength);
  ZrdHead zrd;
  const ZrdError error = ReadZrdHead(in, key, zrd, head);
  return std::string(DescribeZrdError(error)) + (error == ZrdError::kWrongKey ? kKeyHint : "");
}

const char* KindName(std::uint8_t kind) {
  return kind == kKindVideo ? "video" : kind == kKindTrack1 ? "track 1" : kind == kKindTrack2 ? "track 2" : "unknown";
}

int Info(const fs::path& file, const ContainerKeyBytes& key) {
  CContainerFile in;
  if (!in.OpenRead(file)) {
    std::cerr << "zrcontainer: cannot open " << file.string() << ": " << std::strerror(errno) << "\n";
    return kFailed;
  }
  // kZrvHeaderSize bytes are read, though ClassifyMagic only needs the leading magic.
  std::uint8_t head[kZrvHeaderSize] = {};
  const std::int64_t got = in.ReadAt(0, head, sizeof head);
  const FileKind kind = ClassifyMagic({head, std::size_t(std::max<std::int64_t>(got, 0))});
  if (kind == FileKind::kZrv) {
    ZrvDirectory dir;
    const ZrvError error = ReadZrvDirectory(in, key, dir);
    std::printf("kind: ZRV001\n");
    // These three errors leave no usable table, so nothing of the directory is printed. Later
    // errors still print what was read and fail at the final check.
    if (error == ZrvError::kShortFile || error == ZrvError::kCipher || error == ZrvError::kWrongKey) {
      std::printf("error: %s\n", WhyUnreadable(in, key).c_str());
      return kFailed;
    }
    std::printf("layout marker: %u\n", dir.table.layoutMarker);
    for (int i = 0; i < 3; ++i)
      std::printf("position %d: kind %u (%s) offset %u length %u\n", i + 1, dir.table.kinds[i],
                  KindName(dir.table.kinds[i]), dir.table.offsets[i], dir.table.lengths[i]);
    // The AVI block header is shown only when the video stream exists and neither its header nor
    // the table was rejected.
    if (dir.video.present && error != ZrvError::kBadAviHeader && error != ZrvError::kBadTable) {
      const ZrvAviBlockHeader& a = dir.avi;
      std::printf("video: rebuilt %u, head %u (packed %u), movie %u (stored %u), index at %u size %u (packed %u)\n",
                  a.rebuiltSize, a.headSize, a.packedHeadSize, a.movieSize, dir.storedMovieBytes,
                  a.indexPosition, a.indexChunkSize, a.packedIndexSize);
    }
    if (error != ZrvError::kNone) {
      std::printf("error: %s\n", DescribeZrvError(error));
      return kFailed;
    }
    return kOk;
  }
  if (kind == FileKind::kZrd1 || kind == FileKind::kZrd2) {
    CSongFileReader reader;
    reader.SetContainerKey(key);
    reader.SetThreaded(false);
    int dvd = 0;
    // Open returns 2 for a ZRD it could read. Any other result is explained by WhyUnreadable on
    // the already open file.
    if (reader.Open(file.string(), 0, 0, &dvd) != 2) {
      std::printf("kind: %s\nerror: %s\n", kind == FileKind::kZrd1 ? "ZRD001" : "ZRD002",
                  WhyUnreadable(in, key).c_str());
      return kFailed;
    }
    std::printf("kind: %s\ncode 1: %08X\ncode 2: %08X\ndata length: %llu\nDVD material: %d\n",
                kind == FileKind::kZrd1 ? "ZRD001" : "ZRD002", reader.Codes().code1, reader.Codes().code2,
                static_cast<unsigned long long>(reader.GetZrdSize()), dvd);
    return kOk;
  }
  CSongFileReader reader;
  int dvd = 0;
  // The result of Open is ignored: the reader is opened only to fill the DVD-material value.
  reader.Open(file.string(), 0, 0, &dvd);
  std::printf("kind: plain\nsize: %lld\nDVD material: %d\n", static_cast<long long>(in.Size()), dvd);
  return kOk;
}

// A killed run leaves its output as "<name><extension>.part" (CAtomicOutput): the next run that
// writes such files into `folder` removes those no writer holds, as the pages do.
void RemoveKilledRunsParts(const fs::path& folder, std::initializer_list<std::string_view> extensions) {
  for (const std::string_view extension : extensions) {
    // An empty extension, as from an output name without one, is skipped. An empty folder, as from
    // a bare file name, means the current directory.
    if (!extension.empty()) RemoveAbandonedPartFiles(folder.empty() ? fs::path(".") : folder, extension);
  }
}

// Copies one stream of the reader into `target` through `get`.
template <typename Get>
bool Save(const fs::path& target, std::uint64_t size, Get get) {
  CAtomicOutput out(target);
  if (!out.Create()) return false;
  // Copies in 1 MiB pieces: a 2.5 MiB stream is read as 1 MiB, 1 MiB and then 0.5 MiB.
  std::vector<std::uint8_t> buffer(1 << 20);
  for (std::uint64_t p = 0; p < size;) {
    std::uint32_t got = 0;
    const std::uint32_t n = std::uint32_t(std::min<std::uint64_t>(buffer.size(), size - p));
    // A read that returns no bytes is a failure, so a short stream cannot loop forever. An early
    // return skips Commit.
    if (get(p, n, buffer.data(), &got) != 1 || got == 0) return false;
    if (!out.File().WriteAt(p, buffer.data(), got)) return false;
    p += got;
  }
  std::printf("%s (%llu bytes)\n", target.string().c_str(), static_cast<unsigned long long>(size));
  return out.Commit();
}

int Extract(const fs::path& file, const fs::path& folder, const ContainerKeyBytes& key) {
  std::error_code error;
  // The error code keeps create_directories from throwing, and it is not checked. A folder that
  // cannot be made only shows up when a later Save fails.
  fs::create_directories(folder, error);
  RemoveKilledRunsParts(folder, {".avi", ".wav", ".mpg"});
  CSongFileReader reader;
  reader.SetContainerKey(key);
  reader.SetThreaded(false);
  // Open returns 2 for a ZRD, which is saved as one MPEG file, and 1 for a ZRV, which is split
  // into its streams.
  const int kind = reader.Open(file.string(), 0, 0, nullptr);
  if (kind == 2) {
    fs::path name = file.filename();
    name.replace_extension(".mpg");
    return Save(folder / name, reader.GetZrdSize(), [&](auto... a) { return reader.GetZrdData(a...); }) ? kOk : kFailed;
  }
  if (kind != 1) {
    CContainerFile in;
    std::cerr << "zrcontainer: " << file << " is not a readable container";
    if (in.OpenRead(file)) std::cerr << ": " << WhyUnreadable(in, key);
    std::cerr << "\n";
    return kFailed;
  }
  if (reader.HasVideo() &&
      !Save(folder / "video.avi", reader.GetAviSize(), [&](auto... a) { return reader.GetAviData(a...); }))
    return kFailed;
  for (int track = 1; track <= 2; ++track) {
    // tracks is indexed from 0, so track 1 is tracks[0].
    if (!reader.Directory().tracks[track - 1].present) continue;
    // The reader serves one WAV at a time. Each track is chosen by setting the preference and
    // reopening, and ChosenTrack confirms the reader took that track and did not fall back to the
    // other one.
    reader.SetTrackPreference(track, false);
    if (reader.Open(file.string(), 0, 0, nullptr) != 1 || reader.ChosenTrack() != track) return kFailed;
    const fs::path name = folder / ("track" + std::to_string(track) + ".wav");
    if (!Save(name, reader.GetWavSize(), [&](auto... a) { return reader.GetWavData(a...); })) return kFailed;
  }
  return kOk;
}

int PackZrv(const std::vector<std::string>& args, const ContainerKeyBytes& key) {
  // main passes only 3 to 5 positional words here, so args[1] and args[2] exist and args[3] and
  // args[4] are optional.
  const fs::path out = args[1], avi = args[2];
  std::optional<fs::path> wav1, wav2;
  if (args.size() > 3 && args[3] != "-") wav1 = args[3];
  if (args.size() > 4 && args[4] != "-") wav2 = args[4];
  // For "out/song.zrv" this clears abandoned ".zrv" part files in "out".
  RemoveKilledRunsParts(out.parent_path(), {out.extension().string()});
  ZrvWriteOptions options;
  options.key = key;
  // Progress text arrives as UTF-16 and is printed as UTF-8, one line each.
  options.status = [](std::u16string_view text) { std::cout << zr::text::Utf16ToUtf8(text) << "\n"; };
  if (WriteZrvContainer(out, avi, wav1 ? &*wav1 : nullptr, wav2 ? &*wav2 : nullptr, options) != 1) return kFailed;
  // The new file is read back with the same key, so the exit status also says whether it can be
  // read.
  return Info(out, key);
}

int ScrambleZrd(const fs::path& in, const fs::path& out, const ContainerKeyBytes& key) {
  // Clears part files left by killed runs for the output's extension before writing, as PackZrv
  // does.
  RemoveKilledRunsParts(out.parent_path(), {out.extension().string()});
  ZrdWriteOptions options;
  options.key = key;
  const ZrdWriteResult result = WriteZrdFile(in, out, options);
  std::cout << zr::text::Utf16ToUtf8(result.status) << "\n";
  return result.ok ? kOk : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const zr::tools::ToolArguments arguments = zr::tools::ParseToolArguments(argc, argv, {"--key"});
  if (arguments.help || !arguments.error.empty()) return zr::tools::ReportUsage("zrcontainer", kUsageText, arguments);
  const std::vector<std::string>& args = arguments.positional;
  const auto keyText = arguments.values.find("--key");
  // The --key text takes precedence. Without it, DefaultContainerKey supplies the key.
  const ContainerKeyBytes key =
      keyText != arguments.values.end() ? zr::settings::CipherKeyFromText(keyText->second) : DefaultContainerKey();
  const std::string command = args.empty() ? std::string() : args[0];
  if (command == "info" && args.size() == 2) return Info(args[1], key);
  if (command == "extract" && args.size() == 3) return Extract(args[1], args[2], key);
  // The word count includes the command: OUT and AVI are required, and up to two WAV paths or "-"
  // may follow.
  if (command == "pack-zrv" && args.size() >= 3 && args.size() <= 5) return PackZrv(args, key);
  if (command == "scramble-zrd" && args.size() == 3) return ScrambleZrd(args[1], args[2], key);
  // Reached for no command, an unknown one, or a known command with the wrong count, each with its
  // own message.
  return zr::tools::ReportUsage("zrcontainer", kUsageText,
                                zr::tools::CommandLineError(command, {"info", "extract", "pack-zrv", "scramble-zrd"}));
}
