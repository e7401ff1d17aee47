// What the scanner's dialog does, without the dialog: the scan of a song folder, its export as
// a song-list file and the synchronisation of the installed system's Song table. Messages go
// through the message-box interface; files are asked for through the caller's function.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "scanner/scan/ktv_dir.h"

namespace zr::scanner {

class CScanSession {
 public:
  /// Caption of the scanner's message boxes.
  static constexpr char16_t kCaption[] = u"ZRSTool";

  /// A folder picked in the folder browser as the dialog keeps it: with a trailing '/'; empty
  /// for a cancelled pick or a path of one character or less.
  static std::string FolderChoice(std::string_view picked);
  /// The integer of an edit field as the dialog's data exchange reads it (blanks around it
  /// allowed); nothing for any other text.
  static std::optional<int> ParseInteger(std::string_view text);
  /// Tells the user that an integer field holds something else.
  static void ReportNotAnInteger();

  /// The browse button after the folder browser returned `folder` (a FolderChoice): scans it
  /// and reports the counts; a folder that cannot be listed leaves an empty result silently.
  void BrowseRoot(const std::string& folder);
  /// The re-read button with the typed root: nothing for an empty text; otherwise the scan,
  /// with "目录不存在" for a folder that cannot be listed.
  void Rescan(const std::string& typed);

  /// The export button: the entries of the last scan numbered from `startNumber` into the file
  /// that `chooseFile` returns (empty: cancelled); ".zrs" is appended when missing.
  void ExportSongList(int startNumber, const std::function<std::string()>& chooseFile);

  /// Whether the last scan succeeded, so that the Song table can be brought in line with it.
  bool CanMaintainSongTable() const;
  /// The maintain button: refused without a successful scan; otherwise the installed system is
  /// found by the installer's registry value, its Tarvo.dat opened with the venue's database
  /// password, and its Song table brought in line with the last scan; the counts are reported,
  /// with the folders that could not be read.
  void MaintainSongTable();
  /// How many unreadable folders the maintain message names.
  static constexpr std::size_t kUnreadableFoldersShown = 10;
  /// How many song files left out of a song list (WriteSongList) the export's message names.
  static constexpr std::size_t kListedNamesShown = 10;

  /// Where the installer leaves the installed system's folder.
  static constexpr char kInstallKey[] =
      "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\TarvoKTV professional_is1\\";
  static constexpr char kInstallValue[] = "Inno Setup: App Path";

  /// The last scan; null before the first.
  const CKTVDir* LastScan() const { return scan_.get(); }

 private:
  bool Scan(const std::string& root);
  void ReportCounts() const;

  std::unique_ptr<CKTVDir> scan_;
};

}  // namespace zr::scanner
