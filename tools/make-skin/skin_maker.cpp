/*
 * Builds a new skin database from scratch: MakeSkin creates and opens the file, creates the skin
 * tables, writes the skin name, and then runs AddCanvas twice, once for the 520x390 table "Menu"
 * and once for the 800x600 table "MenuB". Each canvas gets the root menu record, then the menu
 * tree depth-first through AddTree, then one record per page kind from Layouts. Every picture is
 * drawn with QPainter in 800x600 design coordinates, scaled by width/800, and saved as a JPEG in a
 * temporary folder by the shared Writer, which sets the record's BmpFile to that path before it
 * writes the row. If any step fails, the file and its -wal and -shm siblings are deleted.
 */
#include "tools/make-skin/skin_maker.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <system_error>
#include <vector>

#include "platform/db/connection.h"
#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/menu_record.h"
#include "shared/records/singer_codes.h"
#include "shared/records/skin_name.h"
#include "shared/records/song_codes.h"
#include "shared/records/table_schema.h"
#include "shared/records/venue_database.h"

namespace zr::tools {
namespace {

using records::MenuRect;
using records::MenuRecord;

// The layouts are designed on the 800x600 canvas and scaled onto the 520x390 one.
struct Canvas {
  // Name of the table that receives every record of this canvas: "Menu" or "MenuB" in MakeSkin.
  std::u16string table;
  int width;
  int height;
  // Strip pages are drawn height - listHeight pixels tall: 390 - 348 = 42 on the small canvas and
  // 600 - 535 = 65 on the large one.
  int listHeight;  // top of the status strip
  // The factor is 0.65 for width 520 and 1.0 for width 800.
  double scale() const { return width / 800.0; }
};


// A rectangle in the 800x600 design space; it is scaled only when it is drawn or stored.
struct DesignRect {
  int x, y, w, h;
};

// Rounds to the nearest integer, with halves going away from zero: 470 * 0.65 = 305.5 becomes 306.
int Scaled(int v, double s) { return static_cast<int>(std::lround(v * s)); }

MenuRect ToMenuRect(const DesignRect& r, double s) {
  // Designated initializers must follow MenuRect's declaration order, so these designators have to
  // keep the order X, Width, Y, Height.
  return {.X = Scaled(r.x, s), .Width = Scaled(r.w, s), .Y = Scaled(r.y, s), .Height = Scaled(r.h, s)};
}

QRectF ToQRect(const DesignRect& r, double s) {
  // Uses the same per-edge rounding as ToMenuRect, so a drawn button lines up with the rectangle
  // stored for it.
  return QRectF(Scaled(r.x, s), Scaled(r.y, s), Scaled(r.w, s), Scaled(r.h, s));
}

QString Q(std::u16string_view text) {
  // Passes the length explicitly, so the view needs no terminating null.
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The colours of one look.
struct Palette {
  // Top and bottom stops of the vertical background gradient that Page draws.
  QColor backTop;
  QColor backBottom;
  QColor accent;  // menus, pads, page keys
  QColor warm;    // end pages, corner buttons
};

// Any look other than Warm gets the classic palette.
Palette PaletteOf(SkinLook look) {
  if (look == SkinLook::Warm) {
    return {QColor(0x5a, 0x1d, 0x2b), QColor(0x24, 0x0b, 0x11), QColor(0xe0, 0x9f, 0x3e), QColor(0x3d, 0xc4, 0x8a)};
  }
  return {QColor(0x1d, 0x2b, 0x53), QColor(0x0b, 0x11, 0x24), QColor(0x29, 0xb6, 0xf6), QColor(0xff, 0x8a, 0x3d)};
}

// White at alpha 28 of 255, a translucent lightening used for every Panel.
const QColor kPanel(255, 255, 255, 28);

QFont LabelFont(double pixels) {
  QFont font(QStringLiteral("AR PL UMing CN"));
  // Truncates the size and never goes below 8 px: 18 * 0.65 = 11.7 gives 11, and any result under
  // 8 gives 8.
  font.setPixelSize(std::max(8, static_cast<int>(pixels)));
  font.setBold(true);
  return font;
}

// A flat page: dark gradient, the title at the top left, a thin accent line under it.
QImage Page(const Palette& look, int width, int height, std::u16string_view title, double s) {
  // No alpha channel, since every picture is saved as JPEG.
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, 0, height);
  gradient.setColorAt(0, look.backTop);
  gradient.setColorAt(1, look.backBottom);
  p.fillRect(image.rect(), gradient);
  if (!title.empty()) {
    p.setFont(LabelFont(34 * s));
    p.setPen(Qt::white);
    // The title box has 30-unit side margins and spans y 12 to 64; the accent line sits at y 66,
    // just below it.
    p.drawText(QRectF(30 * s, 12 * s, width - 60 * s, 52 * s), Qt::AlignLeft | Qt::AlignVCenter, Q(title));
    p.fillRect(QRectF(30 * s, 66 * s, 120 * s, 4 * s), look.accent);
  }
  return image;
}

// Draws a rounded button inset by 2 pixels. Its label font is 45% of the height, capped at 30 * s:
// a 38-high page key at s = 1 gives 17.1, so 17 px.
void Button(QPainter& p, const QRectF& r, std::u16string_view label, const QColor& colour, double s) {
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  // The inset is in pixels and is not scaled; only the corner radius follows s.
  path.addRoundedRect(r.adjusted(2, 2, -2, -2), 10 * s, 10 * s);
  p.fillPath(path, colour);
  p.setPen(Qt::white);
  p.setFont(LabelFont(std::min(r.height() * 0.45, 30 * s)));
  p.drawText(r, Qt::AlignCenter, Q(label));
}

// Draws a translucent rounded backdrop with no label, marking an area the program fills in.
void Panel(QPainter& p, const QRectF& r, double s) {
  QPainterPath path;
  path.addRoundedRect(r, 12 * s, 12 * s);
  p.fillPath(path, kPanel);
}

// A grid of cells over `area`, labelled in reading order.
void Grid(QPainter& p, const QRectF& area, int rows, int columns,
          const std::vector<std::u16string>& labels, const QColor& colour, double s) {
  // Stops at whichever runs out first. The 27 letters in a 5x6 grid leave the last three cells
  // blank, and labels beyond rows * columns are ignored.
  for (int i = 0; i < rows * columns && i < static_cast<int>(labels.size()); ++i) {
    const int row = i / columns, column = i % columns;
    // Positions are proportional, so they are fractional: column 2 of 3 starts two thirds of the
    // way across the area.
    const QRectF cell(area.left() + area.width() * column / columns, area.top() + area.height() * row / rows,
                      area.width() / columns, area.height() / rows);
    Button(p, cell.adjusted(3, 3, -3, -3), labels[static_cast<std::size_t>(i)], colour, s);
  }
}

// Holds one recordset and numbers pictures p0.jpg, p1.jpg and so on. MakeSkin uses one Writer for
// both canvases, so the numbering carries on across the two tables and no names clash.
class Writer {
 public:
  Writer(CAdoConnection& db, const std::filesystem::path& pictures) : pictures_(pictures) {
    rs_.SetConnection(&db);
  }

