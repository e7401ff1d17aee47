// make-demo-venue DIR [--songs N]: a venue to try the player on. It makes DIR as make-venue
// does (the database and the default skin), then adds:
//   Song/     two-track and audio-only .zrv, .zrd of both kinds, a plain MPEG and an AVI
//   Song2/    a second song folder, named by a "path" row of the Setup table
//   Singer/   photos of some singers and the B_NULL/G_NULL/H_NULL pictures
//   Back/ Photo/   backdrop and photo-show pictures
//   ZRBack.zrv     the background music
// and 40 songs in table Song (mixed word counts, initials and languages, duets, self-added
// 9xxxxx numbers among them) with their singers.
// --songs N adds rows (reusing the files) until the table holds N songs.
// A run that fails says why and takes away everything it made, the venue included.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/container/zrv_writer.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/setup_table.h"
#include "shared/records/text_helpers.h"
#include "shared/settings/venue_settings.h"
#include "tests/shared/fixtures/media_fixtures.h"
#include "tools/make-venue/venue_maker.h"
#include "tools/tool_args/tool_args.h"

namespace fs = std::filesystem;
using namespace zr;

namespace {

bool Picture(const fs::path& file, int width, int height, QColor colour, const QString& label) {
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient gradient(0, 0, width, height);
  gradient.setColorAt(0, colour);
  gradient.setColorAt(1, colour.darker(250));
  p.fillRect(image.rect(), gradient);
  QFont font(QStringLiteral("AR PL UMing CN"));
  font.setPixelSize(std::max(12, height / 8));
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(image.rect(), Qt::AlignCenter | Qt::TextWordWrap, label);
  p.end();
  return image.save(QString::fromStdString(file.string()), "JPEG", 85);
}

struct SongFile {
  std::string name;   // in its folder
  fs::path source;    // made media
  int wavCount;       // 0 sung and accompaniment tracks, 1 sung track only, 2 accompaniment only
  int wavType;        // 0 the first track (or left channel) carries the vocal, 1 the second
};

struct DemoSong {
  std::u16string id, name, singer;
  int lang, type;
};

std::u16string Number(long v) { return text::Utf8ToUtf16(std::to_string(v)); }

// The demo's own files, each taken away again should the run fail.
class DemoFiles {
 public:
  explicit DemoFiles(tools::CVenueMaker& maker) : maker_(maker) {}

  /// Marks `file` (or a whole folder of the demo's) as made by this run.
  void Made(const fs::path& path) {
    maker_.OnFailure([path] {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    });
  }
  /// Copies `from` to `to` unless something is there already (what a venue brought stays).
  bool Copy(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (fs::exists(to, ec)) return true;
    if (!fs::copy_file(from, to, ec)) return Fail("cannot copy " + from.string() + " to " + to.string() + ": " + ec.message());
    Made(to);
    return true;
  }
  bool Picture(const fs::path& file, int width, int height, QColor colour, const QString& label) {
    std::error_code ec;
    if (fs::exists(file, ec)) return true;
    if (!::Picture(file, width, height, colour, label)) return Fail("cannot write the picture " + file.string());
    Made(file);
    return true;
  }
  bool Exec(CAdoConnection& db, const std::u16string& sql, std::string_view what) {
    CAdoRecordset rs;
    rs.SetConnection(&db);
    if (rs.Open(sql) == 1) return true;
    return Fail("cannot " + std::string(what) + " in the venue's database: " + db.LastError());
  }
  /// The database the run has open: closed before a failure takes the venue away.
  void Using(CAdoConnection* db) { db_ = db; }
  /// Ends the run with `message`.
  bool Fail(const std::string& message) {
    if (db_) db_->Close();
    return maker_.Fail(message);
  }

