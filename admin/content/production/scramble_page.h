// The scrambling page ("Admin加密DVD"): MPEG-2 files (.mp2, .vob) of a source folder become .zrd
// containers named by the master table; in repair mode .zrv containers get their chunk
// identifiers back.
#pragma once

#include <memory>

#include "admin/content/production/production_page.h"
#include "admin/controls/anchor_layout.h"
#include "shared/container/zrd_writer.h"

namespace Ui {
class ScramblePage;
}

namespace zr::admin {

class DLG_Func_ADVD : public CProductionPage {
  Q_OBJECT
 public:
  explicit DLG_Func_ADVD(CSetupBase* sheet, QWidget* parent = nullptr);
  ~DLG_Func_ADVD() override;

  /// Button 1196: picks the source folder and rebuilds the list (.zrv files in repair mode, else
  /// .mp2 then .vob files).
  void OnBrowseSource();
  /// Button 1194: picks the target folder.
  void OnBrowseTarget();
  /// Button 1192: stops a run, or checks the inputs and starts one.
  void OnStartStop();
  /// Appends the files of `folder` with `extension`, named by the master table; the new row count.
  int FillFileList(const std::filesystem::path& folder, std::string_view extension);
  QString ProgressText() const override;
  bool RepairMode() const;

  /// The writer's options for the next runs (tests fix the seed).
  void SetWriterOptions(const container::ZrdWriteOptions& options) { writer_ = options; }

 protected:
  void OnInitPage() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  std::unique_ptr<Ui::ScramblePage> ui_;
  CAnchorLayout anchors_;
  container::ZrdWriteOptions writer_;
};

}  // namespace zr::admin
