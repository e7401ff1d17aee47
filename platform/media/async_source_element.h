// Our own pull-mode source element: a seekable GstBaseSrc reading an IAsyncStream.
#pragma once

#include <gst/gst.h>

#include "platform/media/async_stream.h"

namespace media {

/// Registers the element type "zrasyncsrc" in-process (called by EnsureGstreamer).
void RegisterAsyncSourceElement();

/// A new floating "zrasyncsrc" element reading stream, which must outlive the element's streaming.
GstElement* MakeAsyncSourceElement(IAsyncStream& stream);

}  // namespace media
