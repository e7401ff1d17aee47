// The compression list: a text file of song codes, one a line, that picks which sources the
// compression page works on and which containers it renames. Lines are 8-bit text (GBK).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zr::production {

/// A list as read: how many lines it has and its codes (each line with every carriage return,
/// line feed, tab and space removed, kept when 6 bytes or longer). A code of exactly 6 bytes is a
/// SongID, a longer one a SrcCode. There is no limit on the number of codes or their length.
struct CompressionList {
  int lines = 0;
  std::vector<std::string> codes;
};

/// Reads a list's bytes. A line ends at a line feed; a NUL byte ends a line's text, as it did for
/// the C string the line was read into. A last line without a line feed counts when not empty.
CompressionList ReadCompressionList(std::string_view bytes);

/// Whether a code names a song by its SongID (exactly 6 bytes) rather than its SrcCode.
inline bool IsSongIdCode(std::string_view code) { return code.size() == 6; }

}  // namespace zr::production
