// One run of the encoder program for the compression page's worker: started through QProcess
// with an argument list (no shell), its report lines read every 200 ms until it ends, ended by
// SIGTERM (and waited for) when the run is stopped.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "platform/encoder/encoder_report.h"

namespace zr::production {

/// How a run of the encoder ended.
struct EncoderRunResult {
  bool started = false;   // false: the program could not be started
  bool stopped = false;   // the run was stopped and the encoder ended
  bool exitedNormally = false;
  int exitCode = -1;
  int audioStreams = -1;  // from its AUDIO_STREAMS report; -1 when it gave none
  std::vector<std::string> errors;  // the texts of its ERROR reports
  QString startError;     // why it did not start
  /// True when the encoder ran to its end and exited with 0.
  bool Succeeded() const { return started && !stopped && exitedNormally && exitCode == 0; }
};

/// The interval at which the worker looks at the encoder and at its running flag.
inline constexpr int kEncoderPollMs = 200;

/// Runs `program` with `arguments` to its end. `keepRunning` is asked every poll; when it says
/// false the encoder is ended (SIGTERM, then SIGKILL after `stopGraceMs`) and waited for.
/// `onReport` gets each report line as it comes. For use on a worker thread: it needs no event loop.
EncoderRunResult RunEncoder(const QString& program, const QStringList& arguments,
                            const std::function<bool()>& keepRunning,
                            const std::function<void(const zr::encoder::Report&)>& onReport,
                            int stopGraceMs = 10000);

}  // namespace zr::production
