// The compression page's work: the compression mode (probe run, track-2 run, main run, container)
// and the MP3 mode (track 1 and track 2 as MP3-coded WAV files) over the rows of the file list,
// with the job files of the target folder. A plain class: the page's worker thread runs it and the
// tests drive it without a display.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "admin/content/production/compression_list.h"
#include "admin/content/production/compression_script.h"

namespace zr::production {

/// What the run reads of the page and the database, and where it reports. Every callback is
/// called on the worker's thread.
struct CompressionRunHooks {
  /// The number of rows and, for a row, its source path (empty: passed over) and done flag.
  std::function<int()> rowCount;
  std::function<std::filesystem::path(int row)> sourcePath;
  std::function<bool(int row)> rowDone;
  /// Marks a row finished.
  std::function<void(int row)> setRowDone;
  /// The row's status column.
  std::function<void(int row, const std::u16string& status)> setStatus;
  /// The label: row `current` reached.
  std::function<void(int current)> showProgress;
  /// A message box ("错误" caption) from the worker; only for a list that cannot be opened.
  std::function<void(const std::u16string& text, const std::u16string& caption)> message;
  /// The SrcCode of the AllSong row with this SongID, when there is one.
  std::function<std::optional<std::u16string>(const std::u16string& songId)> srcCodeOfSongId;
  /// The container's path for a source: in the target folder, named by the SongID of the AllSong
  /// row whose SrcCode is the title, else by the title, with the extension ".zrv".
  std::function<std::filesystem::path(const std::filesystem::path& source)> targetPath;
};

struct CompressionRunSettings {
  std::filesystem::path targetFolder;
  std::filesystem::path encoder;        // the encoder program
  std::filesystem::path listPath;       // the compression list; empty: every row
  CompressionQuality quality = CompressionQuality::k480;
  bool mp3Mode = false;
};

/// The file name cut at its last '.' (the whole name when it has none).
std::u16string TitleOf(const std::filesystem::path& source);

/// One start of the page: runs rows from `firstRow` while `running` says so.
class CompressionRun {
 public:
  /// `running` is asked after each row and while the encoder runs; false stops the run.
  CompressionRun(CompressionRunSettings settings, CompressionRunHooks hooks, std::function<bool()> running);
  ~CompressionRun();
  CompressionRun(const CompressionRun&) = delete;
  CompressionRun& operator=(const CompressionRun&) = delete;

  /// Works through the rows; returns the row index where it stopped (the row count after a full
  /// run). `fullRun` tells whether it reached the end with the running flag still set, or
  /// whether the list could not be opened (`listFailed`, nothing done).
  int Run(int firstRow);

  /// The steps of Run, for a worker that walks the rows itself. Begin reads the compression list
  /// (false, with the message shown, when it cannot be opened) and opens the job files.
  bool Begin();
  /// One row still to do: passed over when its path is empty or its title is not on the list.
  /// Returns false when the run was stopped during the row.
  bool ProcessRow(int row);
  /// Closes the job files.
  void End();
  bool FullRun() const { return fullRun_; }
  bool ListFailed() const { return listFailed_; }

 private:
  struct JobFile;
  enum class Outcome { Done, Failed, Stopped };
  struct EncoderStep {
    std::u16string status;
    std::u16string failure;
    std::u16string logLine;
    int audioItem = 0;  // 0: probe (no /a)
    std::vector<std::filesystem::path> outputs;  // must exist after the run
  };

  bool LoadList();
  bool Selected(const std::u16string& title) const;
  Outcome RunEncoderStep(int row, const CompressionScript& script, const EncoderStep& step, int* audioStreams);
  /// A row's source, its title and the source as script text.
  struct RowSource {
    std::filesystem::path path;
    std::u16string title;
    std::u16string text;
  };
  /// The row's source when every path its scripts name can be written into them; otherwise the
  /// row is marked refused and logged, and there is none.
  std::optional<RowSource> ScriptableSource(int row);
  void CompressRow(int row);
  void Mp3Row(int row);
  void Log(const std::u16string& line);
  void RemovePartials(const std::vector<std::filesystem::path>& files);
  std::filesystem::path FolderFile(const std::u16string& name) const;

  CompressionRunSettings settings_;
  CompressionRunHooks hooks_;
  std::function<bool()> running_;
  std::vector<std::u16string> codes_;
  std::unique_ptr<JobFile> errorLog_, oneWav_, mp3List_, reComp_;
  std::u16string folderText_;
  bool fullRun_ = false;
  bool listFailed_ = false;
  bool stopped_ = false;
};

/// OnRenameByList: each container named by a list line ("folder/<code>.zrv", a SrcCode first
/// turned into its SongID when AllSong has it) is moved to "RE_<code>.zrv", never over a taken
/// name. A name holding '/' or '\' or equal to "." or ".." is passed over.
struct RenameByListResult {
  int records = 0;
  int renamed = 0;
};
RenameByListResult RenameByList(const std::filesystem::path& targetFolder, const CompressionList& list,
                                const std::function<std::optional<std::u16string>(const std::u16string& srcCode)>& songIdOfSrcCode);

/// One row of the play list: the source's file name and the song name.
struct PlayListRow {
  std::filesystem::path file;
  std::u16string songName;
};
/// The play list `DBList` as UTF-16LE bytes: the count line (rows + 1), then "title|name|ZRPlayer"
/// for each row, the first row twice; the title is the file name cut at its last '.', at most 63
/// characters.
std::string PlayListBytes(const std::vector<PlayListRow>& rows);

}  // namespace zr::production
