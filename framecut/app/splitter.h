// The splitter's work apart from its window: describing a GIF, splitting it into bitmap files with
// a frames list, and the small text rules of the window (output folders, greetings).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "framecut/errors/splitter_error.h"
#include "framecut/gif/gif.h"

namespace zr::framecut {

inline constexpr std::string_view kFramesListName = "frameslist.fcf";

/// `text` without leading and trailing spaces and tabs.
std::string_view TrimSpaces(std::string_view text);

/// "IMG" + the frame number as five digits + ".bmp".
std::string FrameFileName(int frame_index);

/// "w x h (像素)   , n帧     " for the GIF `path` opened in `reader` (n at least 1); empty when no
/// such file exists. Raises when the file is not a GIF.
std::string DescribeGif(cGIF& reader, const std::filesystem::path& path);

/// The output folder for a chosen folder: the path with a '/' added, any "//" then made one.
std::string FolderFromBrowse(std::string_view chosen);
/// The output folder derived from the GIF's path: the trimmed path + ".ifl/"; empty for a blank path.
std::string AutoOutputFolder(std::string_view gif_path);
/// Creates `path` with every missing parent folder; failures (a folder that exists) are ignored.
void MakeDir(std::string_view path);

/// The greeting of the day ("mm-dd"), or an empty text.
std::string GetGreeting(int month, int day);

// A split writes every frame as a whole screen, however little of it the frame's image covers:
// a tiny file with a large screen and many 1 x 1 images would write gigabytes. So a split writes
// at most kSplitPixelsPerImagePixel pixels for each pixel its images put on the screen, or
// kFreeSplitPixels whatever they cover (768 MiB of bitmaps: any ordinary animation, also one that
// changes a few pixels a frame). Animations that update part of the screen a frame stay far
// within the ratio; a frame's canvases (three screens) count as one frame even without images.
inline constexpr std::uint64_t kFreeSplitPixels = std::uint64_t{256} << 20;
inline constexpr std::uint64_t kSplitPixelsPerImagePixel = 256;

/// Empty when splitting `frames` frames of a `screen_width` x `screen_height` screen whose images
/// cover `image_pixels` pixels of it (cGIF::ScreenPixelsMet) stays within the bound above; else
/// the text that refuses it.
std::optional<std::string> SplitOutputRefusal(int frames, int screen_width, int screen_height,
                                              std::uint64_t image_pixels);

// The images' pixels do not bound what a split costs either: one large image of one colour
// takes a few kilobytes of LZW and then pays for hundreds of tiny frames, each a whole screen. So
// the bitmaps and list a split writes are also bounded by the file itself: at most
// kSplitBytesPerFileByte bytes for each byte of the GIF, or kFreeSplitBytes whatever its size
// (the 768 MiB that kFreeSplitPixels allows). A GIF compresses a pixel into a few bits at best,
// and a whole-screen frame costs 3 bytes a pixel, so ordinary animations stay far within it.
inline constexpr std::uint64_t kFreeSplitBytes = kFreeSplitPixels * 3;
inline constexpr std::uint64_t kSplitBytesPerFileByte = 4096;

/// The bytes a split of `frames` frames of a `screen_width` x `screen_height` screen writes into
/// `output_folder`: the bitmaps and the frames list.
std::uint64_t SplitOutputBytes(int frames, int screen_width, int screen_height, std::string_view output_folder);

/// Empty when writing `output_bytes` (SplitOutputBytes) for a GIF of `file_bytes` bytes stays
/// within the bound above; else the text that refuses it.
std::optional<std::string> SplitFileRefusal(std::uint64_t output_bytes, std::uint64_t file_bytes);

/// Empty when `output_bytes` fit into the `available` bytes of the target; else the refusal.
std::optional<std::string> SplitSpaceRefusal(std::uint64_t output_bytes, std::uint64_t available,
                                             std::string_view output_folder);

/// The bytes free for this user on the file system of `folder`; nullopt when it cannot be told.
std::optional<std::uint64_t> AvailableSpace(const std::string& folder);

struct SplitSettings {
  bool use_single_color = true;
  RgbColor transparent_color = 0;
  std::string output_folder;  // ends in '/'
  /// Tells the free space of the output folder (AvailableSpace unless set).
  std::function<std::optional<std::uint64_t>(const std::string&)> available_space;
};

struct SplitOutcome {
  bool ok = false;          // every counted frame was saved and the frames list written
  int frame_count = 0;      // images counted in the file
  int frames_saved = 0;     // bitmaps written, IMG00000 on
  std::optional<SplitterError> error;  // what stopped the split early
};

/// Splits the animation open in `reader` into output_folder + "IMG00000.bmp" ... and writes the
/// frames list. `on_frame` is called with 1, 2 ... before each frame. A frame that cannot be
/// decoded or saved stops the split; the frames list then names the frames saved before it, and
/// a bitmap that could not be saved whole is not left (the error, kErrFileIo, names the cause).
/// A split beyond SplitOutputRefusal's or SplitFileRefusal's bound, into a folder whose name has a
/// line break, or larger than the free space of the output folder, is refused (kErrSplitTooLarge) before anything is written or the
/// canvases are made.
SplitOutcome SplitFrames(cGIF& reader, const SplitSettings& settings,
                         const std::function<void(int)>& on_frame = {});

/// Writes the frames list `file` for `count` frames of `output_folder`; keys of an older list stay.
bool WriteFramesList(std::string_view output_folder, std::string_view file, int count);

}  // namespace zr::framecut
