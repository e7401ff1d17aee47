/*
 * Carries the scanner's work between dialog clicks. Each scan replaces the held CKTVDir. The
 * export writes that scan's entries as a song list, and maintenance checks the song table of the
 * venue database found through the registry against a completed walk. Every outcome reaches the
 * user as a warning box, with its UTF-8 text converted here, and a long list of names is cut to a
 * fixed count followed by a total.
 */
#include "scanner/session/scan_session.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "platform/system/message_box.h"
#include "platform/system/program_folder.h"
#include "platform/system/registry.h"
#include "platform/system/text_codec.h"
#include "scanner/export/song_list_writer.h"
#include "scanner/sync/song_table_sync.h"
#include "shared/db/ado_connection.h"
#include "shared/settings/venue_settings.h"

namespace zr::scanner {
namespace {

// The scanner's boxes are the class library's plain ones, which add the warning sign.
void Say(const std::string& utf8) {
  system::ShowMessageBox(text::Utf8ToUtf16(utf8), CScanSession::kCaption, system::kMbIconWarning);
}

// `heading` and the first `shown` of `lines` below it, one a line, then the count (of `unit`)
// when some were not shown.
void AppendList(std::string& text, std::string_view heading, const std::vector<std::string>& lines, std::size_t shown,
                std::string_view unit) {
  if (lines.empty()) return;
  text.append("\n").append(heading);
  // For example, with 25 lines and 10 shown, ten names appear, followed by "……共25" and the unit.
  shown = std::min(shown, lines.size());
  for (std::size_t i = 0; i < shown; ++i) text += "\n" + lines[i];
  if (shown < lines.size()) text.append("\n……共").append(std::to_string(lines.size())).append(unit);
}

}  // namespace

std::string CScanSession::FolderChoice(std::string_view picked) {
  // An empty pick means the dialog was cancelled; a one-character path such as "/" is refused as
  // well.
  if (picked.size() <= 1) return {};
  return WithTrailingSlash(picked);
}

std::optional<int> CScanSession::ParseInteger(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return std::nullopt;
  // For example, " +42 " is trimmed to "+42", loses its one '+' and parses to 42; "4x", an
  // out-of-range number or blank text give nothing.
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void CScanSession::ReportNotAnInteger() {
  system::ShowMessageBox(u"Please enter an integer.", kCaption, system::kMbIconWarning);
}

bool CScanSession::Scan(const std::string& root) {
  scan_.reset();  // the previous result goes first, as a new scan replaces it whatever happens
  scan_ = std::make_unique<CKTVDir>(root);
  return scan_->Scan();
}

void CScanSession::ReportCounts() const {
  char message[96];
  std::snprintf(message, sizeof message, "找到%d位歌手\n%d首有效歌曲", scan_->SingerCount(), scan_->SongCount());
  Say(message);
}

void CScanSession::BrowseRoot(const std::string& folder) {
  if (folder.empty()) return;
  // A browse that cannot list the folder stays silent, unlike Rescan.
  if (Scan(folder)) ReportCounts();
}

void CScanSession::Rescan(const std::string& typed) {
  if (typed.empty()) return;
  if (!Scan(typed)) {
    Say("目录不存在");
    return;
  }
  ReportCounts();
}

void CScanSession::ExportSongList(int startNumber, const std::function<std::string()>& chooseFile) {
  // The song count is checked before the picker, so no save dialog opens when there is nothing to
  // write.
  if (!scan_ || scan_->SongCount() == 0) {
    Say("没有有效歌曲");
    return;
  }
  const std::string chosen = chooseFile();
  if (chosen.empty()) return;
  const std::string file = SongListFileName(chosen);
  std::vector<LeftOutFile> leftOut;
  switch (WriteSongList(file, scan_->Entries(), startNumber, &leftOut)) {
    case SongListResult::kWritten:
      if (!leftOut.empty()) {
        std::vector<std::string> names;
        names.reserve(leftOut.size());
        for (const LeftOutFile& left : leftOut) {
          names.push_back(text::Utf16ToUtf8(text::FileNameToDisplayText(left.path)) + " (" +
                          text::Utf16ToUtf8(records::SongListPathFitText(left.why)) + ")");
        }
        // The total leaves out the rows that were skipped: 120 songs with 3 left out report 117.
        // When nothing is left out, the file is written without any message.
        std::string text = "ZRS文件已写入, 共" + std::to_string(scan_->SongCount() - static_cast<int>(leftOut.size())) + "首";
        AppendList(text, "以下歌曲文件的路径无法写入ZRS文件,没有列入:", names, kListedNamesShown, "个文件");
        Say(text);
      }
      break;
    case SongListResult::kNumberTooWide:
      Say("歌曲编号超出6位数字,请修改ZRS文件起始编号");
      break;
    case SongListResult::kCannotWrite:
      Say("ZRS文件写入失败:\n" + file);
      break;
  }
}

bool CScanSession::CanMaintainSongTable() const { return scan_ && scan_->Scanned(); }

void CScanSession::MaintainSongTable() {
  if (!CanMaintainSongTable()) {
    // A root that was not read says nothing about the songs under it: every row would look gone.
    Say("请先读取KTV根目录");
    return;
  }
  // The install key and value locate the venue folder; without them nothing is opened.
  const auto installed = system::ReadRegistryString(system::RegistryRoot::kLocalMachine, kInstallKey, kInstallValue);
  if (!installed) {
    Say("未找到Tarvo KTV");
    return;
  }
  // The venue folder as the other programs see it: Tarvo.dat and ZR.ini in it, names without case.
  const std::filesystem::path folder = system::MapStoredPath(*installed);
  const auto inFolder = [&](const char* name) {
    std::filesystem::path found = system::FindIgnoringCase(folder / name);
    // When no name matches in any case, the path as spelled here is used.
    return found.empty() ? folder / name : found;
  };
  const std::string password = settings::CVenueSettings(inFolder("ZR.ini")).DatabasePassword();
  CAdoConnection connection;
  if (!connection.OpenAccess(text::Utf8ToUtf16(inFolder("Tarvo.dat").string()), password)) {
    Say("Tarvo.dat文件打开时出错");
    return;
  }
  // Run gets the scan, which CanMaintainSongTable has shown to be complete; the connection is
  // closed before any message appears.
  const SongTableSyncResult result = CSongTableSync(connection).Run(scan_.get());
  connection.Close();
  if (!result.ok) {
    Say("维护歌曲库失败,歌曲库没有改动:\n" + result.error);
    return;
  }
  char message[96];
  std::snprintf(message, sizeof message, "删除%d首无效歌曲\n新增%d首有效歌曲", result.deleted, result.added);
  std::string text = message;
  // The delete and add counts still stand when the numbers run out; only the songs after that
  // point were left out.
  if (result.numbersExhausted) text += "\n歌曲编号已用完(999999),其余歌曲没有加入";
  std::vector<std::string> folders;
  folders.reserve(result.unreadableFolders.size());
  for (const std::string& folder : result.unreadableFolders)
    folders.push_back(text::Utf16ToUtf8(text::FileNameToDisplayText(folder)));
  // Songs in an unreadable folder were kept, since it could not be told whether they were gone.
  AppendList(text, "以下目录无法读取,其中的歌曲没有删除:", folders, kUnreadableFoldersShown, "个目录");
  Say(text);
}

}  // namespace zr::scanner
