#include "framecut/app/splitter.h"

#include <algorithm>
#include <cstdio>
#include <vector>
#include <system_error>

#include "framecut/app/ini.h"
#include "framecut/compose/bmp.h"
#include "platform/system/profile_ini.h"
#include "platform/system/replace_file.h"

namespace zr::framecut {

std::string_view TrimSpaces(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string FrameFileName(int frame_index) {
  char name[32];
  std::snprintf(name, sizeof name, "IMG%05d.bmp", frame_index);
  return name;
}

std::string DescribeGif(cGIF& reader, const std::filesystem::path& path) {
  if (!reader.Init(path)) return {};
  try {
    reader.MoveLast();
  } catch (const SplitterError&) {
    // A damaged file still shows the images met before the damage.
  }
  const int count = std::max(reader.FrameIndex() + 1, 1);
  return std::to_string(reader.ScreenWidth()) + " x " + std::to_string(reader.ScreenHeight()) +
         " (像素)   " + ", " + std::to_string(count) + "帧     ";
}

std::string FolderFromBrowse(std::string_view chosen) {
  std::string folder(chosen);
  folder += '/';
  for (std::size_t at; (at = folder.find("//")) != std::string::npos;) folder.erase(at, 1);
  return folder;
}

std::string AutoOutputFolder(std::string_view gif_path) {
  const std::string_view path = TrimSpaces(gif_path);
  if (path.empty()) return {};
  return std::string(path) + ".ifl/";
}

void MakeDir(std::string_view path) {
  std::error_code ignored;
  std::filesystem::create_directories(std::filesystem::path(path), ignored);
}

std::string GetGreeting(int month, int day) {
  char key[8];
  std::snprintf(key, sizeof key, "%02d-%02d", month, day);
  const std::string_view today = key;
  if (today == "12-25") return "圣诞快乐! :-)           ";
  if (today == "01-01") return "新年快乐! :-)";
  if (today == "02-14") return "情人节快乐 (^*^)";
  // The two birthdays of the program's makers.
  if (today == "05-17") return "祝作者生日快乐! :-)";
  if (today == "10-23") return "祝作者生日快乐! (^_^)";
  return {};
}

namespace {

std::string SizeInWords(std::uint64_t bytes) {
  char text[32];
  if (bytes >= (std::uint64_t{1} << 30)) {
    std::snprintf(text, sizeof text, "%.1fGB", static_cast<double>(bytes) / (1 << 30));
  } else {
    std::snprintf(text, sizeof text, "%.1fMB", static_cast<double>(bytes) / (1 << 20));
  }
  return text;
}

}  // namespace

std::optional<std::string> SplitOutputRefusal(int frames, int screen_width, int screen_height,
                                              std::uint64_t image_pixels) {
  const std::uint64_t screen = static_cast<std::uint64_t>(std::max(screen_width, 0)) *
                               static_cast<std::uint64_t>(std::max(screen_height, 0));
  const std::uint64_t count = static_cast<std::uint64_t>(std::max(frames, 1));
  // Within 64-bit range: the screen is at most 2^32 pixels and the frames fewer than 2^31.
  const std::uint64_t output = count * screen;
  const std::uint64_t per_image_pixel = (output + kSplitPixelsPerImagePixel - 1) / kSplitPixelsPerImagePixel;
  if (output <= kFreeSplitPixels || per_image_pixel <= image_pixels) return std::nullopt;
  const std::uint64_t bitmap_bytes = 54 + static_cast<std::uint64_t>(AlignRow4(screen_width)) * screen_height;
  return "Gif动画要写出的位图过大: " + std::to_string(frames) + "帧, 每帧" + std::to_string(screen_width) + " x " +
         std::to_string(screen_height) + "像素, 共" + SizeInWords(count * bitmap_bytes) + ", 而其图像在屏幕上只有" +
         std::to_string(image_pixels) + "像素 (最多写出图像像素的" + std::to_string(kSplitPixelsPerImagePixel) +
         "倍, 至少" + std::to_string(kFreeSplitPixels) + "像素)";
}

std::uint64_t SplitOutputBytes(int frames, int screen_width, int screen_height, std::string_view output_folder) {
  const std::uint64_t count = static_cast<std::uint64_t>(std::max(frames, 0));
  const std::uint64_t bitmap = 54 + static_cast<std::uint64_t>(AlignRow4(std::max(screen_width, 0))) *
                                        static_cast<std::uint64_t>(std::max(screen_height, 0));
  // A line "IMG00000=" + folder + "IMG00000.bmp" + CRLF a frame, and the header lines.
  const std::uint64_t list = 64 + count * (output_folder.size() + 23);
  return count * bitmap + list;
}

std::optional<std::string> SplitFileRefusal(std::uint64_t output_bytes, std::uint64_t file_bytes) {
  // Within 64-bit range: a file is far below 2^52 bytes.
  if (output_bytes <= kFreeSplitBytes || output_bytes <= file_bytes * kSplitBytesPerFileByte) return std::nullopt;
  return "Gif动画要写出的位图过大: 共" + SizeInWords(output_bytes) + ", 而文件只有" + std::to_string(file_bytes) +
         "字节 (最多写出文件大小的" + std::to_string(kSplitBytesPerFileByte) + "倍, 至少" +
         SizeInWords(kFreeSplitBytes) + ")";
}

std::optional<std::string> SplitSpaceRefusal(std::uint64_t output_bytes, std::uint64_t available,
                                             std::string_view output_folder) {
  if (output_bytes <= available) return std::nullopt;
  return "输出文件夹空间不足: " + std::string(output_folder) + " 需要" + SizeInWords(output_bytes) + ", 只剩" +
         SizeInWords(available);
}

std::optional<std::uint64_t> AvailableSpace(const std::string& folder) {
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  if (error) return std::nullopt;
  return static_cast<std::uint64_t>(space.available);
}

bool WriteFramesList(std::string_view output_folder, std::string_view file, int count) {
  clsINI ini;
  ini.SetINIFile(file);
  // One pass over the file for the whole list: thousands of frames, each written on its own,
  // would read and rewrite the file once a frame.
  std::vector<clsINI::Setting> settings = {{"Header", "Type", "Framecut Frames"},
                                           {"Header", "版本", "2.0"},
                                           {"Header", "Count", std::to_string(count)}};
  settings.reserve(settings.size() + static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    std::string key = FrameFileName(i);
    key.resize(key.size() - 4);  // "IMG00000"
    settings.push_back({"Frames", std::move(key), std::string(output_folder) + FrameFileName(i)});
  }
  return ini.SaveSettings(settings);
}

SplitOutcome SplitFrames(cGIF& reader, const SplitSettings& settings,
                         const std::function<void(int)>& on_frame) {
  SplitOutcome outcome;
  // Counted from the first block, whatever an earlier split or description left behind, and
  // before the canvases are made: the count decides whether the split may go on.
  reader.MoveFirst();
  try {
    reader.MoveLast();
  } catch (const SplitterError&) {
    // The images met before the damage are counted.
  }
  outcome.frame_count = std::max(reader.FrameIndex() + 1, 0);
  const std::uint64_t output_bytes =
      SplitOutputBytes(outcome.frame_count, reader.ScreenWidth(), reader.ScreenHeight(), settings.output_folder);
  auto refusal = SplitOutputRefusal(outcome.frame_count, reader.ScreenWidth(), reader.ScreenHeight(),
                                    reader.ScreenPixelsMet());
  // The frames list names each bitmap on a line of its own: a folder name with a line break
  // (from the GIF's name) would write lines of its own making into the list.
  if (!refusal && !system::CProfileIni::CanHold("Frames", "IMG00000", settings.output_folder)) {
    refusal = "输出文件夹的名字含有换行符, 帧列表无法写入: " + settings.output_folder;
  }
  if (!refusal) refusal = SplitFileRefusal(output_bytes, reader.FileBytes());
  if (!refusal) {
    // A folder whose space cannot be told (one that is missing) fails at its first write instead.
    const auto available = settings.available_space ? settings.available_space(settings.output_folder)
                                                    : AvailableSpace(settings.output_folder);
    if (available) refusal = SplitSpaceRefusal(output_bytes, *available, settings.output_folder);
  }
  if (refusal) {
    outcome.error = SplitterError(kErrSplitTooLarge, std::move(*refusal));
    outcome.error->PrependSource("modMain", "SplitFrames", __LINE__);
    return outcome;
  }

  cBMP compositor;
  compositor.UseSingleColor = settings.use_single_color;
  compositor.TransparentColor = settings.use_single_color ? settings.transparent_color : 0;
  try {
    if (!compositor.Init(reader)) return outcome;
  } catch (SplitterError& error) {
    outcome.error = std::move(error);
    return outcome;
  }

  bool complete = true;
  if (compositor.MoveFirst()) {
    for (int i = 1; i <= outcome.frame_count; ++i) {
      if (on_frame) on_frame(i);
      try {
        if (!compositor.MoveNext()) {
          complete = false;  // the file ended before the counted frames
          break;
        }
        const std::string file = settings.output_folder + FrameFileName(reader.FrameIndex());
        std::error_code cause;
        if (!compositor.Image().SaveAsBitmap(file, &cause)) {
          Raise(kErrFileIo, "路径/文件访问错误: " + file + ": " + system::DescribeWriteError(cause), "modMain",
                "SplitFrames");
        }
      } catch (SplitterError& error) {
        outcome.error = std::move(error);
        complete = false;
        break;
      }
      outcome.frames_saved = reader.FrameIndex() + 1;
    }
  }

  const int listed = complete ? outcome.frame_count : outcome.frames_saved;
  const std::string list = settings.output_folder + std::string(kFramesListName);
  const bool written = WriteFramesList(settings.output_folder, list, listed);
  if (!written && !outcome.error) {
    outcome.error = SplitterError(kErrFileIo, "路径/文件访问错误: " + list);
    outcome.error->PrependSource("modMain", "SplitFrames", __LINE__);
  }
  outcome.ok = written && complete;
  return outcome;
}

}  // namespace zr::framecut