 private:
  tools::CVenueMaker& maker_;
  CAdoConnection* db_ = nullptr;
};

bool FillDemoVenue(tools::CVenueMaker& maker, long wanted) {
  DemoFiles files(maker);
  const fs::path venue = maker.Venue();
  ::setenv("ZR_PROGRAM_FOLDER", (venue.string() + "/").c_str(), 1);
  const settings::CVenueSettings venueSettings(settings::VenueSettingsFile());
  const std::string& password = maker.Password();
  std::error_code ec;

  // Media, written with the venue's container key.
  const fs::path media = venue / ".demo-media";
  // The media maker keeps a lock file beside its folder.
  for (const fs::path& made : {media, fs::path(media.string() + ".lock")}) {
    if (!fs::exists(made, ec)) files.Made(made);
  }
  const fixtures::MediaFixtureSet set = fixtures::MakeMediaFixtures(media, venueSettings.ContainerKey());
  if (!set.ok) return maker.Fail("the media could not be made in " + media.string() + " (is ffmpeg installed?)");
  const fs::path audioOnly = media / "audio_only.zrv";
  container::ZrvWriteOptions options;
  options.key = venueSettings.ContainerKey();
  options.seed = 7;
  if (!fs::exists(audioOnly) &&
      !container::WriteZrvContainer(audioOnly, media / "no-video.avi", &set.wav440, &set.wav880, options)) {
    return maker.Fail("cannot write " + audioOnly.string());
  }
  // Every file but the AVI has both tracks, the sung one first (440 Hz); the AVI has its own audio only.
  const std::vector<SongFile> kinds = {
      {".zrv", set.zrv, 0, 0},  {".zrv", audioOnly, 0, 0}, {".zrd", set.zrd, 0, 0},
      {".zrd", set.zrd2, 0, 0}, {".mpg", set.mpeg2, 0, 0}, {".avi", set.avi, 1, 0},
  };

  const std::vector<DemoSong> songs = {
      {u"010001", u"月亮代表我的心", u"邓丽君", 0, 2},   {u"010002", u"甜蜜蜜", u"邓丽君", 0, 2},
      {u"010003", u"朋友", u"周华健", 0, 1},             {u"010004", u"童年", u"罗大佑", 0, 2},
      {u"010005", u"后来", u"刘若英", 0, 1},             {u"010006", u"小幸运", u"田馥甄", 0, 1},
      {u"010007", u"成都", u"赵雷", 0, 1},               {u"010008", u"平凡之路", u"朴树", 0, 1},
      {u"010009", u"夜空中最亮的星", u"逃跑计划", 0, 1}, {u"010010", u"茉莉花", u"宋祖英", 0, 71},
      {u"010011", u"我和我的祖国", u"李谷一", 0, 6},     {u"010012", u"小星星", u"儿童合唱团", 0, 4},
      {u"010013", u"恭喜恭喜", u"群星", 0, 5},           {u"010014", u"最炫民族风", u"凤凰传奇", 0, 81},
      {u"010015", u"好汉歌", u"刘欢", 0, 91},            {u"010016", u"一起走过的日子", u"刘德华/张学友", 0, 1},
      {u"020001", u"海阔天空", u"Beyond", 1, 1},         {u"020002", u"千千阙歌", u"陈慧娴", 1, 2},
      {u"020003", u"红日", u"李克勤", 1, 1},             {u"020004", u"富士山下", u"陈奕迅", 1, 1},
      {u"030001", u"爱拼才会赢", u"叶启田", 2, 1},       {u"030002", u"家后", u"江蕙", 2, 2},
      {u"040001", u"Yesterday", u"The Beatles", 3, 2},  {u"040002", u"My Heart Will Go On", u"Celine Dion", 3, 91},
      {u"050001", u"北国之春", u"千昌夫", 4, 2},         {u"060001", u"江南Style", u"PSY", 5, 81},
      {u"070001", u"其它歌曲", u"群星", 6, 10},
      {u"010017", u"明天会更好", u"群星", 0, 5},        {u"010018", u"在一起", u"周华健/邓丽君", 0, 1},
      {u"010019", u"我们的爱情故事", u"刘若英/赵雷", 0, 2}, {u"010020", u"花", u"朴树", 0, 1},
      {u"020005", u"爱是永恒", u"陈奕迅/陈慧娴", 1, 1},  {u"020006", u"喜欢你", u"Beyond", 1, 1},
      {u"030003", u"舞女", u"江蕙", 2, 2},               {u"040003", u"Let It Be", u"The Beatles", 3, 2},
      {u"050002", u"四季歌", u"千昌夫", 4, 2},           {u"060002", u"Gangnam", u"PSY", 5, 81},
      {u"900000", u"自编歌曲一", u"本店歌手", 0, 1},     {u"900001", u"自编歌曲二", u"本店歌手", 0, 1},
      {u"900002", u"生日快乐", u"本店歌手", 0, 5},
  };
  struct DemoSinger {
    std::u16string name;
    int type;
    bool photo;
  };
  const std::vector<DemoSinger> singers = {
      {u"邓丽君", 1, true},  {u"周华健", 0, true},   {u"罗大佑", 0, false}, {u"刘若英", 1, true},
      {u"田馥甄", 1, false}, {u"赵雷", 0, true},     {u"朴树", 0, false},   {u"逃跑计划", 6, false},
      {u"宋祖英", 1, true},  {u"李谷一", 1, false},  {u"凤凰传奇", 6, true}, {u"刘欢", 0, true},
      {u"刘德华", 2, true},  {u"张学友", 2, false},  {u"Beyond", 6, true},   {u"陈慧娴", 3, false},
      {u"李克勤", 2, false}, {u"陈奕迅", 2, true},   {u"叶启田", 2, false}, {u"江蕙", 3, true},
      {u"The Beatles", 6, false}, {u"Celine Dion", 5, true}, {u"千昌夫", 4, false}, {u"PSY", 4, true},
      {u"群星", 6, false},   {u"本店歌手", 0, false}, {u"空歌手", 0, false},
  };

  // The second song folder.
  const fs::path song2 = venue / "Song2";
  if (!maker.MakeFolder(song2)) return false;
  CAdoConnection db;
  const fs::path database = venue / "Tarvo.dat";
  if (db.OpenAccess(database.u16string(), password) != 1) {
    return maker.Fail("cannot open " + database.string() + ": " + db.LastError());
  }
  files.Using(&db);
  records::PlayerSettings settings = records::LoadPlayerSettings(db);
  if (settings.Folders.empty()) {
    settings.Folders.push_back(text::Utf8ToUtf16(song2.string() + "/"));
    records::SavePlayerSettings(db, settings);
  }

  if (!files.Exec(db, u"begin", "start storing the songs")) return false;
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const DemoSong& s = songs[i];
    const SongFile& kind = kinds[i % kinds.size()];
    // Every seventh song lives in the second folder.
    const fs::path folder = i % 7 == 6 ? song2 : venue / "Song";
    const std::string file = text::Utf16ToUtf8(s.id) + kind.name;
    if (!files.Copy(kind.source, folder / file)) return false;
    const std::u16string py = records::PinyinInitials(s.name);
    const bool stored = files.Exec(db, u"insert or replace into Song (SongID, SrcCode, Name, Singer, FileName, Lang, Type, WordNum, PY, "
             u"WavCount, WavType, DBCount) values (" +
                 SqlQuote(s.id) + u", " + SqlQuote(s.id) + u", " + SqlQuote(s.name) + u", " + SqlQuote(s.singer) +
                 u", " + SqlQuote(text::Utf8ToUtf16(file)) + u", " + Number(s.lang) + u", " + Number(s.type) + u", " +
                 Number(records::CountWords(s.name)) + u", " + SqlQuote(py) + u", " + Number(kind.wavCount) + u", " +
                 Number(kind.wavType) + u", " + Number(static_cast<long>(songs.size() - i)) + u")",
        "store the song " + text::Utf16ToUtf8(s.id));
    if (!stored) return false;
  }
  const fs::path singerFolder = venue / "Singer";
  for (std::size_t i = 0; i < singers.size(); ++i) {
    const DemoSinger& s = singers[i];
    const bool stored = files.Exec(
        db, u"insert into Singer (Name, PY, Type, SongCount) select " + SqlQuote(s.name) + u", " +
                SqlQuote(records::PinyinInitials(s.name)) + u", " + Number(s.type) +
                u", (select count(*) from Song where '/' || Singer || '/' like '%/' || " + SqlQuote(s.name) +
                u" || '/%')",
        "store the singer " + text::Utf16ToUtf8(s.name));
    if (!stored) return false;
    if (s.photo && !files.Picture(singerFolder / (text::Utf16ToUtf8(s.name) + ".jpg"), 110, 160,
                                  QColor::fromHsv(static_cast<int>(i * 37 % 360), 160, 200),
                                  QString::fromStdU16String(s.name))) {
      return false;
    }
  }
  // Rows up to --songs N, reusing the files of the songs above in turn.
  const long base = static_cast<long>(songs.size());
  if (wanted > base) {
    const bool stored =
        files.Exec(db, u"create temp table demo_base as select rowid - 1 as k, Singer, FileName, Type, WavCount, "
                       u"WavType from Song", "copy the songs") &&
        files.Exec(db, u"insert into Song (SongID, SrcCode, Name, Singer, FileName, Lang, Type, WordNum, PY, WavCount, "
             u"WavType, DBCount) with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                 Number(wanted - base) +
                 u") select printf('5%05d', i), printf('5%05d', i), '演示歌曲' || i, b.Singer, b.FileName, "
                 u"i % 7, b.Type, 4 + i % 5, 'YSGQ', b.WavCount, b.WavType, 0 from n join demo_base b on b.k = i % " +
                 Number(base), "add the rows up to --songs") &&
        files.Exec(db, u"drop table demo_base", "copy the songs");
    if (!stored) return false;
  }
  if (!files.Exec(db, u"commit", "store the songs")) return false;
  db.Close();
  files.Using(nullptr);

