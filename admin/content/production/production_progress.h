// The progress label of the production pages: rows done, the time spent and minutes per song.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace zr::admin {

/// The figures of a progress label after `elapsedSeconds` with `index` rows behind.
struct ProgressFigures {
  int days = 0;
  int hours = 0;           // 0-23
  int minutes = 0;         // 0-59
  double perSong = 0.0;    // elapsed whole minutes per row; 0.0 while no row is behind
};

ProgressFigures ComputeProgress(std::int64_t elapsedSeconds, int index);

/// `format` with each "%d" replaced by the next value as a whole number and each "%.1f" by the
/// next value with one decimal; missing values count as 0.
std::u16string FormatProgress(std::u16string_view format, std::initializer_list<double> values);

}  // namespace zr::admin
