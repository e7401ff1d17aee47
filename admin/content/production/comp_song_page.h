// The compression page ("Admin压歌"): MPEG files of a source folder become .zrv containers through
// the encoder program, or, in MP3 mode, MP3-coded WAV files of their tracks; finished containers
// are renamed by a list, and a play list can be written.
#pragma once

#include <memory>

#include "admin/content/production/production_page.h"
#include "admin/controls/anchor_layout.h"

namespace Ui {
class CompSongPage;
}

namespace zr::admin {

class DLG_Func_CompSong : public CProductionPage {
  Q_OBJECT
 public:
  explicit DLG_Func_CompSong(CSetupBase* sheet, QWidget* parent = nullptr);
  ~DLG_Func_CompSong() override;

  /// Button 1118: picks the source folder and rebuilds the list of its "*.mp?" files.
  void OnBrowseSource();
  /// Button 1119: picks the target folder.
  void OnBrowseTarget();
  /// Button 1120: picks the encoder program.
  void OnBrowseEncoder();
  /// Button 1125: picks the compression list.
  void OnBrowseList();
  /// Button 1121: stops a run, or checks the inputs and starts one.
  void OnStartStop();
  /// Button 1126: renames the containers the compression list names to "RE_<code>.zrv".
  void OnRenameByList();
  /// Hidden button 1124: writes the play list DBList in the target folder.
  void OnMakePlayList();
  /// Empties the list and fills it with the "*.mp?" files of `folder`, named by the master table.
  int FillFileList(const std::filesystem::path& folder);
  QString ProgressText() const override;

 protected:
  void OnInitPage() override;
  void resizeEvent(QResizeEvent* event) override;
  /// The file-open dialog for an existing file; empty when none is chosen (tests give their own).
  virtual QString PickFile(const QString& initialName, const QString& filter);

 private:
  std::unique_ptr<Ui::CompSongPage> ui_;
  CAnchorLayout anchors_;
};

}  // namespace zr::admin
