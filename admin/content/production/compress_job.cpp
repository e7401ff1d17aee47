/*
 * Adapts a production::CompressionRun to the production worker. Begin builds the run with hooks
 * that read and mark the worker's rows, pass messages to worker.Post and look up AllSong on the
 * worker's database; ProcessRow and End then forward to the run. Every hook captures the worker by
 * reference, so the worker must outlive run_.
 */
#include "admin/content/production/compress_job.h"

#include "platform/system/message_box.h"
#include "shared/db/ado_connection.h"

namespace zr::admin {

CCompressJob::CCompressJob(production::CompressionRunSettings settings) : settings_(std::move(settings)) {}

CCompressJob::~CCompressJob() = default;

bool CCompressJob::Begin(CProductionWorker& worker) {
  production::CompressionRunHooks hooks;
  hooks.rowCount = [&worker] { return int(worker.Rows().size()); };
  hooks.sourcePath = [&worker](int row) { return worker.Rows().at(std::size_t(row)).path; };
  // A row counts as done when its itemData is nonzero.
  hooks.rowDone = [&worker](int row) { return worker.Rows().at(std::size_t(row)).itemData != 0; };
  hooks.setRowDone = [&worker](int row) { worker.SetDone(row); };
  hooks.setStatus = [&worker](int row, const std::u16string& status) { worker.SetStatus(row, status); };
  hooks.message = [&worker](const std::u16string& text, const std::u16string& caption) {
    // The text and caption are copied into the posted task, so it does not depend on the caller's
    // strings.
    worker.Post([text, caption] { system::ShowMessageBox(text, caption, system::kMbOk); });
  };
  hooks.srcCodeOfSongId = [&worker](const std::u16string& songId) -> std::optional<std::u16string> {
    std::u16string srcCode = LookUpAllSong(worker.Database(), u"select * from AllSong where SongID='%s'", songId, u"SrcCode");
    if (srcCode.empty()) return std::nullopt;
    return srcCode;
  };
  const std::filesystem::path target = settings_.targetFolder;
  hooks.targetPath = [&worker, target](const std::filesystem::path& source) {
    return MakeTargetPath(worker.Database(), source, target, u".zrv");
  };
  // The run keeps going only while worker.Running() is true.
  run_ = std::make_unique<production::CompressionRun>(settings_, std::move(hooks), [&worker] { return worker.Running(); });
  return run_->Begin();
}

void CCompressJob::ProcessRow(CProductionWorker& worker, int row) {
  // Does nothing when Begin has not created a run.
  if (run_) run_->ProcessRow(row);
}

void CCompressJob::End(CProductionWorker& worker) {
  if (run_) run_->End();
}

}  // namespace zr::admin