  // Writes `record` with `picture` (none when null) to `table`.
  bool Add(std::u16string_view table, MenuRecord record, const QImage& picture) {
    if (!picture.isNull()) {
      // The counter moves on before the save, so a failed save still uses up a number, but Add
      // then returns false and the build stops.
      const std::filesystem::path file = pictures_ / ("p" + std::to_string(count_++) + ".jpg");
      // JPEG at quality 88. A failed save fails the row before anything is written.
      if (!picture.save(QString::fromStdString(file.string()), "JPEG", 88)) return false;
      record.BmpFile = text::Utf8ToUtf16(file.string());
    }
    // Only a return value of exactly 1 from WriteMenuRow counts as success.
    return records::WriteMenuRow(rs_, table, record, true) == 1;
  }

 private:
  std::filesystem::path pictures_;
  CAdoRecordset rs_;
  int count_ = 0;
};

// A menu entry. Children matter only when endType is 0, and sql goes unchanged into the record's
// SQL field.
struct Node {
  std::u16string label;
  int endType = 0;  // 0: a menu of its own children
  std::u16string sql;
  std::vector<Node> children;
};

// Converts through the UTF-8 decoder; it is used here only for ASCII digits.
std::u16string Ascii(std::string_view text) { return text::Utf8ToUtf16(text); }

// The menu tree below the root, the same for both screen modes.
std::vector<Node> MenuTree() {
  Node languages{u"语种点歌", 0, u"", {}};
  // Language codes are list indices, so the first language gets SQL "Lang=0".
  for (int code = 0; code < static_cast<int>(records::kLanguageList.size()); ++code) {
    languages.children.push_back(
        {std::u16string(records::kLanguageList[static_cast<std::size_t>(code)]) + u"歌曲",
         records::EndSongList, u"Lang=" + Ascii(std::to_string(code)), {}});
  }
  Node types{u"分类点歌", 0, u"", {}};
  struct TypeRow {
    int code;
    std::u16string sql;
  };
  // The entries 70, 80 and 90 each cover a ten-code range, labelled by SongTypeName of the range's
  // first code.
  for (const TypeRow& t : {TypeRow{1, u"Type=1"}, TypeRow{2, u"Type=2"}, TypeRow{4, u"Type=4"},
                           TypeRow{5, u"Type=5"}, TypeRow{6, u"Type=6"},
                           TypeRow{70, u"Type>=70 AND Type<=79"}, TypeRow{80, u"Type>=80 AND Type<=89"},
                           TypeRow{90, u"Type>=90 AND Type<=99"}, TypeRow{10, u"Type=10"}}) {
    std::u16string label(records::SongTypeName(t.code));
    // Code 10 keeps its SQL but gets a fixed label instead of SongTypeName's.
    if (t.code == 10) label = u"其它歌曲";
    types.children.push_back({label, records::EndSongList, t.sql, {}});
  }
  Node singers{u"歌星点歌", 0, u"", {}};
  for (int code = 0; code < static_cast<int>(records::kSingerCategoryList.size()); ++code) {
    singers.children.push_back({std::u16string(records::kSingerCategoryList[static_cast<std::size_t>(code)]),
                                records::EndSingerList, u"Type=" + Ascii(std::to_string(code)), {}});
  }
  // The all-singers entry uses SQL "1", the same SQL as the chart entry in the root list.
  singers.children.push_back({u"全部歌星", records::EndSingerList, u"1", {}});
  singers.children.push_back({u"歌星拼音", records::EndSingerSpelling, u"", {}});
  Node words{u"字数点歌", 0, u"", {}};
  static constexpr std::u16string_view kDigits = u"一二三四五六七八九";
  // kDigits is indexed by n - 1. For n = 9 the label ends in 字以上 and the SQL is WordNum>=9; below
  // 9 it is WordNum=n.
  for (int n = 1; n <= 9; ++n) {
    words.children.push_back({std::u16string(1, kDigits[static_cast<std::size_t>(n - 1)]) +
                                  (n == 9 ? u"字以上" : u"字歌"),
                              records::EndSongList,
                              (n == 9 ? u"WordNum>=9" : u"WordNum=" + Ascii(std::to_string(n))), {}});
  }
  Node queue{u"已点歌曲", 0, u"", {{u"删除歌曲", records::EndQueueDelete, u"", {}},
                                   {u"优先歌曲", records::EndQueueFront, u"", {}}}};
  // EndType 19 is the kind that Layouts draws as the 更换皮肤 page.
  Node system{u"系统", 0, u"", {{u"更换皮肤", 19, u"", {}},
                                {u"退出程序", records::EndExitCode, u"", {}},
                                {u"关闭电脑", records::EndShutdownCode, u"", {}}}};
  // The root follows the shortcut keys: '1' languages, '2' spelling, '3' types, '4' number,
  // '5' singers, '6' charts, '7' word count, '9' the system menu whose '3' is the shutdown page.
  return {languages,
          {u"拼音点歌", records::EndSpelling, u"1", {}},
          types,
          {u"编号点歌", records::EndSongNumber, u"", {}},
          singers,
          {u"金榜歌曲", records::EndSongList, u"1", {}},
          words,
          queue,
          system,
          {u"随机点播", records::EndRandom, u"", {}}};
}

// Where the i-th of `count` menu buttons sits on its parent's screen.
DesignRect MenuButton(int i, int count) {
  // Uses three columns above six items, otherwise two. With the 10 root items: 3 columns, 4 rows,
  // cellW 233, cellH min(100, 102) = 100, and item 9 lands at {58, 408, 217, 84}.
  const int columns = count > 6 ? 3 : 2;
  const int rows = (count + columns - 1) / columns;
  const int top = 100, height = 410;
  // Row height is capped at 100, so short lists keep buttons of the normal size instead of
  // stretching over the 410-unit area.
  const int cellW = 700 / columns, cellH = std::min(100, height / rows);
  return {50 + (i % columns) * cellW + 8, top + (i / columns) * cellH + 8, cellW - 16, cellH - 16};
}

// Index 0 to 8 gives keys '1' to '9'. Index 9 and any later index all give '0'.
char16_t KeyOf(int i) { return i < 9 ? static_cast<char16_t>(u'1' + i) : u'0'; }

QImage MenuScreen(const Palette& look, const Canvas& c, std::u16string_view title, const std::vector<Node>& items) {
  const double s = c.scale();
  QImage image = Page(look, c.width, c.height, title, s);
  QPainter p(&image);
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    // Submenus are drawn in the accent colour and end pages in the warm colour, with the same rule
    // AddTree uses to decide which entries get pictures.
    const QColor colour = items[static_cast<std::size_t>(i)].endType == 0 ? look.accent : look.warm;
    std::u16string label = std::u16string(1, KeyOf(i)) + u". " + items[static_cast<std::size_t>(i)].label;
    Button(p, ToQRect(MenuButton(i, static_cast<int>(items.size())), s), label, colour, s);
  }
  return image;
}

// Writes `items` depth-first, parent before children. Each GroupID is the parent's ID plus a
// letter by position, so the root's third entry is "C" and that entry's fourth child is "CD".
bool AddTree(Writer& w, const Palette& look, const Canvas& c, const std::u16string& groupId,
             const std::vector<Node>& items) {
  const double s = c.scale();
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const Node& node = items[static_cast<std::size_t>(i)];
    const std::u16string id = groupId + static_cast<char16_t>(u'A' + i);
    MenuRecord r;
    // The name is cut to 16 UTF-16 code units.
    r.Name = node.label.substr(0, 16);
    r.GroupID = id;
    r.Key = KeyOf(i);
    r.IsEnd = node.endType != 0;
    r.EndType = node.endType;
    r.IsFull = 1;
    r.SQL = node.sql;
    // Rect[3] stores where this entry's button sits on its parent's screen, the same rectangle
    // MenuScreen drew there.
    r.Rect[3] = ToMenuRect(MenuButton(i, static_cast<int>(items.size())), s);
    // End entries get a null image, so Writer stores no picture for them. Menus get a screen
    // listing their own children.
    const QImage picture = node.endType ? QImage() : MenuScreen(look, c, node.label, node.children);
    if (!w.Add(c.table, r, picture)) return false;
    // A child's AddTree failure fails the whole tree at once.
    if (!node.children.empty() && !AddTree(w, look, c, id, node.children)) return false;
  }
  return true;
}

