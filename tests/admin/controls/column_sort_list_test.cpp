/*
 * Tests a sortable Qt list widget: parsing of column specs, the choice of sort order per column,
 * sorting by header click or by call, row editing and deletion, the drag signal, and rows drawn
 * from an outside source. Column reads one column back as UTF-8 strings for comparison.
 * ListFixture builds rows the list owns, giving row n the user value n so a test can tell where
 * each original row went. SourceFixture hands the list a shared four-row source. Tests that click
 * or drag show the widget and wait until it is exposed before sending mouse events.
 */
#include "admin/controls/column_sort_list.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"

namespace zr::admin {
namespace {

using Texts = std::vector<std::u16string>;

// Converts each cell to UTF-8 so failures print readable text and results compare directly with
// std::string literals, including the Chinese ones.
std::vector<std::string> Column(const CColumnSortList& list, int column) {
  std::vector<std::string> texts;
  for (int row = 0; row < list.RowCount(); ++row) texts.push_back(text::Utf16ToUtf8(list.CellText(row, column)));
  return texts;
}

// A one-column list, or two columns where the second tells rows apart.
struct ListFixture {
  // Both texts are passed whether or not the list is tagged. The user value set right after equals
  // the insertion index, so a test can check that row data moves with its row.
  explicit ListFixture(const Texts& column, bool tagged = false) {
    list.SetColumns(tagged ? u"a,40;tag,40;" : u"a,40;");
    int n = 0;
    for (const auto& text : column) {
      const std::u16string tag = text::Utf8ToUtf16(std::to_string(n));
      list.AddRow(n, {text, tag});
      list.SetRowData(n, n);
      ++n;
    }
  }
  CColumnSortList list;
};

// Entries are "title,width" or "title,format,width", separated by ';', and the last ';' is
// optional. Titles keep their inner spaces, and the format is 0 when it is left out.
TEST(ColumnSpec, ParsesTitlesFormatsAndWidths) {
  struct Case {
    std::u16string spec;
    std::vector<ColumnSpec> expected;
  };
  const Case cases[] = {
      {u"序号,45;      路   径,180;", {{u"序号", 0, 45}, {u"      路   径", 0, 180}}},
      {u"a,2,30;b,1,20;c,7,10", {{u"a", 2, 30}, {u"b", 1, 20}, {u"c", 7, 10}}},
      {u"a,0;b,-4;", {{u"a", 0, 1}, {u"b", 0, 1}}},        // widths below 1 become 1
      {u"a,10;no comma;b,20;", {{u"a", 0, 10}}},           // stops at an entry without a comma
      {u"", {}},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseColumnSpec(c.spec);
    // The sizes are asserted first so the loop below never indexes past the end of the shorter
    // vector.
    ASSERT_EQ(parsed.size(), c.expected.size()) << text::Utf16ToUtf8(c.spec);
    for (std::size_t i = 0; i < parsed.size(); ++i) {
      EXPECT_EQ(parsed[i].title, c.expected[i].title);
      EXPECT_EQ(parsed[i].format, c.expected[i].format);
      EXPECT_EQ(parsed[i].width, c.expected[i].width);
    }
  }
}

TEST(ColumnSpec, ListColumnsTakeTitlesAlignmentAndWidth) {
  CColumnSortList list;
  // Format 2 in "r,2,60" appears as right alignment in the header data checked below.
  ASSERT_TRUE(list.SetColumns(u"序号,45;r,2,60;"));
  ASSERT_EQ(list.ColumnCount(), 2);
  EXPECT_EQ(list.model()->headerData(0, Qt::Horizontal).toString(), "序号");
  EXPECT_EQ(list.header()->sectionSize(0), 45);
  EXPECT_EQ(list.model()->headerData(1, Qt::Horizontal, Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight));
  EXPECT_FALSE(list.SetColumns(u"nothing"));
}

TEST(SortList, NumberTexts) {
  // Only an optional single leading sign followed by ASCII digits counts as a number. A sign on
  // its own, an empty text, a decimal point, an inner sign and a full-width digit all fail.
  const std::pair<std::u16string, bool> cases[] = {{u"-5", true}, {u"+5", true}, {u"007", true},
                                                   {u"5+5", false}, {u"-", false}, {u"+", false},
                                                   {u"", false}, {u"1.5", false}, {u"１", false}};
  for (const auto& [text, number] : cases) EXPECT_EQ(IsNumberText(text), number) << text::Utf16ToUtf8(text);
}

TEST(SortList, KindIsChosenOnceForTheColumn) {
  // The whole column decides the kind. Empty texts and surrounding spaces do not count against
  // numbers (" 9 "). Any text that fits neither kind, or a mix of dates and numbers, gives kText,
  // and a column of only empty texts gives kNumber.
  const std::pair<Texts, SortKind> cases[] = {
      {{u"10", u"", u" 9 ", u"-3"}, SortKind::kNumber},
      {{u"2024-01-02 10:00:00", u"", u"2023-12-31"}, SortKind::kDate},
      {{u"10", u"abc", u"9"}, SortKind::kText},
      {{u"2024-01-02", u"7"}, SortKind::kText},
      {{u"", u""}, SortKind::kNumber},
  };
  for (const auto& [texts, kind] : cases) EXPECT_EQ(ChooseSortKind(texts), kind);
}

TEST(SortList, HeaderClicksSortAscendingThenDescending) {
  struct Case {
    Texts column;
    std::vector<std::string> ascending;
    std::vector<std::string> descending;
  };
  const Case cases[] = {
      {{u"10", u"9", u"100"}, {"9", "10", "100"}, {"100", "10", "9"}},
      // Empty texts come first, as text order puts them.
      {{u"", u"10", u"9"}, {"", "9", "10"}, {"10", "9", ""}},
      {{u"10", u"", u"9"}, {"", "9", "10"}, {"10", "9", ""}},
      // Text in the venue's order: letters by letter before case, Chinese by pinyin.
      {{u"b", u"B", u"a"}, {"a", "b", "B"}, {"B", "b", "a"}},
      {{u"北国之春", u"爱拼才会赢", u"稻香"}, {"爱拼才会赢", "北国之春", "稻香"}, {"稻香", "北国之春", "爱拼才会赢"}},
      {{u"2024-03-01", u"2023-12-31", u"2024-01-15"},
       {"2023-12-31", "2024-01-15", "2024-03-01"},
       {"2024-03-01", "2024-01-15", "2023-12-31"}},
  };
  // Each case clicks 10 pixels into section 0 at half the header's height. The first click sorts
  // ascending, and a second click on the same section flips the order to descending.
  for (const Case& c : cases) {
    ListFixture f(c.column);
    f.list.resize(200, 150);
    f.list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.list));
    const QPoint section(f.list.header()->sectionViewportPosition(0) + 10, f.list.header()->height() / 2);
    QTest::mouseClick(f.list.header()->viewport(), Qt::LeftButton, {}, section);
    EXPECT_EQ(Column(f.list, 0), c.ascending);
    EXPECT_EQ(f.list.SortHeader()->SortColumn(), 0);
    EXPECT_TRUE(f.list.SortHeader()->Ascending());
    QTest::mouseClick(f.list.header()->viewport(), Qt::LeftButton, {}, section);
    EXPECT_EQ(Column(f.list, 0), c.descending);
    EXPECT_FALSE(f.list.SortHeader()->Ascending());
  }
}

