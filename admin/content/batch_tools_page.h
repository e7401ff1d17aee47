// The content window's batch tools page ("Admin其它"): one-shot maintenance tools for song
// folders and for the AllSong, YYSong and Singer tables. Each button runs its tool on the UI
// thread under a wait cursor and ends with a message box; the work itself is CBatchTools'.
#pragma once

#include <QString>
#include <QWidget>

#include <memory>

#include "admin/app/setup_page.h"
#include "admin/content/batch_tools.h"

class QLineEdit;

namespace Ui {
class BatchToolsPage;
}

namespace zr::admin {

class DLG_Func_AOther : public CSetupPage {
  Q_OBJECT
 public:
  /// The page works on the sheet's database.
  explicit DLG_Func_AOther(CSetupBase* sheet, QWidget* parent = nullptr);
  ~DLG_Func_AOther() override;

  /// Ticks the "YY_" check box and shows the old-code library's count.
  void OnInitDialog();

  void OnStripPrefix();
  void OnAddPrefix();
  void OnImportOldCodes();
  void OnClearOldCodes();
  void OnExportOldCodes();
  void OnCheckContainers();
  void OnCode8To6();
  void OnCode6To8();
  void OnDateNewSongs();
  void OnResetDates();
  void OnScanPictureSizes();
  void OnListMissingSingers();
  void OnApplyVolumes();

  /// The edit or group box of control `id` ("edit1140", "group1145" ...), for the window's owner
  /// and tests.
  template <class T>
  T* Control(const char* kind, int id) const {
    return findChild<T*>(QStringLiteral("%1%2").arg(QLatin1String(kind)).arg(id));
  }

 protected:
  void OnInitPage() override { OnInitDialog(); }
  /// A file chosen in a save dialog and the filter it was chosen under (0 first).
  struct SaveChoice {
    QString path;
    int filter = 0;
  };
  /// The folder browser; empty when none is chosen.
  virtual QString PickFolder(const QString& title);
  /// A save dialog (asking before an existing file is chosen); empty path when cancelled.
  virtual SaveChoice PickSaveFile(const QString& initial, const QStringList& filters);
  /// An open dialog; empty when cancelled.
  virtual QString PickOpenFile(const QStringList& filters);

 private:
  void RefreshOldCodeCount();
  /// The folder of edit `id`, or nothing (with the message shown and the focus put there) when empty.
  std::optional<std::filesystem::path> FolderInput(int id);
  std::optional<std::u16string> PrefixInput(const char16_t* empty_message);
  std::optional<double> NumberInput(int id);
  void Browse(int edit_id, const QString& title);
  void RunRecode(int edit_id, CodeDirection direction, const char16_t* done, const char16_t* empty);
  void SetGroupTitle(int id, const QString& title);

  std::unique_ptr<Ui::BatchToolsPage> ui_;
  CBatchTools tools_;
};

}  // namespace zr::admin
