/*
 * Routes message boxes through one process-wide sink that programs and tests can swap. Without a
 * sink, the text goes to standard error and the box's default button is the answer.
 */
#include "platform/system/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/system/text_codec.h"

namespace zr::system {
namespace {

// The one process-wide sink, like the desktop the real message boxes appear on.
std::mutex g_sink_mutex;
MessageBoxSink g_sink;

int DefaultAnswer(unsigned style) {
  // The low four bits hold the button set. Example: kMbYesNo | kMbIconQuestion | kMbDefButton2 is
  // 0x124, which gives 0x4 and so kIdNo. An OK/Cancel box answers OK.
  switch (style & 0xF) {
    case kMbYesNo:
    case kMbYesNoCancel:
      return (style & kMbDefButton2) != 0 ? kIdNo : kIdYes;
    default:
      return kIdOk;
  }
}

}  // namespace

int ShowMessageBox(const std::u16string& text, const std::u16string& caption, unsigned style) {
  MessageBoxSink sink;
  {
    std::lock_guard lock(g_sink_mutex);
    // The sink is copied under the lock and called outside it, so a sink can show boxes, or swap
    // the sink, without a deadlock.
    sink = g_sink;
  }
  MessageBoxRequest request{text, caption, style};
  if (sink) return sink(request);
  std::fprintf(stderr, "[%s] %s\n", text::Utf16ToUtf8(caption).c_str(), text::Utf16ToUtf8(text).c_str());
  return DefaultAnswer(style);
}

MessageBoxSink SetMessageBoxSink(MessageBoxSink sink) {
  std::lock_guard lock(g_sink_mutex);
  MessageBoxSink previous = std::move(g_sink);
  g_sink = std::move(sink);
  return previous;
}

RecordingMessageBoxes::RecordingMessageBoxes(int answer) : answer_(answer) {
  previous_ = SetMessageBoxSink([this](const MessageBoxRequest& request) {
    requests_.push_back(request);
    return answer_;
  });
}

// Restores the sink that was installed at construction, so nested recorders must be destroyed in
// reverse order.
RecordingMessageBoxes::~RecordingMessageBoxes() { SetMessageBoxSink(std::move(previous_)); }

}  // namespace zr::system
