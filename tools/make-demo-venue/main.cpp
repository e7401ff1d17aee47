// make-demo-venue DIR [--songs N]: a venue to try the player on. make-venue makes DIR (the
// database and the default skin), then this adds:
//   Song/     two-track and audio-only .zrv, .zrd of both kinds, a plain MPEG and an AVI
//   Song2/    a second song folder, named by a "path" row of the Setup table
//   Singer/   photos of some singers and the B_NULL/G_NULL/H_NULL pictures
//   Back/ Photo/   backdrop and photo-show pictures
//   ZRBack.zrv     the background music
// and 40 songs in table Song (mixed word counts, initials and languages, duets, self-added
// 9xxxxx numbers among them) with their singers.
// --songs N adds rows (reusing the files) until the table holds N songs.
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace fs = std::filesystem;
using namespace zr;

namespace {

extern "C" char** environ;

int Run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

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

bool Exec(CAdoConnection& db, const std::u16string& sql) {
  CAdoRecordset rs;
  rs.SetConnection(&db);
  return rs.Open(sql) == 1;
}

}  // namespace

int main(int argc, char** argv) {
  long wanted = 0;
  std::string dir;
  bool usage = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--songs" && i + 1 < argc) {
      const std::string n = argv[++i];
      const auto [end, error] = std::from_chars(n.data(), n.data() + n.size(), wanted);
      usage = usage || error != std::errc() || end != n.data() + n.size() || wanted < 0;
    } else if (dir.empty()) {
      dir = arg;
    } else {
      usage = true;
    }
  }
  if (usage || dir.empty()) {
    std::cerr << "usage: make-demo-venue DIR [--songs N]\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);

  // The venue itself, as make-venue makes it (beside this tool in the build tree).
  const fs::path self = fs::canonical("/proc/self/exe");
  const fs::path makeVenue = self.parent_path().parent_path() / "make-venue" / "make-venue";
  if (Run({makeVenue.string(), dir}) != 0) return 1;
  std::error_code ec;
  const fs::path venue = fs::canonical(dir, ec);
  ::setenv("ZR_PROGRAM_FOLDER", (venue.string() + "/").c_str(), 1);
  const settings::CVenueSettings venueSettings(settings::VenueSettingsFile());
  const std::string password = venueSettings.DatabasePassword();

  // Media, written with the venue's container key.
  const fs::path media = venue / ".demo-media";
  const fixtures::MediaFixtureSet set = fixtures::MakeMediaFixtures(media, venueSettings.ContainerKey());
  if (!set.ok) {
    std::cerr << "make-demo-venue: the media could not be made (is ffmpeg installed?)\n";
    return 1;
  }
  const fs::path audioOnly = media / "audio_only.zrv";
  container::ZrvWriteOptions options;
  options.key = venueSettings.ContainerKey();
  options.seed = 7;
  if (!fs::exists(audioOnly) &&
      !container::WriteZrvContainer(audioOnly, media / "no-video.avi", &set.wav440, &set.wav880, options)) {
    std::cerr << "make-demo-venue: cannot write " << audioOnly.string() << "\n";
    return 1;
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

  CAdoConnection db;
  if (db.OpenAccess((venue / "Tarvo.dat").u16string(), password) != 1) {
    std::cerr << "make-demo-venue: cannot open the venue's database\n";
    return 1;
  }
  // The second song folder.
  records::PlayerSettings settings = records::LoadPlayerSettings(db);
  const fs::path song2 = venue / "Song2";
  fs::create_directories(song2, ec);
  if (settings.Folders.empty()) {
    settings.Folders.push_back(text::Utf8ToUtf16(song2.string() + "/"));
    records::SavePlayerSettings(db, settings);
  }

  Exec(db, u"begin");
  for (std::size_t i = 0; i < songs.size(); ++i) {
    const DemoSong& s = songs[i];
    const SongFile& kind = kinds[i % kinds.size()];
    // Every seventh song lives in the second folder.
    const fs::path folder = i % 7 == 6 ? song2 : venue / "Song";
    const std::string file = text::Utf16ToUtf8(s.id) + kind.name;
    fs::copy_file(kind.source, folder / file, fs::copy_options::overwrite_existing, ec);
    const std::u16string py = records::PinyinInitials(s.name);
    Exec(db, u"insert or replace into Song (SongID, SrcCode, Name, Singer, FileName, Lang, Type, WordNum, PY, "
             u"WavCount, WavType, DBCount) values (" +
                 SqlQuote(s.id) + u", " + SqlQuote(s.id) + u", " + SqlQuote(s.name) + u", " + SqlQuote(s.singer) +
                 u", " + SqlQuote(text::Utf8ToUtf16(file)) + u", " + Number(s.lang) + u", " + Number(s.type) + u", " +
                 Number(records::CountWords(s.name)) + u", " + SqlQuote(py) + u", " + Number(kind.wavCount) + u", " +
                 Number(kind.wavType) + u", " + Number(static_cast<long>(songs.size() - i)) + u")");
  }
  const fs::path singerFolder = venue / "Singer";
  for (std::size_t i = 0; i < singers.size(); ++i) {
    const DemoSinger& s = singers[i];
    Exec(db, u"insert into Singer (Name, PY, Type, SongCount) select " + SqlQuote(s.name) + u", " +
                 SqlQuote(records::PinyinInitials(s.name)) + u", " + Number(s.type) +
                 u", (select count(*) from Song where '/' || Singer || '/' like '%/' || " + SqlQuote(s.name) +
                 u" || '/%')");
    if (s.photo) {
      Picture(singerFolder / (text::Utf16ToUtf8(s.name) + ".jpg"), 110, 160,
              QColor::fromHsv(static_cast<int>(i * 37 % 360), 160, 200), QString::fromStdU16String(s.name));
    }
  }
  // Rows up to --songs N, reusing the files of the songs above in turn.
  const long base = static_cast<long>(songs.size());
  if (wanted > base) {
    Exec(db, u"create temp table demo_base as select rowid - 1 as k, Singer, FileName, Type, WavCount, "
             u"WavType from Song");
    Exec(db, u"insert into Song (SongID, SrcCode, Name, Singer, FileName, Lang, Type, WordNum, PY, WavCount, "
             u"WavType, DBCount) with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
                 Number(wanted - base) +
                 u") select printf('5%05d', i), printf('5%05d', i), '演示歌曲' || i, b.Singer, b.FileName, "
                 u"i % 7, b.Type, 4 + i % 5, 'YSGQ', b.WavCount, b.WavType, 0 from n join demo_base b on b.k = i % " +
                 Number(base));
    Exec(db, u"drop table demo_base");
  }
  if (!Exec(db, u"commit")) {
    std::cerr << "make-demo-venue: cannot store the songs\n";
    return 1;
  }
  db.Close();

  bool pictures = Picture(singerFolder / "B_NULL.jpg", 110, 160, QColor(70, 110, 170), QStringLiteral("男歌手")) &&
                  Picture(singerFolder / "G_NULL.jpg", 110, 160, QColor(170, 80, 120), QStringLiteral("女歌手")) &&
                  Picture(singerFolder / "H_NULL.jpg", 110, 160, QColor(90, 140, 90), QStringLiteral("乐团组合"));
  const char16_t* backs[] = {u"欢迎光临", u"尽情欢唱", u"生日快乐", u"点歌请按遥控器"};
  for (int i = 0; i < 4; ++i) {
    pictures = pictures && Picture(venue / "Back" / ("back" + std::to_string(i + 1) + ".jpg"), 800, 600,
                                   QColor::fromHsv(200 + i * 30, 150, 150), QString::fromUtf16(backs[i]));
    pictures = pictures && Picture(venue / "Photo" / ("photo" + std::to_string(i + 1) + ".jpg"), 800, 600,
                                   QColor::fromHsv(20 + i * 60, 120, 170),
                                   QStringLiteral("照片 %1").arg(i + 1));
  }
  fs::copy_file(set.zrv, venue / "ZRBack.zrv", fs::copy_options::overwrite_existing, ec);
  if (!pictures || ec) {
    std::cerr << "make-demo-venue: cannot write the pictures or ZRBack.zrv\n";
    return 1;
  }
  std::cout << "made the demo venue " << venue.string() << "\n";
  return 0;
}
