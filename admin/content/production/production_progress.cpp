/*
 * Turns elapsed seconds and the current row index into progress figures, and renders them into the
 * label's text with a small placeholder formatter.
 */
#include "admin/content/production/production_progress.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace zr::admin {

ProgressFigures ComputeProgress(std::int64_t elapsedSeconds, int index) {
  if (elapsedSeconds < 0) elapsedSeconds = 0;
  ProgressFigures figures;
  figures.days = int(elapsedSeconds / 86400);
  figures.hours = int(elapsedSeconds / 3600 % 24);
  figures.minutes = int(elapsedSeconds / 60 % 60);
  // Example: 7,500 s at index 3 gives 0 days, 2 hours, 5 minutes and 125 / 3 minutes per song,
  // shown as 41.7.
  figures.perSong = index > 0 ? double(elapsedSeconds / 60) / index : 0.0;
  return figures;
}

std::u16string FormatProgress(std::u16string_view format, std::initializer_list<double> values) {
  const std::vector<double> list(values);
  std::size_t next = 0;
  auto take = [&] { return next < list.size() ? list[next++] : 0.0; };
  std::u16string out;
  for (std::size_t i = 0; i < format.size();) {
    char buffer[64];
    if (format.substr(i, 2) == u"%d") {
      // Values are rounded to the nearest whole number, half away from zero, so 2.5 prints as 3.
      std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(std::llround(take())));
      i += 2;
    } else if (format.substr(i, 4) == u"%.1f") {
      std::snprintf(buffer, sizeof buffer, "%.1f", take());
      i += 4;
    } else {
      out += format[i++];
      continue;
    }
    for (const char* p = buffer; *p; ++p) out += char16_t(*p);
  }
  return out;
}

}  // namespace zr::admin
