// The compression page's work on the production worker: the compression run's steps over the
// worker's rows, its lookups on the worker's own database connection.
#pragma once

#include <memory>

#include "admin/content/production/compression_run.h"
#include "admin/content/production/production_run.h"

namespace zr::admin {

class CCompressJob : public CProductionJob {
 public:
  explicit CCompressJob(production::CompressionRunSettings settings);
  ~CCompressJob() override;

  /// Reads the compression list (a list that cannot be opened is shown and ends the run) and
  /// opens the job files.
  bool Begin(CProductionWorker& worker) override;
  /// Compresses one source (or, in MP3 mode, saves its tracks).
  void ProcessRow(CProductionWorker& worker, int row) override;
  void End(CProductionWorker& worker) override;

 private:
  production::CompressionRunSettings settings_;
  std::unique_ptr<production::CompressionRun> run_;
};

}  // namespace zr::admin