// Because "abc" makes this a text column, "100" sorts between "10" and "9" character by character.
// The tag column shows stability: the empty texts from rows 3 and 6, and the "x" texts from rows 1
// and 4, stay in their former order.
TEST(SortList, MixedColumnSortedTwiceKeepsItsOrder) {
  // Numbers and words: text order for the whole column, equal texts in their former order.
  ListFixture f({u"10", u"x", u"9", u"", u"x", u"100", u"", u"abc"}, true);
  f.list.SortByColumn(0, true);
  const auto first = Column(f.list, 1);
  EXPECT_EQ(Column(f.list, 0), (std::vector<std::string>{"", "", "10", "100", "9", "abc", "x", "x"}));
  EXPECT_EQ(first, (std::vector<std::string>{"3", "6", "0", "5", "2", "7", "1", "4"}));
  // Sorting again on the same key must leave the rows exactly as they were, which the unchanged
  // tag column confirms.
  f.list.SortByColumn(0, true);
  EXPECT_EQ(Column(f.list, 1), first);
}

// Row 0 holds "3", so an ascending sort moves it to row 2, and its user value 0 and its selection
// move with it.
TEST(SortList, SortKeepsUserValuesAndSelectionWithTheirRows) {
  ListFixture f({u"3", u"1", u"2"});
  f.list.SelectRow(0);  // "3", user value 0
  f.list.SortByColumn(0, true);
  EXPECT_EQ(f.list.GetRowData(2), 0);
  EXPECT_EQ(f.list.NextSelectedRow(-1), 2);
  // This list has only column 0, so column 5 is refused and the recorded sort column stays 0.
  f.list.SortByColumn(5, true);  // outside the header: ignored
  EXPECT_EQ(f.list.SortHeader()->SortColumn(), 0);
}

