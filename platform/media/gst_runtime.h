// One start-up place for GStreamer in this process.
#pragma once

namespace media {

/// Initialises GStreamer once and registers this program's own elements; safe to call often.
void EnsureGstreamer();

}  // namespace media
