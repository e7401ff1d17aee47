// The work of the scrambling page on its worker: MPEG-2 sources scrambled into .zrd containers
// named by the master table, or, in repair mode, .zrv containers given back their chunk identifiers.
#pragma once

#include <filesystem>

#include "admin/content/production/job_log.h"
#include "admin/content/production/production_run.h"
#include "shared/container/zrd_writer.h"

namespace zr::admin {

class CScrambleJob : public CProductionJob {
 public:
  CScrambleJob(std::filesystem::path targetFolder, container::ZrdWriteOptions writer = {});

  /// Removes the .zrd part files a killed run left in the target folder and opens error.txt
  /// there (the run goes on without it when it cannot).
  bool Begin(CProductionWorker& worker) override;
  /// Scrambles one source; a source written whole is renamed with the prefix "BD_".
  void ProcessRow(CProductionWorker& worker, int row) override;
  void End(CProductionWorker& worker) override;

 private:
  std::filesystem::path targetFolder_;
  container::ZrdWriteOptions writer_;
  CJobLog log_;
};

class CRepairJob : public CProductionJob {
 public:
  explicit CRepairJob(container::ContainerKeyBytes key = container::DefaultContainerKey()) : key_(key) {}
  /// Mends one container in place.
  void ProcessRow(CProductionWorker& worker, int row) override;

 private:
  container::ContainerKeyBytes key_;
};

/// Gives `file` the name "<prefix><its name>" in its own folder, never replacing a file; false when
/// the file is missing or the name is taken.
bool RenameWithPrefix(const std::filesystem::path& file, std::string_view prefix);

/// A path as a log line shows it.
std::u16string LogPathText(const std::filesystem::path& path);

}  // namespace zr::admin