TEST(SortList, DeletesWithTheVeto) {
  struct Case {
    std::vector<int> selected;
    std::vector<int> refused;  // user values the veto refuses
    int deleted;
    std::vector<std::string> left;
  };
  // The veto returns true to allow deleting a row with a given user value. Deletion stops at the
  // first refused row, keeping rows already deleted: with rows 0 and 2 selected and value 2
  // refused, only "a" goes.
  const Case cases[] = {
      {{1}, {}, 1, {"a", "c"}},
      {{0, 2}, {}, 2, {"b"}},
      {{0, 2}, {0}, 0, {"a", "b", "c"}},  // the first selected row vetoed: nothing deleted
      {{0, 2}, {2}, 1, {"b", "c"}},
      {{}, {}, 0, {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    ListFixture f({u"a", u"b", u"c"});
    for (int row : c.selected) f.list.SelectRow(row);
    const int deleted = f.list.DeleteSelectedRows([&](std::int32_t value) {
      return std::find(c.refused.begin(), c.refused.end(), value) == c.refused.end();
    });
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(Column(f.list, 0), c.left);
  }
}

// The row inserted at 1 has an empty tag and user value 0. Setters given a row outside the list
// return false rather than adding rows.
TEST(SortList, RowOperations) {
  ListFixture f({u"a", u"b"}, true);
  EXPECT_EQ(f.list.InsertRow(1, u"x"), 1);
  EXPECT_EQ(f.list.CellText(1, 1), u"");
  EXPECT_EQ(f.list.GetRowData(1), 0);
  EXPECT_TRUE(f.list.SetCellText(1, 1, u"y"));
  EXPECT_FALSE(f.list.SetCellText(9, 0, u"y"));
  EXPECT_FALSE(f.list.SetRowData(9, 1));
  // With true, the row that moves into index 0 after the deletion is left selected.
  EXPECT_TRUE(f.list.DeleteRow(0, true));
  EXPECT_TRUE(f.list.IsRowSelected(0));
  EXPECT_FALSE(f.list.DeleteRow(7));
  // With true, the out-of-range index 50 selects the last row (1). With false, the same index is
  // refused.
  EXPECT_TRUE(f.list.SelectRow(50, true));
  EXPECT_TRUE(f.list.IsRowSelected(1));
  EXPECT_FALSE(f.list.SelectRow(50, false));
  EXPECT_EQ(f.list.DeleteAllRows(), 2);
  EXPECT_EQ(f.list.RowCount(), 0);
  // A new column widens every row copy.
  f.list.AddRow(0, {u"p", u"q"});
  f.list.SetColumns(u"third,20;");
  EXPECT_TRUE(f.list.SetCellText(0, 2, u"r"));
  EXPECT_EQ(f.list.CellText(0, 1), u"q");
}

TEST(SortList, TriangleFollowsTheDirection) {
  // Ascending gives an upward triangle with its apex at (90,5) and its base on y=14 from 83 to 95.
  // Descending points down, with its apex at (89,15) and its base on y=5 from 84 to 94.
  const QRect section(0, 0, 100, 20);  // q = 5, exclusive right 100, bottom 20
  EXPECT_EQ(CSortArrowHeader::Triangle(section, true),
            (std::vector<QPoint>{{90, 5}, {83, 14}, {95, 14}}));
  EXPECT_EQ(CSortArrowHeader::Triangle(section, false),
            (std::vector<QPoint>{{89, 15}, {84, 5}, {94, 5}}));
}

// The move is built by hand so that it carries the held left button. The 40-pixel travel is well
// past Qt's usual start-drag distance.
TEST(SortList, DraggingARowIsSignalled) {
  ListFixture f({u"a", u"b", u"c"});
  f.list.resize(200, 200);
  f.list.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.list));
  QSignalSpy spy(&f.list, &CColumnSortList::dragStarted);
  QWidget* viewport = f.list.viewport();
  const QPoint start = f.list.visualRect(f.list.model()->index(0, 0)).center();
  QTest::mousePress(viewport, Qt::LeftButton, {}, start);
  QMouseEvent move(QEvent::MouseMove, start + QPoint(0, 40), viewport->mapToGlobal(start + QPoint(0, 40)),
                   Qt::NoButton, Qt::LeftButton, {});
  QApplication::sendEvent(viewport, &move);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, start + QPoint(0, 40));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(f.list.RowCount(), 3);  // the list itself moves nothing
}

