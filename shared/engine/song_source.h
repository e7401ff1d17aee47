// The graph's source part for one song stream: our reader element over a CSongStream.
#pragma once

#include "platform/media/parts.h"
#include "shared/engine/song_stream.h"

class CSongSource : public media::AsyncReader {
 public:
  /// The stream is not owned; it must outlive the source's time in a graph.
  CSongSource(CSongStream& stream, media::StreamSubtype subtype);
  ~CSongSource() override;

  CSongStream& Stream() const { return stream_; }

 private:
  CSongStream& stream_;
};
