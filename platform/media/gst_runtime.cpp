/*
 * Initialises GStreamer and registers this program's own source and sink elements, once per
 * process.
 */
#include "platform/media/gst_runtime.h"

#include <gst/gst.h>

#include <mutex>

#include "platform/media/async_source_element.h"
#include "platform/media/server_sink_element.h"

namespace media {

void EnsureGstreamer() {
  static std::once_flag once;
  // call_once makes concurrent first callers wait until initialisation and registration have
  // finished.
  std::call_once(once, [] {
    gst_init(nullptr, nullptr);
    RegisterAsyncSourceElement();
    RegisterServerSinkElement();
  });
}

}  // namespace media
