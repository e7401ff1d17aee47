/*
 * Drives the compression page over its rows. Run calls Begin (load the list, clear abandoned part
 * files, open the job files), then ProcessRow for each row not yet done, then End. ProcessRow
 * sends a row to CompressRow or Mp3Row, which chain encoder steps through RunEncoderStep; each
 * step writes "script.vcf" in the target folder and runs the encoder on it. The row methods report
 * a user stop through the shared stopped_ flag, which ProcessRow reads after the row. RenameByList
 * and PlayListBytes are separate helpers for the list rename and the play list.
 */
#include "admin/content/production/compression_run.h"

#include <QFile>

#include <fstream>
#include <iterator>

#include "admin/content/production/encoder_process.h"
#include "platform/system/rename_no_replace.h"
#include "platform/system/text_codec.h"
#include "shared/container/container_file.h"
#include "shared/container/zrv_writer.h"

namespace zr::production {

namespace fs = std::filesystem;

namespace {

// Set on a row before its work starts, so a row that fails without writing a more specific status
// shows this text.
const std::u16string kRowError = u"压缩错误";
const std::u16string kPathRefused = u"错误:路径含有不能写入脚本的字符!";

// Passes the path's narrow string through Qt's file-name decoding to get the argument text for the
// encoder.
QString PathArgument(const fs::path& path) { return QFile::decodeName(QByteArray::fromStdString(path.string())); }

std::u16string Utf8Text(const std::string& text) { return zr::text::Utf8ToUtf16(text); }

// False only when the file cannot be opened or a read fails. Reaching end of file is the normal
// end.
bool ReadWholeFile(const fs::path& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// A job file of the target folder, opened for reading and appending (created when missing); each
// line is written whole.
struct CompressionRun::JobFile {
  // "a+b" creates the file when it is missing and appends to it. If opening fails, file is null
  // and Append does nothing.
  explicit JobFile(const fs::path& path) : file(std::fopen(path.c_str(), "a+b")) {}
  ~JobFile() {
    if (file) std::fclose(file);
  }
  JobFile(const JobFile&) = delete;
  JobFile& operator=(const JobFile&) = delete;
  void Append(const std::string& bytes) {
    if (!file) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    // Flushed per line so lines already written stay on disk if the run is killed.
    std::fflush(file);
  }
  std::FILE* file;
};

// Examples: "song.v1.mpg" gives "song.v1", "song" gives "song", and ".mpg" gives an empty title.
std::u16string TitleOf(const fs::path& source) {
  const std::u16string name = zr::text::FileNameToUtf16(source.filename().string());
  const std::size_t dot = name.rfind(u'.');
  return dot == std::u16string::npos ? name : name.substr(0, dot);
}

// The folder text drops trailing '/' but keeps a lone root. "/out/" becomes "/out", and "/" stays
// "/".
CompressionRun::CompressionRun(CompressionRunSettings settings, CompressionRunHooks hooks, std::function<bool()> running)
    : settings_(std::move(settings)), hooks_(std::move(hooks)), running_(std::move(running)) {
  std::string folder = settings_.targetFolder.string();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  folderText_ = zr::text::FileNameToUtf16(folder);
}

CompressionRun::~CompressionRun() = default;

fs::path CompressionRun::FolderFile(const std::u16string& name) const {
  return settings_.targetFolder / zr::text::Utf16ToFileName(name);
}

void CompressionRun::Log(const std::u16string& line) {
  // In the system code page, like the page's other job files.
  if (errorLog_) errorLog_->Append(zr::text::Utf16ToGbk(line));
}

// With no list path every row is selected and codes_ stays empty. A 6-byte code is replaced by the
// SrcCode the lookup returns, so the list can be matched against source titles. A code the lookup
// does not know is kept as it is.
bool CompressionRun::LoadList() {
  if (settings_.listPath.empty()) return true;
  std::string bytes;
  if (!ReadWholeFile(settings_.listPath, bytes)) {
    if (hooks_.message)
      hooks_.message(u"打开文件:" + zr::text::FileNameToDisplayText(settings_.listPath.string()) + u"\n产生错误!", u"错误");
    return false;
  }
  for (const std::string& code : ReadCompressionList(bytes).codes) {
    std::u16string text = zr::text::GbkToUtf16(code);
    if (IsSongIdCode(code) && hooks_.srcCodeOfSongId) {
      if (auto srcCode = hooks_.srcCodeOfSongId(text)) text = *srcCode;
    }
    codes_.push_back(std::move(text));
  }
  return true;
}

// Exact, case-sensitive comparison with each code, searched linearly.
bool CompressionRun::Selected(const std::u16string& title) const {
  if (settings_.listPath.empty()) return true;
  return std::find(codes_.begin(), codes_.end(), title) != codes_.end();
}

// Errors are ignored, so missing files are fine.
void CompressionRun::RemovePartials(const std::vector<fs::path>& files) {
  std::error_code ignored;
  for (const fs::path& file : files) fs::remove(file, ignored);
}

// Every step rewrites the same script file. The arguments are "/s<script>", "/x", and "/a<n>" when
// audioItem is above 0. The step's logLine goes to error.txt at most once: either on the encoder's
// first error report or when the step fails.
CompressionRun::Outcome CompressionRun::RunEncoderStep(int row, const CompressionScript& script,
                                                       const EncoderStep& step, int* audioStreams) {
  const fs::path scriptPath = settings_.targetFolder / "script.vcf";
  // Writing happens before the status is set, so a script that cannot be written leaves the row's
  // earlier status in place.
  if (!WriteScriptFile(scriptPath, script.Finish())) return Outcome::Failed;  // the row keeps its status
  hooks_.setStatus(row, step.status);
  QStringList arguments{QStringLiteral("/s") + PathArgument(scriptPath), QStringLiteral("/x")};
  if (step.audioItem > 0) arguments << QStringLiteral("/a%1").arg(step.audioItem);

  bool logged = false;
  auto logOnce = [&] {
    if (!logged) Log(step.logLine);
    logged = true;
  };
  const EncoderRunResult result = RunEncoder(
      PathArgument(settings_.encoder), arguments, running_,
      [&](const zr::encoder::Report& report) {
        if (report.kind == zr::encoder::ReportKind::Progress)
          hooks_.setStatus(row, step.status + Utf8Text(" " + std::to_string(report.value) + "%"));
        else if (report.kind == zr::encoder::ReportKind::Error)
          logOnce();
      });
  // A stop returns before audioStreams is stored or the outputs are checked. The caller removes
  // partial files.
  if (result.stopped) return Outcome::Stopped;
  // Stored even when the step then fails. The value stays -1 when the encoder reported no stream
  // count.
  if (audioStreams) *audioStreams = result.audioStreams;
  // Every listed output must be a regular file. An empty list (the probe) always passes this
  // check.
  bool outputsPresent = true;
  for (const fs::path& output : step.outputs) {
    std::error_code error;
    outputsPresent = outputsPresent && fs::is_regular_file(output, error);
  }
  if (result.Succeeded() && outputsPresent) return Outcome::Done;
  // The first matching cause is appended, so exit code 3 gives failure + " (exit 3)".
  std::u16string status = step.failure;
  if (!result.started) status += u" " + result.startError.toStdU16String();
  else if (!result.errors.empty()) status += u" " + Utf8Text(result.errors.front());
  else if (!result.exitedNormally) status += u" (encoder crashed)";
  else if (result.exitCode != 0) status += Utf8Text(" (exit " + std::to_string(result.exitCode) + ")");
  else status += u" (no output file)";
  hooks_.setStatus(row, status);
  logOnce();
  return Outcome::Failed;
}

// The source, the target folder and the title all go inside quoted script strings, so each must
// pass FitsScript. A refused row logs the source text followed by CRLF.
std::optional<CompressionRun::RowSource> CompressionRun::ScriptableSource(int row) {
  RowSource source{hooks_.sourcePath(row), {}, {}};
  source.title = TitleOf(source.path);
  source.text = zr::text::FileNameToUtf16(source.path.string());
  if (!FitsScript(source.text) || !FitsScript(folderText_) || !FitsScript(source.title)) {
    hooks_.setStatus(row, kPathRefused);
    Log(source.text + u"\r\n");
    return std::nullopt;
  }
  return source;
}

// Probe the source for its audio stream count. With two or more streams, save stream 2 as
// title.wav; otherwise record the title in OneWav.txt. Then run the video step, which also reads
// title.wav when there are two tracks, and wrap title.zrt into the container. On success the
// intermediate files are removed, the source gets an "AQ_" prefix, and the row is marked done.
void CompressionRun::CompressRow(int row) {
  const std::optional<RowSource> rowSource = ScriptableSource(row);
  if (!rowSource) return;
  const fs::path& source = rowSource->path;
  const std::u16string& title = rowSource->title;
  const std::u16string& sourceText = rowSource->text;
  const fs::path wav = FolderFile(title + u".wav");
  const fs::path zrt = FolderFile(title + u".zrt");

  // If the encoder gives no count, this stays -1, and the source is treated as having one track.
  int audioStreams = -1;
  Outcome outcome = RunEncoderStep(row, CompressionScript().OpenAndClear(sourceText).End(),
                                   {u"打开文件...", u"打开文件失败!", title + u".mp2\r\n", 0, {}}, &audioStreams);
  if (outcome != Outcome::Done) {
    // A plain failure returns with stopped_ false, so ProcessRow goes on to the next row. Only a
    // stop ends the run.
    stopped_ = outcome == Outcome::Stopped;
    return;
  }
  const bool twoTracks = audioStreams >= 2;
  if (twoTracks) {
    CompressionScript script;
    script.OpenAndClear(sourceText).FirstAudioSettings().AudioSave(folderText_, title).End();
    outcome = RunEncoderStep(row, script, {u"处理音轨2...", u"压缩音轨2失败!", title + u".wav\r\n", 2, {wav}}, nullptr);
    // Partial outputs are removed only on a stop. A failed step leaves its files in place.
    if (outcome == Outcome::Stopped) RemovePartials({wav});
    if (outcome != Outcome::Done) {
      stopped_ = outcome == Outcome::Stopped;
      return;
    }
  } else if (oneWav_) {
    oneWav_->Append(zr::text::Utf16ToGbk(title + u"\r\n"));
  }

  CompressionScript main;
  main.OpenAndClear(sourceText).FirstAudioSettings();
  if (twoTracks) main.SecondAudioSettings(folderText_, title);
  main.VideoSettings(settings_.quality).VideoSave(folderText_, title).End();
  outcome = RunEncoderStep(row, main, {u"处理视频...", u"压缩视频失败!", title + u".zrt\r\n", 1, {zrt}}, nullptr);
  // The wav path is listed even for one-track sources. A missing file is simply skipped.
  if (outcome == Outcome::Stopped) RemovePartials({zrt, wav});
  if (outcome != Outcome::Done) {
    stopped_ = outcome == Outcome::Stopped;
    return;
  }

  // A container made again replaces the older one once it is written whole.
  const fs::path target = hooks_.targetPath(source);
  std::error_code error;
  zr::container::ZrvWriteOptions options;
  options.status = [&](std::u16string_view status) { hooks_.setStatus(row, std::u16string(status)); };
  // Any result other than 1 leaves the row undone with title.zrt and title.wav kept, and the
  // status as the writer last set it.
  if (zr::container::WriteZrvContainer(target, zrt, nullptr, nullptr, options) != 1) return;
  hooks_.setStatus(row, u"压歌成功");
  RemovePartials({zrt, wav});
  // The rename's outcome and error are ignored; the row is marked done either way.
  zr::system::RenameNoReplace(source, source.parent_path() / ("AQ_" + source.filename().string()), error);
  hooks_.setRowDone(row);
}

// Saves audio item 1 as title.wav, which also reports the stream count. With two or more streams
// it saves item 2 as title_2.wav using the same settings. It then appends "title,DVD" or
// "title,VCD" to Mp3.txt, adds the "AQ_" prefix to the source, and marks the row done.
void CompressionRun::Mp3Row(int row) {
  const std::optional<RowSource> rowSource = ScriptableSource(row);
  if (!rowSource) return;
  const fs::path& source = rowSource->path;
  const std::u16string& title = rowSource->title;
  const std::u16string& sourceText = rowSource->text;
  const fs::path wav1 = FolderFile(title + u".wav");
  const fs::path wav2 = FolderFile(title + u"_2.wav");

  CompressionScript first;
  first.OpenAndClear(sourceText).FirstAudioSettings().AudioSave(folderText_, title).End();
  int audioStreams = -1;
  Outcome outcome = RunEncoderStep(row, first, {u"处理wav1...", u"压缩wav1失败!", title + u".wav\r\n", 1, {wav1}}, &audioStreams);
  if (outcome == Outcome::Stopped) RemovePartials({wav1});
  if (outcome != Outcome::Done) {
    stopped_ = outcome == Outcome::Stopped;
    return;
  }
  const bool twoTracks = audioStreams >= 2;
  if (twoTracks) {
    CompressionScript second;
    second.OpenAndClear(sourceText).FirstAudioSettings().AudioSave(folderText_, title, u"_2").End();
    outcome = RunEncoderStep(row, second, {u"处理wav2...", u"压缩wav2失败!", title + u"_2.wav\r\n", 2, {wav2}}, nullptr);
    // The stop cleanup also removes title.wav from the first step, so a stopped row leaves no WAV
    // files.
    if (outcome == Outcome::Stopped) RemovePartials({wav1, wav2});
    if (outcome != Outcome::Done) {
      stopped_ = outcome == Outcome::Stopped;
      return;
    }
  }
  if (mp3List_) mp3List_->Append(zr::text::Utf16ToGbk(title + (twoTracks ? u",DVD\r\n" : u",VCD\r\n")));
  std::error_code error;
  zr::system::RenameNoReplace(source, source.parent_path() / ("AQ_" + source.filename().string()), error);
  hooks_.setStatus(row, u"压缩成功!");
  hooks_.setRowDone(row);
}

// listFailed_ marks a list that could not be read. In that case no job file is opened and the part
// files are left alone. Compression mode opens OneWav.txt and ReComp.txt; MP3 mode opens Mp3.txt.
// Both open error.txt.
bool CompressionRun::Begin() {
  if (!LoadList()) {
    listFailed_ = true;
    return false;
  }
  zr::container::RemoveAbandonedPartFiles(settings_.targetFolder, ".zrv");  // left by a killed run
  errorLog_ = std::make_unique<JobFile>(settings_.targetFolder / "error.txt");
  if (settings_.mp3Mode) {
    mp3List_ = std::make_unique<JobFile>(settings_.targetFolder / "Mp3.txt");
  } else {
    oneWav_ = std::make_unique<JobFile>(settings_.targetFolder / "OneWav.txt");
    reComp_ = std::make_unique<JobFile>(settings_.targetFolder / "ReComp.txt");
  }
  return true;
}

bool CompressionRun::ProcessRow(int row) {
  const fs::path source = hooks_.sourcePath(row);
  // Rows are passed over, counting as done, when the path is empty or the title is not selected.
  if (source.empty() || !Selected(TitleOf(source))) return true;
  hooks_.setStatus(row, kRowError);
  // Reset for each row, since the row methods only set it when they return early.
  stopped_ = false;
  if (settings_.mp3Mode) Mp3Row(row);
  else CompressRow(row);
  // Replaces any progress text left by the stopped step.
  if (stopped_) hooks_.setStatus(row, kRowError);
  return !stopped_;
}

void CompressionRun::End() {
  errorLog_.reset();
  oneWav_.reset();
  mp3List_.reset();
  reComp_.reset();
}

// A stop noticed during a row returns that row, so a restart runs it again. A stop noticed after a
// row returns the next one. With 5 rows, a stop during row 2 returns 2, and a stop after row 2
// finishes returns 3. Rows whose done flag is set are skipped.
int CompressionRun::Run(int firstRow) {
  if (!Begin()) return firstRow;
  const int rows = hooks_.rowCount();
  int row = firstRow;
  for (; row < rows; ++row) {
    if (hooks_.showProgress) hooks_.showProgress(row);
    if (!hooks_.rowDone(row) && !ProcessRow(row)) break;
    if (!running_()) {
      ++row;
      break;
    }
  }
  // Needs every row passed and the flag still set at the end. A stop asked during the last row
  // leaves it false.
  fullRun_ = row >= rows && running_();
  if (hooks_.showProgress) hooks_.showProgress(row);
  End();
  return row;
}

// records is the list's line count, which includes lines too short to be codes. renamed counts the
// renames that reported success. Codes other than 6 bytes are looked up as SrcCodes and replaced
// by their SongID when one is found.
RenameByListResult RenameByList(const fs::path& targetFolder, const CompressionList& list,
                                const std::function<std::optional<std::u16string>(const std::u16string&)>& songIdOfSrcCode) {
  RenameByListResult result;
  result.records = list.lines;
  for (const std::string& code : list.codes) {
    std::u16string name = zr::text::GbkToUtf16(code);
    if (!IsSongIdCode(code) && songIdOfSrcCode) {
      if (auto songId = songIdOfSrcCode(name)) name = *songId;
    }
    // Names that could reach outside the target folder are skipped.
    if (name.find(u'/') != std::u16string::npos || name.find(u'\\') != std::u16string::npos || name == u"." ||
        name == u"..")
      continue;
    const std::string file = zr::text::Utf16ToFileName(name);
    std::error_code error;
    if (zr::system::RenameNoReplace(targetFolder / (file + ".zrv"), targetFolder / ("RE_" + file + ".zrv"), error))
      ++result.renamed;
  }
  return result;
}

// The first row is written twice, and the count line is rows + 1. Two rows give "3" followed by
// three entries. The text is returned as UTF-16LE bytes.
std::string PlayListBytes(const std::vector<PlayListRow>& rows) {
  std::u16string text = Utf8Text(std::to_string(rows.size() + 1)) + u"\r\n";
  auto entry = [&](const PlayListRow& row) {
    // The name is cut to 63 characters before the last '.' is looked for. A long name whose
    // extension lies past character 63 keeps its first 63 characters, unless a '.' appears within
    // them.
    std::u16string title = zr::text::FileNameToDisplayText(row.file.filename().string()).substr(0, 63);
    if (const std::size_t dot = title.rfind(u'.'); dot != std::u16string::npos) title.resize(dot);
    text += title + u"|" + row.songName + u"|ZRPlayer\r\n";
  };
  if (!rows.empty()) entry(rows.front());
  for (const PlayListRow& row : rows) entry(row);
  return zr::text::Utf16ToLeBytes(text);
}

}  // namespace zr::production
