// The sheet's Other page: every player setting of table Setup (song folders, the selection
// window's place, the command keys, the options and the skin), saved when the page is left.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "admin/app/setup_page.h"
#include "admin/pages/skin_list.h"
#include "shared/records/setup_table.h"

class QDialog;

namespace Ui {
class OtherPage;
}

namespace zr::admin {

class CColumnSortList;
class CKeyCaptureEdit;

class COtherPage : public CSetupPage {
  Q_OBJECT
 public:
  static constexpr QRgb kListColor = 0xFFEDBFAF;  // RGB(237,191,175)

  explicit COtherPage(CSetupBase* sheet, QWidget* parent = nullptr);
  ~COtherPage() override;

  bool OnKillActive() override { return Save(); }
  bool OnOK() override { return Save(); }

  /// Takes the values from the controls and stores them; false (nothing stored) when a value is
  /// refused or the database refuses, with the message shown.
  bool Save();
  void RestoreDefaults();
  /// Puts the preset of key kind `kind` into the key edits.
  void ApplyKeyPreset(int kind);
  void AddFolder();
  void EditFolder();
  void DeleteFolders();
  void ChooseRecordingFolder();
  void StorePicture(bool second);

  /// The values the controls hold now, or nothing (with the message shown) when one is refused.
  std::optional<records::PlayerSettings> TakeValues();
  void PutValues(const records::PlayerSettings& settings, bool folders = true);
  const std::vector<SkinEntry>& Skins() const { return skins_; }
  CColumnSortList* FolderList() const;
  CKeyCaptureEdit* KeyEdit(int slot) const;

 protected:
  void OnInitPage() override;
  /// Runs a dialog modally; tests answer it instead.
  virtual int ExecDialog(QDialog& dialog);
  /// The folder browser for the recording folder; empty when none is chosen.
  virtual QString PickFolder(const QString& title);
  /// The picture file to store; empty when none is chosen.
  virtual QString PickPictureFile();
  /// The folder dialog (tests give their own).
  virtual std::unique_ptr<QDialog> MakeSongPathDialog(const QString& folder);
  /// The folder the dialog confirmed.
  virtual QString DialogFolder(const QDialog& dialog) const;

 private:
  void UpdateEnables();
  void AppendFolder(const std::u16string& folder);
  void ListSkinsIntoCombo();

  std::unique_ptr<Ui::OtherPage> ui_;
  std::vector<SkinEntry> skins_;
};

}  // namespace zr::admin
