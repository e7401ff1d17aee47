/*
 * Carries out the scrambling page's two jobs on the production worker. CScrambleJob writes each
 * listed source into a .zrd container in the target folder and renames the source once the
 * container is written; between Begin and End it logs problems to error.txt. CRepairJob mends each
 * listed .zrv container in place with its key. Each ProcessRow shows a working status first, then
 * the result's status, and marks the row done only on success.
 */
#include "admin/content/production/scramble_job.h"

#include <system_error>

#include "platform/system/rename_no_replace.h"
#include "platform/system/text_codec.h"
#include "shared/container/container_file.h"
#include "shared/container/zrv_repair.h"

namespace zr::admin {

bool RenameWithPrefix(const std::filesystem::path& file, std::string_view prefix) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return false;
  const std::filesystem::path renamed = file.parent_path() / (std::string(prefix) + file.filename().string());
  // RenameNoReplace refuses to overwrite, so a name already taken by a BD_ file leaves the source
  // under its own name.
  return system::RenameNoReplace(file, renamed, error);
}

std::u16string LogPathText(const std::filesystem::path& path) {
  return text::FileNameToDisplayText(path.string());
}

CScrambleJob::CScrambleJob(std::filesystem::path targetFolder, container::ZrdWriteOptions writer)
    : targetFolder_(std::move(targetFolder)), writer_(std::move(writer)) {}

bool CScrambleJob::Begin(CProductionWorker& /*worker*/) {
  container::RemoveAbandonedPartFiles(targetFolder_, ".zrd");  // left by a killed run
  log_.Open(targetFolder_ / "error.txt");
  return true;
}

void CScrambleJob::ProcessRow(CProductionWorker& worker, int row) {
  // Rows() is the snapshot the worker took at the start, so the path is read from it and not from
  // the live list.
  const std::filesystem::path& source = worker.Rows()[std::size_t(row)].path;
  worker.SetStatus(row, u"加密...");
  // A container made again replaces the older one once it is written whole.
  const std::filesystem::path target = MakeTargetPath(worker.Database(), source, targetFolder_, u".zrd");
  const container::ZrdWriteResult result = container::WriteZrdFile(source, target, writer_);
  worker.SetStatus(row, result.status);
  if (!result.logLine.empty()) log_.Append(result.logLine);
  // A failed write leaves the row unmarked and the source under its old name, with the status and
  // any log line already recorded.
  if (!result.ok) return;
  worker.SetDone(row);
  // The rename comes after SetDone, so only a source whose container was written whole gets the
  // prefix.
  RenameWithPrefix(source, "BD_");
}

void CScrambleJob::End(CProductionWorker& /*worker*/) { log_.Close(); }

void CRepairJob::ProcessRow(CProductionWorker& worker, int row) {
  worker.SetStatus(row, u"解密...");
  const container::ZrvRepairResult result = container::RepairZrvChunkIds(worker.Rows()[std::size_t(row)].path, key_);
  worker.SetStatus(row, container::RepairStatusText(result));
  if (result == container::ZrvRepairResult::kRepaired) worker.SetDone(row);
}

}  // namespace zr::admin
