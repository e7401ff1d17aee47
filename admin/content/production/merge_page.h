// The track merging page ("Admin合歌"): every AVI file of a source folder and its two WAV files
// become one .zrv container named by the master table.
#pragma once

#include <memory>

#include "admin/content/production/production_page.h"
#include "admin/controls/anchor_layout.h"
#include "shared/container/zrv_writer.h"

namespace Ui {
class MergePage;
}

namespace zr::admin {

class DLG_Func_UniteSong : public CProductionPage {
  Q_OBJECT
 public:
  explicit DLG_Func_UniteSong(CSetupBase* sheet, QWidget* parent = nullptr);
  ~DLG_Func_UniteSong() override;

  /// Button 1126: picks the source folder and rebuilds the list of its .avi files.
  void OnBrowseSource();
  /// Button 1128: picks the target folder.
  void OnBrowseTarget();
  /// Button 1129: stops a run, or checks the inputs and starts one.
  void OnStartStop();
  /// Empties the list and fills it with the .avi files of `folder`, named by the master table.
  int FillFileList(const std::filesystem::path& folder);
  QString ProgressText() const override;

  /// The writer's options for the next runs (tests fix the seed).
  void SetWriterOptions(const container::ZrvWriteOptions& options) { writer_ = options; }

 protected:
  void OnInitPage() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<Ui::MergePage> ui_;
  CAnchorLayout anchors_;
  container::ZrvWriteOptions writer_;
};

}  // namespace zr::admin