namespace source_rows {

// Rows kept outside the list: two text columns (1 and 2) and an image per row.
class Rows : public CListRowSource {
 public:
  // An image of -1 means the row has none; Image also returns -1 for an index past the end.
  struct Row {
    std::u16string name;
    std::u16string count;
    int image = -1;
  };
  explicit Rows(std::vector<Row> rows) : rows_(std::move(rows)) {}
  std::size_t Size() const override { return rows_.size(); }
  // Columns 1 and 2 map to name and count. Column 0 and any other column give an empty text,
  // because the list fills column 0 with its own row numbers.
  std::u16string Text(std::size_t index, int column) const override {
    if (index >= rows_.size()) return {};
    return column == 1 ? rows_[index].name : (column == 2 ? rows_[index].count : std::u16string());
  }
  int Image(std::size_t index) const override { return index < rows_.size() ? rows_[index].image : -1; }
  // The vector is public so that tests can append source rows after the list already shows the
  // source.
  std::vector<Row> rows_;
};

struct SourceFixture {
  SourceFixture() {
    list.SetColumns(u"序号,40;name,80;count,40;");
    // The counts carry leading spaces, which the number sort ignores. Only the second row has an
    // image (0).
    rows = std::make_shared<Rows>(std::vector<Rows::Row>{
        {u"稻香", u" 10", -1}, {u"爱拼才会赢", u"  9", 0}, {u"北国之春", u"100", -1}, {u"Love", u"  9", -1}});
    list.ShowSourceRows(rows);
  }
  CColumnSortList list;
  std::shared_ptr<Rows> rows;
};

// The list numbers the rows 1 to 4 itself, while names, user values and images stay read-only
// because they come from the source.
TEST(SourceRows, TextsComeFromTheSourceAndNumbersFromTheList) {
  SourceFixture f;
  EXPECT_EQ(f.list.RowCount(), 4);
  EXPECT_EQ(Column(f.list, 0), (std::vector<std::string>{"1", "2", "3", "4"}));
  EXPECT_EQ(Column(f.list, 1), (std::vector<std::string>{"稻香", "爱拼才会赢", "北国之春", "Love"}));
  EXPECT_EQ(f.list.RowImage(1), 0);
  EXPECT_EQ(f.list.RowImage(0), -1);
  EXPECT_EQ(f.list.SourceIndex(3), 3);
  EXPECT_EQ(f.list.SourceIndex(4), -1);
  // The texts and values are the source's: only the number is the list's to set.
  EXPECT_FALSE(f.list.SetCellText(0, 1, u"x"));
  EXPECT_FALSE(f.list.SetRowData(0, 5));
  EXPECT_FALSE(f.list.SetRowImage(0, 0));
  EXPECT_FALSE(f.list.SetCellText(0, 0, u"-3"));
  EXPECT_TRUE(f.list.SetCellText(0, 0, u"42"));
  EXPECT_EQ(f.list.CellText(0, 0), u"42");
  EXPECT_EQ(f.list.AddRow(0, {u"owned"}), -1) << "no owned rows among a source's";

  // A changed source row is drawn again; an appended one is numbered on.
  f.rows->rows_.push_back({u"茉莉花", u"  1", -1});
  EXPECT_EQ(f.list.AppendSourceRow(4), 4);
  EXPECT_EQ(f.list.CellText(4, 0), u"5");
  EXPECT_EQ(f.list.CellText(4, 1), u"茉莉花");
  EXPECT_EQ(f.list.AppendSourceRow(9), -1);
  EXPECT_EQ(f.list.DeleteAllRows(), 5);
  EXPECT_EQ(f.list.Source(), nullptr) << "the source goes with its rows";
  EXPECT_EQ(f.list.AddRow(0, {u"owned"}), 0);
}

// On column 2, 爱拼才会赢 and Love both hold "  9" and keep their source order, ahead of " 10" and
// "100". Sorting on column 0 orders by the row numbers themselves.
TEST(SourceRows, HeaderSortsMoveNumbersAndSelectionWithTheirRows) {
  struct Case {
    int column;
    bool ascending;
    std::vector<std::string> names;
    std::vector<std::string> numbers;
  };
  const Case cases[] = {
      {1, true, {"爱拼才会赢", "北国之春", "稻香", "Love"}, {"2", "3", "1", "4"}},  // pinyin, then Latin
      {1, false, {"Love", "稻香", "北国之春", "爱拼才会赢"}, {"4", "1", "3", "2"}},
      {2, true, {"爱拼才会赢", "Love", "稻香", "北国之春"}, {"2", "4", "1", "3"}},  // numbers; equal ones keep their order
      {0, false, {"Love", "北国之春", "爱拼才会赢", "稻香"}, {"4", "3", "2", "1"}},  // the numbers themselves
  };
  for (const Case& c : cases) {
    SourceFixture f;
    f.list.SelectRow(0);  // 稻香
    f.list.SelectRow(3);  // Love
    f.list.SortByColumn(c.column, c.ascending);
    EXPECT_EQ(Column(f.list, 1), c.names) << c.column;
    EXPECT_EQ(Column(f.list, 0), c.numbers) << c.column;
    std::vector<std::string> selected;
    // NextSelectedRow(-1) gives the first selected row, and each later call gives the next one
    // after the row passed in, ending with -1.
    for (int row = f.list.NextSelectedRow(-1); row >= 0; row = f.list.NextSelectedRow(row)) {
      selected.push_back(text::Utf16ToUtf8(f.list.CellText(row, 1)));
    }
    // Selected rows come back in position order, which differs from case to case, so the names are
    // sorted before comparing.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, (std::vector<std::string>{"Love", "稻香"})) << c.column;
    EXPECT_EQ(f.list.SelectedCount(), 2);
  }
}

// DeleteRows accepts indexes in any order and returns how many rows it removed. Renumber then
// rewrites column 0 as 1..n for the rows that are left.
TEST(SourceRows, DeleteRowsInOnePassThenRenumber) {
  struct Case {
    std::vector<int> rows;
    int deleted;
    std::vector<std::string> left;
  };
  const Case cases[] = {
      {{2, 0}, 2, {"爱拼才会赢", "Love"}},
      {{3, 3, 1, 9, -1}, 2, {"稻香", "北国之春"}},  // duplicates and rows outside the list are ignored
      {{}, 0, {"稻香", "爱拼才会赢", "北国之春", "Love"}},
      {{0, 1, 2, 3}, 4, {}},
  };
  for (const Case& c : cases) {
    SourceFixture f;
    EXPECT_EQ(f.list.DeleteRows(c.rows), c.deleted);
    EXPECT_EQ(Column(f.list, 1), c.left);
    f.list.Renumber();
    std::vector<std::string> numbers;
    for (std::size_t i = 1; i <= c.left.size(); ++i) numbers.push_back(std::to_string(i));
    EXPECT_EQ(Column(f.list, 0), numbers);

    // Rows owned by the list go the same way.
    ListFixture owned({u"稻香", u"爱拼才会赢", u"北国之春", u"Love"});
    EXPECT_EQ(owned.list.DeleteRows(c.rows), c.deleted);
    EXPECT_EQ(Column(owned.list, 0), c.left);
  }
}

// The two ranges overlap on row 1, yet the count is 3, so a row selected twice is counted once.
TEST(SourceRows, SelectionIsCountedFromOverlappingRanges) {
  SourceFixture f;
  QItemSelectionModel* selection = f.list.selectionModel();
  const auto range = [&](int top, int bottom) {
    return QItemSelection(f.list.model()->index(top, 0), f.list.model()->index(bottom, 2));
  };
  selection->select(range(0, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  selection->select(range(1, 2), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(f.list.SelectedCount(), 3);
  EXPECT_EQ(f.list.NextSelectedRow(-1), 0);
  EXPECT_EQ(f.list.NextSelectedRow(1), 2);
  EXPECT_EQ(f.list.NextSelectedRow(2), -1);
  f.list.SelectAllRows();
  EXPECT_EQ(f.list.SelectedCount(), 4);
  f.list.UnselectRow(2);
  EXPECT_EQ(f.list.SelectedCount(), 3);
  // After row 2 is unselected, the next selected row after 1 skips straight to 3.
  EXPECT_EQ(f.list.NextSelectedRow(1), 3);
}

}  // namespace source_rows

}  // namespace
}  // namespace zr::admin