// One page-kind layout: its rectangles (1 to 10) and how its picture is drawn.
struct Layout {
  // The EndType value that the page record gets.
  int kind;
  std::u16string title;
  // Entries not listed in a brace initializer are value-initialized to {0,0,0,0}, the same as
  // kNone.
  std::array<DesignRect, 10> rects;
  std::function<void(QPainter&, const std::array<DesignRect, 10>&, double)> draw;
  bool strip = false;  // drawn in the status strip (the picture is the strip's size)
};

// Stored as an all-zero MenuRect for slots a page does not use.
constexpr DesignRect kNone{0, 0, 0, 0};

// Page keys, as well as confirm and back, always use slots 4 and 5.
void PageButtons(QPainter& p, const std::array<DesignRect, 10>& r, double s, std::u16string_view first,
                 std::u16string_view second, const QColor& colour) {
  Button(p, ToQRect(r[4], s), first, colour, s);
  Button(p, ToQRect(r[5], s), second, colour, s);
}

std::vector<std::u16string> Labels(std::initializer_list<std::u16string_view> texts) {
  return {texts.begin(), texts.end()};
}

std::vector<std::u16string> Letters() {
  std::vector<std::u16string> letters;
  for (char16_t c = u'A'; c <= u'Z'; ++c) letters.push_back(std::u16string(1, c));
  letters.push_back(u"?");
  return letters;
}

