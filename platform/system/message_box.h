// Message boxes. Library code asks through this interface; each program installs a sink that
// shows a real dialog, and tests install one that records what was asked.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zr::system {

// The button sets and answers of the Windows message box, by their Windows values.
enum MessageBoxButtons : unsigned { kMbOk = 0x0, kMbOkCancel = 0x1, kMbYesNo = 0x4, kMbYesNoCancel = 0x3 };
enum MessageBoxIcons : unsigned { kMbIconStop = 0x10, kMbIconQuestion = 0x20, kMbIconWarning = 0x30, kMbIconInformation = 0x40 };
/// The second button (No of a Yes/No box) is the default.
enum MessageBoxDefaults : unsigned { kMbDefButton2 = 0x100 };
enum MessageBoxAnswer : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

struct MessageBoxRequest {
  std::u16string text;
  std::u16string caption;
  unsigned style = kMbOk;
};

using MessageBoxSink = std::function<int(const MessageBoxRequest&)>;

/// Shows a message box through the installed sink and returns its answer. Without a sink the text
/// goes to standard error and the answer is the box's default (OK, or Yes for a yes/no box, No with kMbDefButton2).
int ShowMessageBox(const std::u16string& text, const std::u16string& caption = {},
                   unsigned style = kMbOk);

/// Installs the process's sink (an empty function restores the default). Returns the previous one.
MessageBoxSink SetMessageBoxSink(MessageBoxSink sink);

/// A sink for tests: records every request and answers with a fixed value while installed.
class RecordingMessageBoxes {
 public:
  explicit RecordingMessageBoxes(int answer = kIdOk);
  ~RecordingMessageBoxes();
  RecordingMessageBoxes(const RecordingMessageBoxes&) = delete;
  RecordingMessageBoxes& operator=(const RecordingMessageBoxes&) = delete;

  const std::vector<MessageBoxRequest>& Requests() const { return requests_; }
  void SetAnswer(int answer) { answer_ = answer; }

 private:
  std::vector<MessageBoxRequest> requests_;
  int answer_;
  MessageBoxSink previous_;
};

}  // namespace zr::system
