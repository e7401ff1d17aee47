// Our own output to a PulseAudio sound server (PipeWire's PulseAudio server too): a GstAudioSink
// that hands the server its samples one after another and takes its time from the samples it has
// handed on less those the server still holds.
#pragma once

namespace media {

/// The element's factory name.
inline constexpr const char* kServerSinkFactory = "zrpulsesink";

/// Registers "zrpulsesink" in-process, ranked above the stock PulseAudio sink so that the automatic
/// audio sink picks it whenever a sound server answers (called by EnsureGstreamer).
void RegisterServerSinkElement();

}  // namespace media