  const bool pictures =
      files.Picture(singerFolder / "B_NULL.jpg", 110, 160, QColor(70, 110, 170), QStringLiteral("男歌手")) &&
      files.Picture(singerFolder / "G_NULL.jpg", 110, 160, QColor(170, 80, 120), QStringLiteral("女歌手")) &&
      files.Picture(singerFolder / "H_NULL.jpg", 110, 160, QColor(90, 140, 90), QStringLiteral("乐团组合"));
  if (!pictures) return false;
  const char16_t* backs[] = {u"欢迎光临", u"尽情欢唱", u"生日快乐", u"点歌请按遥控器"};
  for (int i = 0; i < 4; ++i) {
    const bool made = files.Picture(venue / "Back" / ("back" + std::to_string(i + 1) + ".jpg"), 800, 600,
                                    QColor::fromHsv(200 + i * 30, 150, 150), QString::fromUtf16(backs[i])) &&
                      files.Picture(venue / "Photo" / ("photo" + std::to_string(i + 1) + ".jpg"), 800, 600,
                                    QColor::fromHsv(20 + i * 60, 120, 170), QStringLiteral("照片 %1").arg(i + 1));
    if (!made) return false;
  }
  return files.Copy(set.zrv, venue / "ZRBack.zrv");
}

}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "make-demo-venue DIR [--songs N]";
  const tools::ToolArguments arguments = tools::ParseToolArguments(argc, argv, {"--songs"});
  if (arguments.help || !arguments.error.empty()) return tools::ReportUsage("make-demo-venue", kUsage, arguments);
  if (arguments.positional.size() != 1) {
    return tools::ReportUsage("make-demo-venue", kUsage, "give exactly one venue folder");
  }
  long wanted = 0;
  if (const auto songs = arguments.values.find("--songs"); songs != arguments.values.end()) {
    const std::string& n = songs->second;
    const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), wanted);
    if (error != std::errc() || end != n.data() + n.size() || wanted < 0) {
      return tools::ReportUsage("make-demo-venue", kUsage, "--songs takes a whole number, not " + n);
    }
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  tools::CVenueMaker maker(arguments.positional.front());
  if (!maker.Run([wanted](tools::CVenueMaker& m) { return FillDemoVenue(m, wanted); })) {
    std::cerr << "make-demo-venue: " << maker.Error() << "\n";
    return 1;
  }
  std::cout << "made the demo venue " << maker.Venue().string() << "\n";
  return 0;
}
