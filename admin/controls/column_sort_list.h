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

/// The list model: row copies owned by the list.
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

  std::vector<ColumnSpec> columns;
  std::vector<Row> rows;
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
  int RowCount() const { return static_cast<int>(model_.rows.size()); }

  /// Inserts a row with one text per column (missing ones empty); the new index or -1.
  int AddRow(int row, std::initializer_list<std::u16string_view> texts);
  int AddRow(int row, const std::vector<std::u16string>& texts);
  /// Inserts a row with `text` in column 0 and the other cells empty.
  int InsertRow(int row, std::u16string_view text);
  /// Appends many rows at once (one model change), each with one text per column.
  void AppendRows(std::vector<std::vector<std::u16string>> rows);
  /// The images rows can show in column 0, and the one `row` shows (-1 none).
  void SetImageList(std::vector<QIcon> images);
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
