// The sheet's Other page: every player setting of table Setup (song folders, the selection
// window's place, the command keys, the options and the skin), saved when the page is left.
#pragma once

#include <filesystem>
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

  /// Leaving the page saves; a missing recording folder stops the save with its warning but
  /// lets the page go, a value the controls refuse keeps it.
  bool OnKillActive() override { return SaveSettings() != SaveOutcome::kKept; }
  /// Confirming the sheet saves; the sheet closes only when the settings were stored (or can
  /// never be: a read-only database, as it said), so that what the administrator changed is
  /// never dropped after a warning.
  bool OnOK() override {
    const SaveOutcome outcome = SaveSettings();
    return outcome == SaveOutcome::kStored || outcome == SaveOutcome::kReadOnly;
  }

  /// Takes the values from the controls and stores them; false (nothing stored) when a value is
  /// refused or the database refuses, with the message shown.
  bool Save() { return SaveSettings() == SaveOutcome::kStored; }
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
  /// The player program that the entry for starting at login starts; empty when there is none.
  virtual std::filesystem::path PlayerProgram() const;

 private:
  enum class SaveOutcome {
    kStored,
    kNotStored,  // the recording folder is missing: warned, nothing stored, the page may go
    kReadOnly,   // the database is read-only: warned, nothing stored, the page may go
    kKept,       // a value or the database refused: the page stays until it is corrected
  };
  SaveOutcome SaveSettings();
  /// Writes or removes the entry that starts the player at login; the message of a failure, or
  /// empty.
  std::u16string UpdateStartAtLogin(bool on);
  void UpdateEnables();
  void AppendFolder(const std::u16string& folder);
  void ListSkinsIntoCombo();

  std::unique_ptr<Ui::OtherPage> ui_;
  std::vector<SkinEntry> skins_;
  // The recording folder as the page put it into its edit: the length limit is for what the
  // administrator types or picks, so a stored or default folder never keeps the page.
  QString put_recording_folder_;
};

}  // namespace zr::admin
