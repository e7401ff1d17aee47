// The report-style list of the pages: a tree view over its own model of row copies (one text per
// column and one user value per row), sorted by a header click, with the sort direction drawn as a
// triangle in the header.
#pragma once

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QIcon>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/text_collation.h"

namespace zr::admin {

/// One column of a column description text.
struct ColumnSpec {
  std::u16string title;
  int format = 0;  // 1 centred, 2 right, anything else left
  int width = 1;
};

/// Parses "title,width;" or "title,format,width;" entries; parsing stops with success at an
/// entry without a comma and at the end of the text. Titles keep their blanks; a width below 1
/// becomes 1.
std::vector<ColumnSpec> ParseColumnSpec(std::u16string_view spec);

/// A text that is not empty and all decimal digits, optionally after a sign when it has two or
/// more characters.
bool IsNumberText(std::u16string_view text);

/// How a column's texts compare: chosen once for the whole column.
enum class SortKind { kNumber, kDate, kText };

/// Numbers when every non-empty text is a number, else dates when every non-empty text parses as
/// one, else text. Texts are trimmed first.
SortKind ChooseSortKind(const std::vector<std::u16string>& column_texts);

/// The order of two trimmed texts of a column of `kind`: negative, 0 or positive. Empty texts
/// come before every other text; texts compare by `collator` (Chinese in pinyin order), as a
/// sorted query on the database orders them.
int CompareTexts(std::u16string_view a, std::u16string_view b, SortKind kind, const text::CTextCollator& collator);

/// Rows a list shows without a copy of their texts: the list asks for a cell's text when it
/// draws or reads it, so a list of a million rows holds only what its source holds.
class CListRowSource {
 public:
  virtual ~CListRowSource() = default;
  virtual std::size_t Size() const = 0;
  /// The text of `column` (1 on; column 0 is the list's running number) of source row `index`.
  virtual std::u16string Text(std::size_t index, int column) const = 0;
  /// The image source row `index` shows in column 0, -1 none.
  virtual int Image(std::size_t /*index*/) const { return -1; }
};

/// The header of a CColumnSortList: the sort column and direction, and the triangle that shows it.
class CSortArrowHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit CSortArrowHeader(QWidget* parent = nullptr);

  int SortColumn() const { return sort_column_; }
  bool Ascending() const { return ascending_; }
  void SetSort(int column, bool ascending);

  /// The triangle for a section rectangle: three points, apex first.
  static std::vector<QPoint> Triangle(const QRect& section, bool ascending);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logical_index) const override;

 private:
  int sort_column_ = -1;
  bool ascending_ = true;
};

/// The list model: row copies owned by the list, or the rows of a source, each with its running
/// number (column 0).
class CSortListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  struct Row {
    std::vector<std::u16string> texts;
    std::int32_t data = 0;
    int image = -1;  // index into the list's images, drawn in column 0; -1 none
  };

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  struct SourceRow {
    std::uint32_t index;   // into the source
    std::uint32_t number;  // column 0
  };

  /// Shown rows, in either form.
  int Count() const;
  std::u16string Text(int row, int column) const;
  int Image(int row) const;

  std::vector<ColumnSpec> columns;
  std::vector<Row> rows;
  std::shared_ptr<CListRowSource> source;  // when set, source_rows are shown instead of rows
  std::vector<SourceRow> source_rows;
  QColor background;
  int row_height = 0;
  std::vector<QIcon> images;

  friend class CColumnSortList;
};

class CColumnSortList : public QTreeView {
  Q_OBJECT
 public:
  using Veto = std::function<bool(std::int32_t user_value)>;

  explicit CColumnSortList(QWidget* parent = nullptr);

  /// Appends the columns of a description text; false when it has none to add.
  bool SetColumns(std::u16string_view spec);
  int ColumnCount() const { return static_cast<int>(model_.columns.size()); }
  int RowCount() const { return model_.Count(); }

  /// Inserts a row with one text per column (missing ones empty); the new index or -1.
  int AddRow(int row, std::initializer_list<std::u16string_view> texts);
  int AddRow(int row, const std::vector<std::u16string>& texts);
  /// Inserts a row with `text` in column 0 and the other cells empty.
  int InsertRow(int row, std::u16string_view text);
  /// Appends many rows at once (one model change), each with one text per column.
  void AppendRows(std::vector<std::vector<std::u16string>> rows);
  /// Shows every row of `source`, in its order, numbered from 1 (one model change). The list
  /// keeps the source until its rows are all deleted.
  void ShowSourceRows(std::shared_ptr<CListRowSource> source);
  CListRowSource* Source() const { return model_.source.get(); }
  /// Appends source row `index` (shown from a source only), numbered on; the new row or -1.
  int AppendSourceRow(std::size_t index);
  /// The source row shown at `row`; -1 outside the list or without a source.
  long SourceIndex(int row) const;
  /// The source's row shown at `row` changed: it is drawn again.
  void SourceRowChanged(int row);
  /// Deletes `rows` (any order, duplicates ignored) in one model change; the number deleted.
  int DeleteRows(std::vector<int> rows);
  /// Column 0 of every row becomes its position from 1.
  void Renumber();
  /// The images rows can show in column 0, and the one `row` shows (-1 none).
  void SetImageList(std::vector<QIcon> images);
  /// Rows shown from a source take their image, texts and user value from it: setting them
  /// there fails (column 0, the number, excepted).
  bool SetRowImage(int row, int image);
  int RowImage(int row) const;
  bool SetCellText(int row, int column, std::u16string_view text);
  std::u16string CellText(int row, int column) const;
  bool SetRowData(int row, std::int32_t value);
  std::int32_t GetRowData(int row) const;

  /// Deletes one row unless `veto` refuses its user value; with `select_after` the row now at
  /// that index (clamped) is selected.
  bool DeleteRow(int row, bool select_after = false, const Veto& veto = {});
  /// Deletes every row from the last to the first; the former row count.
  int DeleteAllRows(const Veto& veto = {});
  /// Deletes the first selected row until none is left or one is vetoed; the number deleted.
  int DeleteSelectedRows(const Veto& veto = {});

  /// The next selected row after `row` (negative: from the start), or -1.
  int NextSelectedRow(int row) const;
  bool IsRowSelected(int row) const;
  int SelectedCount() const;
  bool SelectRow(int row, bool clamp = false);
  void UnselectRow(int row);
  void SelectAllRows();
  void UnselectAllRows();

  void SetGridLines(bool on);
  bool GridLines() const { return grid_lines_; }
  /// Background of the list and of its texts; `row_height` the rows' height in pixels.
  void SetColors(const QColor& background);
  void SetRowHeight(int row_height);
  /// Kept for the pages' set-up order; the sort header is attached from construction.
  void AttachHeader() {}
  CSortArrowHeader* SortHeader() const { return header_; }

  /// Sorts the rows by `column` (ignored outside the header) and shows the direction.
  void SortByColumn(int column, bool ascending);

 signals:
  /// The user started to drag a row (the message 1254 of the pages' parents).
  void dragStarted();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  void HeaderClicked(int column);
  void ApplyColumns();

  CSortListModel model_;
  text::CTextCollator collator_;
  CSortArrowHeader* header_;
  bool grid_lines_ = false;
  bool drag_armed_ = false;
  QPoint press_point_;
};

}  // namespace zr::admin
