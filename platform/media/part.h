// A part (filter) of a graph: one GStreamer element or bin with a name, asked for its interfaces.
#pragma once

#include <gst/gst.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/media/media_types.h"

namespace media {

class Graph;

/// A part of a graph. Interfaces that a part offers are mixed in and found with As<I>().
class Part {
 public:
  /// Takes ownership of element (a floating reference is sunk).
  explicit Part(GstElement* element);
  virtual ~Part();
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  GstElement* Element() const { return element_; }
  const std::string& Name() const { return name_; }
  Graph* Owner() const { return graph_; }

  template <class I>
  I* As() { return dynamic_cast<I*>(this); }

 protected:
  /// Called by the graph once the element is in its pipeline.
  virtual void Joined(Graph& graph) {}
  /// For parts that build their element in the constructor body (sinks a floating reference).
  void Adopt(GstElement* element);

 private:
  friend class Graph;
  GstElement* element_;
  std::string name_;
  Graph* graph_ = nullptr;
};

/// Stream selection on a part that carries several streams of a kind (the audio streams).
class IStreamSelect {
 public:
  virtual ~IStreamSelect() = default;
  virtual long Count() = 0;
  /// Whether stream index is the one playing.
  virtual bool IsEnabled(long index) = 0;
  /// Makes stream index the one playing; kOk, or a failure for an unknown index.
  virtual HResult Enable(long index) = 0;
};

/// Control of the audio switcher: speaker map, input channels, time shift.
class IAudioSwitcherControl {
 public:
  static constexpr int kSpeakerRows = 18;      // one row per input channel count (row 0: mono)
  static constexpr int kSpeakerColumns = 18;   // one 32-bit input-channel mask per output speaker
  using SpeakerMap = std::array<std::uint32_t, kSpeakerRows * kSpeakerColumns>;

  virtual ~IAudioSwitcherControl() = default;
  /// Number of inputs the switcher has.
  virtual HResult GetInputCount(long* count) = 0;
  virtual HResult GetSpeakerConfig(bool* custom, SpeakerMap* map) = 0;
  virtual HResult SetSpeakerConfig(bool custom, const SpeakerMap& map) = 0;
  /// Channels of the playing input (0 before it is known).
  virtual long GetNumberOfInputChannels() = 0;
  /// Moves the audio in time: a negative shift (100-ns units) plays it earlier.
  virtual HResult SetTimeShift(ReferenceTime shift) = 0;
};

/// Makes a part by its name; the built-in ones are "Audio Switcher" and "AVI Splitter".
/// An unknown name gives null, as an outside filter that is not installed.
std::shared_ptr<Part> CreatePart(std::string_view name);

/// Installs a maker for the parts of the given name (the decoder card stand-in adds its own).
void RegisterPart(std::string name, std::function<std::shared_ptr<Part>()> maker);

}  // namespace media
