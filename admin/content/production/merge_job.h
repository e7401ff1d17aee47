// The work of the track merging page on its worker: each AVI file and the two WAV files beside it
// ("<title>_1.wav", "<title>_2.wav", found without case) written into one .zrv container.
#pragma once

#include <filesystem>

#include "admin/content/production/job_log.h"
#include "admin/content/production/production_run.h"
#include "shared/container/zrv_writer.h"

namespace zr::admin {

/// The WAV file of `track` (1 or 2) beside `avi`: the AVI path cut at its last '.' followed by
/// "_1.wav" or "_2.wav", as the folder spells it when a name differing only in case exists.
std::filesystem::path TrackWavPath(const std::filesystem::path& avi, int track);

class CMergeJob : public CProductionJob {
 public:
  CMergeJob(std::filesystem::path targetFolder, container::ZrvWriteOptions writer = {});

  /// Opens error.txt in the target folder (the run goes on without it when it cannot).
  bool Begin(CProductionWorker& worker) override;
  /// Merges one AVI with its WAV files; after a container written whole the three sources are
  /// renamed with the prefix "BQ_".
  void ProcessRow(CProductionWorker& worker, int row) override;
  void End(CProductionWorker& worker) override;

 private:
  std::filesystem::path targetFolder_;
  container::ZrvWriteOptions writer_;
  CJobLog log_;
};

}  // namespace zr::admin