std::vector<Layout> Layouts(const Palette& look) {
  const QColor kAccent = look.accent;
  const QColor kWarm = look.warm;
  // Builds a draw function for the list pages: panels at slots 0 and 1, a caption 26 units above
  // slot 1, and page keys at 4 and 5.
  const auto list = [=](std::u16string_view secondTitle) {
    return [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
      Panel(p, ToQRect(r[0], s), s);
      Panel(p, ToQRect(r[1], s), s);
      p.setFont(LabelFont(20 * s));
      p.setPen(QColor(200, 210, 230));
      p.drawText(ToQRect(r[1], s).adjusted(0, -26 * s, 0, 0), Qt::AlignLeft | Qt::AlignTop, Q(secondTitle));
      PageButtons(p, r, s, u"上一页", u"下一页", kAccent);
    };
  };
  // Songs on the left, singers on the right, and the counter above the singer column.
  const DesignRect songs{40, 100, 470, 384}, singers{530, 100, 230, 384}, counter{560, 56, 200, 32};
  const DesignRect pageUp{40, 492, 170, 38}, pageDown{220, 492, 170, 38};
  // A 4x3 grid of 12 keys: three rows of digits, then 0, confirm and back.
  const auto keypad = [=](QPainter& p, const QRectF& area, double s) {
    Grid(p, area, 4, 3, Labels({u"7", u"8", u"9", u"4", u"5", u"6", u"1", u"2", u"3", u"0", u"确认", u"返回"}),
         kAccent, s);
  };
  // The keypad is drawn with 7 8 9 on top, as the keys lie.
  std::vector<Layout> layouts;
  // The song list adds slots 6 and 7 for the word-count and initial-letter buttons.
  layouts.push_back({records::EndSongList, u"歌曲列表",
                     {songs, singers, counter, kNone, pageUp, pageDown, {420, 492, 160, 38}, {590, 492, 170, 38}},
                     [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                       list(u"歌星")(p, r, s);
                       Button(p, ToQRect(r[6], s), u"字数", kWarm, s);
                       Button(p, ToQRect(r[7], s), u"拼音首字", kWarm, s);
                     }});
  layouts.push_back({records::EndSingerList, u"歌星列表",
                     {DesignRect{40, 90, 180, 195}, kNone, counter, kNone, pageUp, pageDown},
                     [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                       // Only the first cell is stored in slot 0. The drawing tiles eight cells of
                       // its size, four across and two down: k = 5 sits at {220, 285}, and the
                       // last column ends at x 760.
                       for (int k = 0; k < 8; ++k) {
                         const QRectF cell = ToQRect({r[0].x + r[0].w * (k % 4), r[0].y + r[0].h * (k / 4),
                                                      r[0].w, r[0].h}, s);
                         Panel(p, cell.adjusted(3, 3, -3, -3), s);
                       }
                       PageButtons(p, r, s, u"上一页", u"下一页", kAccent);
                     }});
  const auto spelling = [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
    Panel(p, ToQRect(r[1], s), s);
    Panel(p, ToQRect(r[2], s), s);
    Grid(p, ToQRect(r[0], s), 5, 6, Letters(), kAccent, s);
    PageButtons(p, r, s, u"确认", u"返回", kAccent);
  };
  // Shared by the two spelling pages and kind 21. Slot 0 holds the letter grid, slots 1 and 2 the
  // input panels, and slots 4 and 5 confirm and back.
  const std::array<DesignRect, 10> spellRects = {DesignRect{40, 160, 720, 310}, {40, 90, 200, 56},
                                                 {260, 90, 500, 56}, kNone, {420, 484, 160, 44},
                                                 {600, 484, 160, 44}};
  layouts.push_back({records::EndSpelling, u"拼音点歌", spellRects, spelling});
  layouts.push_back({records::EndSingerSpelling, u"歌星拼音", spellRects, spelling});
  // Slot 1 is stored but not drawn on; the keypad fills slot 2.
  layouts.push_back({records::EndSongNumber, u"编号点歌",
                     {DesignRect{200, 86, 400, 70}, {100, 162, 600, 48}, {250, 216, 300, 300}},
                     [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                       Panel(p, ToQRect(r[0], s), s);
                       keypad(p, ToQRect(r[2], s), s);
                     }});
  // The queue pages reuse the song-list picture without the two filter buttons.
  for (const auto& [kind, title] : {std::pair{records::EndQueueDelete, u"删除歌曲"},
                                    std::pair{records::EndQueueFront, u"优先歌曲"}}) {
    layouts.push_back({kind, title, {songs, singers, counter, kNone, pageUp, pageDown}, list(u"歌星")});
  }
  layouts.push_back({records::EndRandom, u"随机点播", {DesignRect{100, 250, 600, 64}},
                     [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                       Panel(p, ToQRect(r[0], s), s);
                       p.setFont(LabelFont(22 * s));
                       p.setPen(QColor(200, 210, 230));
                       p.drawText(ToQRect({100, 330, 600, 40}, s), Qt::AlignCenter, QStringLiteral("正在播放"));
                     }});
  const auto codePad = [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
    Panel(p, ToQRect(r[0], s), s);
    keypad(p, ToQRect(r[2], s), s);
    PageButtons(p, r, s, u"确认", u"返回", kAccent);
  };
  // Shutdown and exit share this layout: input at slot 0, keypad at slot 2, confirm and back at 4
  // and 5.
  const std::array<DesignRect, 10> codeRects = {DesignRect{200, 86, 400, 70}, kNone, {250, 170, 300, 300}, kNone,
                                                {250, 480, 140, 46}, {410, 480, 140, 46}};
  layouts.push_back({records::EndShutdownCode, u"关机密码", codeRects, codePad});
  layouts.push_back({records::EndExitCode, u"退出密码", codeRects, codePad});
  layouts.push_back({19, u"更换皮肤", {DesignRect{100, 90, 600, 384}, kNone, counter, kNone, pageUp, pageDown},
                     [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                       Panel(p, ToQRect(r[0], s), s);
                       PageButtons(p, r, s, u"上一页", u"下一页", kAccent);
                     }});
  {
    std::array<DesignRect, 10> pad{};
    // Two rows of five 120-unit squares: n = 7 sits at {340, 300}.
    for (int n = 0; n < 10; ++n) pad[static_cast<std::size_t>(n)] = {60 + (n % 5) * 140, 150 + (n / 5) * 150, 120, 120};
    layouts.push_back({20, u"字数筛选", pad, [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                         static constexpr std::u16string_view kLabels[] = {u"1字", u"2字", u"3字", u"4字", u"5字",
                                                                          u"6字", u"7字", u"8字", u"9字+", u"全部"};
                         for (int n = 0; n < 10; ++n) Button(p, ToQRect(r[static_cast<std::size_t>(n)], s), kLabels[n], kAccent, s);
                       }});
  }
  layouts.push_back({21, u"拼音首字筛选", spellRects, spelling});
  // The status strip: now playing and the next request (relative to the strip's top), and the
  // ten buttons shown while the pointer is over it.
  layouts.push_back({records::EndStatus, u"", {DesignRect{12, 6, 560, 26}, {12, 34, 560, 26}},
                     [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                       p.setFont(LabelFont(18 * s));
                       p.setPen(QColor(160, 175, 200));
                       p.drawText(ToQRect({590, 6, 200, 54}, s), Qt::AlignCenter, QStringLiteral("欢迎光临"));
                     },
                     true});
  {
    std::array<DesignRect, 10> buttons{};
    // Ten buttons 79 units apart; the last one, n = 9, spans x 717 to 791 on the 800-unit design.
    for (int n = 0; n < 10; ++n) buttons[static_cast<std::size_t>(n)] = {6 + n * 79, 8, 74, 50};
    layouts.push_back({records::EndStatusControl, u"", buttons,
                       [=](QPainter& p, const std::array<DesignRect, 10>& r, double s) {
                         static constexpr std::u16string_view kLabels[] = {u"停止", u"原唱", u"重唱", u"优先", u"删除",
                                                                          u"暂停", u"静音", u"音量-", u"音量+", u"菜单"};
                         for (int n = 0; n < 10; ++n) Button(p, ToQRect(r[static_cast<std::size_t>(n)], s), kLabels[n], kAccent, s);
                       },
                       true});
  }
  return layouts;
}

