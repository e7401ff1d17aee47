/*
 * Merges each listed AVI and its two WAV tracks into one .zrv container on the production worker
 * thread. Begin clears leftover part files and opens error.txt. ProcessRow writes one container
 * per row, logs missing sources and renames the sources after success. End closes the log.
 * TrackWavPath finds each WAV, keeping the spelling already in the folder.
 */
#include "admin/content/production/merge_job.h"

#include <array>

#include "admin/content/production/scramble_job.h"
#include "platform/system/program_folder.h"
#include "shared/container/container_file.h"

namespace zr::admin {

std::filesystem::path TrackWavPath(const std::filesystem::path& avi, int track) {
  std::string name = avi.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  // For example "/x/Song.AVI" with track 2 gives "/x/Song_2.wav"; any track other than 1 gives the
  // "_2" name.
  const std::filesystem::path wav = avi.parent_path() / (name + (track == 1 ? "_1.wav" : "_2.wav"));
  const std::filesystem::path found = system::FindIgnoringCase(wav);
  return found.empty() ? wav : found;
}

CMergeJob::CMergeJob(std::filesystem::path targetFolder, container::ZrvWriteOptions writer)
    : targetFolder_(std::move(targetFolder)), writer_(std::move(writer)) {
  writer_.requireVideo = true;
}

bool CMergeJob::Begin(CProductionWorker& /*worker*/) {
  container::RemoveAbandonedPartFiles(targetFolder_, ".zrv");  // left by a killed run
  // A failed open is ignored, because Append on a closed log returns false without writing.
  log_.Open(targetFolder_ / "error.txt");
  return true;
}

void CMergeJob::ProcessRow(CProductionWorker& worker, int row) {
  const std::filesystem::path& avi = worker.Rows()[std::size_t(row)].path;
  const std::filesystem::path wav1 = TrackWavPath(avi, 1);
  const std::filesystem::path wav2 = TrackWavPath(avi, 2);
  // A container made again replaces the older one once it is written whole.
  const std::filesystem::path target = MakeTargetPath(worker.Database(), avi, targetFolder_, u".zrv");
  std::array<std::uint32_t, 4> lengths{};
  std::u16string lastStatus;
  container::ZrvWriteOptions options = writer_;
  // The writer fills one length per source kind: 1 is the AVI, 2 and 3 are the WAVs, matching the
  // sources array below. A zero length is treated as a source not found.
  options.kindLengths = &lengths;
  options.status = [&](std::u16string_view status) {
    lastStatus = status;
    worker.SetStatus(row, std::u16string(status));
  };
  const bool written = container::WriteZrvContainer(target, avi, &wav1, &wav2, options) == 1;
  if (!written) {
    // Only this one failure status is logged; after other failures the row keeps the last status
    // the writer set.
    if (lastStatus == u"错误:读取AVI文件错误!") log_.Append(u"NoFound " + LogPathText(avi) + u"\r\n");
    return;
  }
  const std::filesystem::path* sources[4] = {nullptr, &avi, &wav1, &wav2};
  for (int kind = 1; kind <= 3; ++kind) {
    if (lengths[std::size_t(kind)] == 0) log_.Append(u"NoFound " + LogPathText(*sources[kind]) + u"\r\n");
  }
  for (int kind = 1; kind <= 3; ++kind) RenameWithPrefix(*sources[kind], "BQ_");
  worker.SetStatus(row, u"合歌成功");
  worker.SetDone(row);
}

void CMergeJob::End(CProductionWorker& /*worker*/) { log_.Close(); }

}  // namespace zr::admin
