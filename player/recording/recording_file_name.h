// The name of a new recording: "<folder>\<machine id>_YYYYMMDD HHMMSS.mp3", made unique so that a
// second recording in the same second does not replace the first.
#pragma once

#include <string>

#include "player/queue/queue_file.h"

/// The recording's name for the local time `now`; " (2)", " (3)" ... before ".mp3" when a file of
/// that name exists already.
std::u16string RecordingFileName(const std::u16string& folder, const std::string& machineId,
                                 const zr::player::SystemTime& now);