// Writes the root record first, then the menu tree, then one page-kind record per layout, all to
// c.table.
bool AddCanvas(Writer& w, const Palette& look, const Canvas& c) {
  const double s = c.scale();
  const std::vector<Node> tree = MenuTree();
  // Root: its screen, and the main-menu and back buttons measured leftwards from the right edge.
  MenuRecord root;
  root.Name = u"主菜单";
  root.IsFull = 1;
  // X is stored as a distance from the right edge. At s = 1 the main-menu button spans 610 to 700.
  // At s = 0.65, X = 124 (rounded from 123.5), so the button starts at 520 - 124 = 396.
  root.Rect[0] = ToMenuRect({190, 14, 90, 40}, s);
  root.Rect[1] = ToMenuRect({95, 14, 85, 40}, s);
  QImage rootPicture = MenuScreen(look, c, u"点歌系统", tree);
  if (!w.Add(c.table, root, rootPicture)) return false;
  if (!AddTree(w, look, c, u"", tree)) return false;

  for (const Layout& layout : Layouts(look)) {
    // Strip layouts get a picture only as tall as the strip. Every other layout covers the whole
    // canvas.
    const int height = layout.strip ? c.height - c.listHeight : c.height;
    QImage picture = Page(look, c.width, height, layout.title, s);
    {
      QPainter p(&picture);
      // The layout is drawn first, so the corner buttons painted after it lie on top.
      layout.draw(p, layout.rects, s);
      if (!layout.strip) {
        // Every full page carries the two corner buttons where the root places them.
        Button(p, QRectF(c.width - root.Rect[0].X, root.Rect[0].Y, root.Rect[0].Width, root.Rect[0].Height),
               u"主菜单", look.warm, s);
        Button(p, QRectF(c.width - root.Rect[1].X, root.Rect[1].Y, root.Rect[1].Width, root.Rect[1].Height),
               u"返回", look.warm, s);
      }
    }
    MenuRecord r;
    // Untitled layouts are named by kind: the strip or its control buttons.
    r.Name = layout.title.empty() ? (layout.kind == records::EndStatus ? u"状态栏" : u"状态栏控制") : layout.title;
    // Every page-kind record shares one group ID, which keeps them apart from the lettered menu
    // IDs.
    r.GroupID = std::u16string(records::kPageKindGroupId);
    r.IsEnd = 1;
    r.EndType = layout.kind;
    r.IsFull = layout.strip ? 0 : 1;
    // All ten slots are stored, with unused ones as zero rectangles.
    for (std::size_t n = 0; n < 10; ++n) r.Rect[n] = ToMenuRect(layout.rects[n], s);
    if (!w.Add(c.table, r, picture)) return false;
  }
  // The root screen shows its corner buttons too.
  return true;
}

}  // namespace

