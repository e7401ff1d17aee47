/*
 * Runs the encoder through QProcess with standard input and standard error sent to the null
 * device, polling every kEncoderPollMs. ReadReports parses the lines on standard output, copies
 * the audio stream count and error texts into the result, and passes each report to onReport. When
 * keepRunning turns false, the process is terminated, then killed if it is still running after the
 * grace period, and its last lines are read.
 */
#include "admin/content/production/encoder_process.h"

#include <QProcess>

namespace zr::production {
namespace {

void ReadReports(QProcess& process, EncoderRunResult& result,
                 const std::function<void(const zr::encoder::Report&)>& onReport, bool flush) {
  // Without flush only whole lines are read, so a report is never parsed half-written. Once the
  // process has finished, a last line with no line feed is read too.
  while (process.canReadLine() || (flush && process.bytesAvailable() > 0)) {
    const QByteArray line = process.readLine();
    const auto report = zr::encoder::ParseReport(std::string_view(line.constData(), static_cast<std::size_t>(line.size())));
    if (!report) continue;
    // A later AUDIO_STREAMS report overwrites an earlier one.
    if (report->kind == zr::encoder::ReportKind::AudioStreams) result.audioStreams = report->value;
    if (report->kind == zr::encoder::ReportKind::Error) result.errors.push_back(report->text);
    if (onReport) onReport(*report);
  }
}

}  // namespace

EncoderRunResult RunEncoder(const QString& program, const QStringList& arguments,
                            const std::function<bool()>& keepRunning,
                            const std::function<void(const zr::encoder::Report&)>& onReport, int stopGraceMs) {
  EncoderRunResult result;
  QProcess process;
  process.setProgram(program);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QIODevice::ReadOnly);
  // The process gets 30 s to start. If it does not, started stays false and startError holds Qt's
  // reason.
  if (!process.waitForStarted(30000)) {
    result.startError = process.errorString();
    return result;
  }
  result.started = true;
  while (true) {
    // waitForFinished returns false for a process that has already ended, so the state check
    // catches an exit between polls.
    const bool finished = process.waitForFinished(kEncoderPollMs) || process.state() == QProcess::NotRunning;
    ReadReports(process, result, onReport, finished);
    if (finished) break;
    if (keepRunning && !keepRunning()) {
      result.stopped = true;
      process.terminate();
      if (!process.waitForFinished(stopGraceMs)) {
        process.kill();
        process.waitForFinished(-1);
      }
      ReadReports(process, result, onReport, true);
      break;
    }
  }
  // These are filled in after a stop as well. Succeeded still returns false then because stopped
  // is set.
  result.exitedNormally = process.exitStatus() == QProcess::NormalExit;
  result.exitCode = process.exitCode();
  return result;
}

}  // namespace zr::production