// Returns false with a message in `error` on any failure. It never overwrites an existing file.
bool MakeSkin(const std::filesystem::path& file, std::string_view password, std::u16string_view name,
              std::string& error, SkinLook look) {
  std::error_code ec;
  // If the existence check itself fails, exists returns false with ec set, and the build goes
  // ahead.
  if (std::filesystem::exists(file, ec)) {
    error = file.string() + " exists already";
    return false;
  }
  // The folder and its pictures are removed when MakeSkin returns, after the database has been
  // closed.
  QTemporaryDir pictures;
  if (!pictures.isValid()) {
    error = "no temporary folder for the pictures";
    return false;
  }
  if (!db::Connection::CreateFile(file, password)) {
    error = "cannot make " + file.string();
    return false;
  }
  bool made = false;
  {
    // The Writer is declared after the connection, so it is destroyed first; its recordset never
    // outlives the connection it points to.
    CAdoConnection db;
    // Each step runs only when the earlier ones succeeded; OpenAccess must return exactly 1.
    made = db.OpenAccess(file.u16string(), password) == 1 &&
           records::CreateTables(db, records::SkinTables()) && records::WriteSkinName(db, name);
    Writer writer(db, pictures.path().toStdString());
    // The second canvas is built only if the first succeeded, and both use the same palette.
    made = made && AddCanvas(writer, PaletteOf(look), {u"Menu", 520, 390, 348}) &&
                  AddCanvas(writer, PaletteOf(look), {u"MenuB", 800, 600, 535});
  }
  if (!made) {
    // Removal errors are ignored through ec, and missing sidecar files are not an error.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      std::filesystem::remove(std::filesystem::path(file.string() + suffix), ec);
    }
    error = "cannot write the skin tables of " + file.string();
  }
  return made;
}

}  // namespace zr::tools
