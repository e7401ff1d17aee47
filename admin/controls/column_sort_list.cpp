/*
 * Implements a multi-column list view whose header sorts on click. CSortListModel serves either
 * its own row copies or rows that index into a shared CListRowSource, with a running number in
 * column 0. CColumnSortList adds, edits, deletes and selects through that model and emits the
 * matching Qt model signals. CSortArrowHeader draws a raised triangle on the sorted column.
 * Sorting picks number, date or text order from the column's contents, reorders the rows stably
 * and carries the selection along with them.
 */
#include "admin/controls/column_sort_list.h"

#include <QCursor>
#include <QDateTime>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QLocale>
#include <QPainter>
#include <QStyleOptionHeader>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "admin/controls/grid_lines.h"
#include "platform/system/text_codec.h"

namespace zr::admin {
namespace {

QString ToQ(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string FromQ(const QString& text) { return text.toStdU16String(); }

// 0x3000 is the ideographic space, so full-width padding is trimmed as well.
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0x3000; }

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

double LeadingNumber(std::u16string_view text) {
  const std::string narrow = text::Utf16ToUtf8(text);
  return std::strtod(narrow.c_str(), nullptr);  // no number at the start reads as 0
}

// A date and time in the user's locale, or one of the forms the databases store.
std::optional<qint64> ParseDate(std::u16string_view text) {
  const QString q = ToQ(text);
  const QLocale locale = QLocale::system();
  // Locale forms come first, short then long; each tries a full date-time before a bare date, and
  // a bare date is taken as the start of that day.
  for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
    if (QDateTime parsed = locale.toDateTime(q, format); parsed.isValid()) return parsed.toMSecsSinceEpoch();
    if (QDate parsed = locale.toDate(q, format); parsed.isValid()) return parsed.startOfDay().toMSecsSinceEpoch();
  }
  // The fixed patterns are tried last; when none parses the result is nullopt, and the sorting
  // code then falls back to text order.
  for (const char* format : {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd", "yyyy/M/d H:mm:ss", "yyyy/M/d"}) {
    if (QDateTime parsed = QDateTime::fromString(q, QString::fromLatin1(format)); parsed.isValid()) {
      return parsed.toMSecsSinceEpoch();
    }
  }
  return std::nullopt;
}

}  // namespace

// Each entry is either title,width or title,format,width, and entries are separated by semicolons.
// An entry with no comma ends the parse, so it and every later entry are dropped. Example:
// No,1,40;Name,150 gives No with format 1 and width 40, and Name with the default format and width
// 150. A width that is unreadable or below 1 becomes 1.
std::vector<ColumnSpec> ParseColumnSpec(std::u16string_view spec) {
  std::vector<ColumnSpec> columns;
  while (!spec.empty()) {
    const std::size_t end = spec.find(u';');
    const std::u16string_view entry = spec.substr(0, end);
    const std::size_t first = entry.find(u',');
    if (first == std::u16string_view::npos) break;
    ColumnSpec column;
    column.title = std::u16string(entry.substr(0, first));
    const std::u16string_view rest = entry.substr(first + 1);
    const std::size_t second = rest.find(u',');
    std::u16string_view width_text = rest;
    if (second != std::u16string_view::npos) {
      column.format = static_cast<int>(LeadingNumber(rest.substr(0, second)));
      width_text = rest.substr(second + 1);
    }
    column.width = std::max(1, static_cast<int>(LeadingNumber(width_text)));
    columns.push_back(std::move(column));
    if (end == std::u16string_view::npos) break;
    spec.remove_prefix(end + 1);
  }
  return columns;
}

bool IsNumberText(std::u16string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  // The sign is skipped only when more characters follow, so a lone - or + fails the digit check.
  // Example: +5 is a number, 5- is not.
  if (text.size() >= 2 && (text[0] == u'-' || text[0] == u'+')) start = 1;
  return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(),
                     [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

// Blank texts are skipped, and a column with none left counts as numbers. Texts seen while all
// were numbers are never checked as dates. Example: 12 followed by a date text gives kDate; 12
// followed by abc gives kText.
SortKind ChooseSortKind(const std::vector<std::u16string>& column_texts) {
  bool numbers = true;
  bool dates = true;
  for (const std::u16string& text : column_texts) {
    const std::u16string_view trimmed = Trimmed(text);
    if (trimmed.empty()) continue;
    numbers = numbers && IsNumberText(trimmed);
    if (!numbers) dates = dates && ParseDate(trimmed).has_value();
    if (!numbers && !dates) return SortKind::kText;
  }
  return numbers ? SortKind::kNumber : SortKind::kDate;
}

int CompareTexts(std::u16string_view a, std::u16string_view b, SortKind kind, const text::CTextCollator& collator) {
  a = Trimmed(a);
  b = Trimmed(b);
  const auto text_order = [&] { return collator.Compare(a, b); };
  // An empty side always goes by collation, whatever the kind.
  if (a.empty() || b.empty()) return text_order();
  switch (kind) {
    case SortKind::kNumber: {
      const double x = LeadingNumber(a);
      const double y = LeadingNumber(b);
      return x < y ? -1 : (x > y ? 1 : 0);
    }
    case SortKind::kDate: {
      const auto x = ParseDate(a);
      const auto y = ParseDate(b);
      // When either side does not parse as a date, the pair falls back to collation.
      if (x && y) return *x < *y ? -1 : (*x > *y ? 1 : 0);
      return text_order();
    }
    case SortKind::kText:
      break;
  }
  return text_order();
}

// ---------------------------------------------------------------------------------------------

CSortArrowHeader::CSortArrowHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  // Clickable sections deliver clicks to HeaderClicked. The last section is not stretched, so each
  // column keeps the width from its spec.
  setSectionsClickable(true);
  setHighlightSections(false);
  setStretchLastSection(false);
  setSectionResizeMode(QHeaderView::Interactive);
}

void CSortArrowHeader::SetSort(int column, bool ascending) {
  sort_column_ = column;
  ascending_ = ascending;
  viewport()->update();
}

std::vector<QPoint> CSortArrowHeader::Triangle(const QRect& section, bool ascending) {
  // q is a quarter of the section height. Example, height 20: q is 5, and with R as the exclusive
  // right edge the ascending arrow has its apex at (R-10, top+5) and its base from R-17 to R-5 at
  // bottom-6, so it points up. The descending arrow is mirrored and points down.
  const int q = section.height() / 4;
  const int right = section.right() + 1;  // the exclusive right edge
  const int top = section.top();
  const int bottom = section.bottom() + 1;
  if (ascending) {
    return {QPoint(right - 2 * q, top + q), QPoint(right - 3 * q - 2, bottom - q - 1),
            QPoint(right - q, bottom - q - 1)};
  }
  return {QPoint(right - 2 * q - 1, bottom - q), QPoint(right - 3 * q - 1, top + q),
          QPoint(right - q - 1, top + q)};
}

void CSortArrowHeader::paintSection(QPainter* painter, const QRect& rect, int logical_index) const {
  if (!rect.isValid()) return;
  painter->save();
  const QPalette& colors = palette();
  painter->fillRect(rect, colors.button());
  // The section frame, as a flat button.
  painter->setPen(colors.color(QPalette::Light));
  painter->drawLine(rect.topLeft(), rect.topRight());
  painter->drawLine(rect.topLeft(), rect.bottomLeft());
  painter->setPen(colors.color(QPalette::Dark));
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
  painter->drawLine(rect.topRight(), rect.bottomRight());

  QRect area = rect;
  // A section counts as pressed only while the left button is held over it. Its content then
  // shifts one pixel right and two down, like a pushed button.
  const bool pressed = sectionsClickable() && (QGuiApplication::mouseButtons() & Qt::LeftButton) &&
                       logicalIndexAt(mapFromGlobal(QCursor::pos())) == logical_index;
  if (pressed) area.translate(1, 2);
  const int q = rect.height() / 4;
  QRect text_rect = area.adjusted(q, 0, -q, 0);
  const bool sorted = logical_index == sort_column_;
  // The sorted column gives up 3q on the right so the title is elided before it reaches the arrow.
  if (sorted) text_rect.adjust(0, 0, -3 * q, 0);

  const QVariant align = model() ? model()->headerData(logical_index, Qt::Horizontal, Qt::TextAlignmentRole) : QVariant();
  const Qt::Alignment horizontal = align.isValid() ? Qt::Alignment(align.toInt()) & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
  const QString title = model() ? model()->headerData(logical_index, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
  painter->setPen(colors.color(QPalette::ButtonText));
  painter->drawText(text_rect, int(horizontal | Qt::AlignVCenter | Qt::TextSingleLine),
                    fontMetrics().elidedText(title, Qt::ElideRight, text_rect.width()));

  if (sorted) {
    // The triangle is placed in the shifted area, so it moves with a pressed section too.
    const std::vector<QPoint> p = Triangle(area, ascending_);
    const QColor light = colors.color(QPalette::Light);
    const QColor shadow = colors.color(QPalette::Dark);
    if (ascending_) {
      // Lit from the top left: the left edge faces the light.
      painter->setPen(shadow);
      painter->drawLine(p[0], p[1]);
      painter->setPen(light);
      painter->drawLine(p[1], p[2]);
      painter->drawLine(p[2], p[0]);
    } else {
      painter->setPen(shadow);
      painter->drawLine(p[1], p[2]);
      painter->drawLine(p[1], p[0]);
      painter->setPen(light);
      painter->drawLine(p[2], p[0]);
    }
  }
  painter->restore();
}

// ---------------------------------------------------------------------------------------------

int CSortListModel::Count() const {
  // With a source, the rows are the list's own ordering of source indices; without one, they are
  // the copied rows.
  return static_cast<int>(source ? source_rows.size() : rows.size());
}

std::u16string CSortListModel::Text(int row, int column) const {
  if (row < 0 || row >= Count() || column < 0 || column >= static_cast<int>(columns.size())) return {};
  if (source) {
    const SourceRow& shown = source_rows[static_cast<std::size_t>(row)];
    // Column 0 of a source row is the list's running number; the other columns are read from the
    // source on every call.
    return column == 0 ? text::Utf8ToUtf16(std::to_string(shown.number)) : source->Text(shown.index, column);
  }
  const Row& copy = rows[static_cast<std::size_t>(row)];
  const auto c = static_cast<std::size_t>(column);
  // A copy shorter than the column list reads as empty in its missing columns.
  return c < copy.texts.size() ? copy.texts[c] : std::u16string();
}

int CSortListModel::Image(int row) const {
  if (row < 0 || row >= Count()) return -1;
  return source ? source->Image(source_rows[static_cast<std::size_t>(row)].index) : rows[static_cast<std::size_t>(row)].image;
}

int CSortListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Count(); }

int CSortListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns.size());
}

QVariant CSortListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
  switch (role) {
    case Qt::DisplayRole:
      // Made only for the cells drawn or asked for.
      return ToQ(Text(index.row(), index.column()));
    case Qt::TextAlignmentRole: {
      const int format = columns[static_cast<std::size_t>(index.column())].format;
      // Format 1 centres, format 2 right-aligns and any other value left-aligns; headerData uses
      // the same mapping.
      const Qt::Alignment h = format == 1 ? Qt::AlignHCenter : (format == 2 ? Qt::AlignRight : Qt::AlignLeft);
      return int(h | Qt::AlignVCenter);
    }
    case Qt::DecorationRole: {
      // Only column 0 carries an icon. An image index outside images, -1 included, shows none.
      const int image = index.column() == 0 ? Image(index.row()) : -1;
      if (image >= 0 && image < static_cast<int>(images.size())) return images[static_cast<std::size_t>(image)];
      return {};
    }
    case Qt::BackgroundRole:
      return background.isValid() ? QVariant(background) : QVariant();
    case Qt::SizeHintRole:
      // A size hint is given only when a row height is set, so zero leaves the height to the view.
      return row_height > 0 ? QVariant(QSize(columns[static_cast<std::size_t>(index.column())].width, row_height))
                            : QVariant();
    default:
      return {};
  }
}

QVariant CSortListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const ColumnSpec& column = columns[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return ToQ(column.title);
  if (role == Qt::TextAlignmentRole) {
    return int(column.format == 1 ? Qt::AlignHCenter : (column.format == 2 ? Qt::AlignRight : Qt::AlignLeft));
  }
  return {};
}

Qt::ItemFlags CSortListModel::flags(const QModelIndex& index) const {
  // Rows can be dragged but not edited; the view turns a drag into the dragStarted signal.
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled : Qt::NoItemFlags;
}

// ---------------------------------------------------------------------------------------------

CColumnSortList::CColumnSortList(QWidget* parent) : QTreeView(parent), header_(new CSortArrowHeader(this)) {
  // The model is a member and the header is created with the view as its parent, so both live as
  // long as the view.
  setHeader(header_);
  setModel(&model_);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);  // full-row selection
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Qt's own sorting stays off because HeaderClicked and SortByColumn reorder the model
  // themselves.
  setSortingEnabled(false);
  header_->setSectionsClickable(true);
  connect(header_, &QHeaderView::sectionClicked, this, &CColumnSortList::HeaderClicked);
}

bool CColumnSortList::SetColumns(std::u16string_view spec) {
  std::vector<ColumnSpec> parsed = ParseColumnSpec(spec);
  if (parsed.empty()) return false;
  const int first = ColumnCount();
  // New columns go after the existing ones, so a second call adds to the header instead of
  // replacing it.
  model_.beginInsertColumns({}, first, first + static_cast<int>(parsed.size()) - 1);
  for (ColumnSpec& column : parsed) model_.columns.push_back(std::move(column));
  // Every row copy follows the new column count.
  for (CSortListModel::Row& row : model_.rows) row.texts.resize(model_.columns.size());
  model_.endInsertColumns();
  ApplyColumns();
  return true;
}

void CColumnSortList::ApplyColumns() {
  // Widths are set from the specs again after each SetColumns, undoing any widths the user changed
  // by hand.
  for (int i = 0; i < ColumnCount(); ++i) header_->resizeSection(i, model_.columns[static_cast<std::size_t>(i)].width);
}

int CColumnSortList::AddRow(int row, const std::vector<std::u16string>& texts) {
  // Text rows cannot be added while a source is shown, or before any column exists; both give -1.
  if (ColumnCount() == 0 || model_.source) return -1;
  // Out-of-range positions clamp: a large row appends and a negative one inserts at the top. Texts
  // beyond the column count are dropped.
  row = std::clamp(row, 0, RowCount());
  CSortListModel::Row copy;
  copy.texts.resize(model_.columns.size());
  for (std::size_t i = 0; i < texts.size() && i < copy.texts.size(); ++i) copy.texts[i] = texts[i];
  model_.beginInsertRows({}, row, row);
  model_.rows.insert(model_.rows.begin() + row, std::move(copy));
  model_.endInsertRows();
  return row;
}

int CColumnSortList::AddRow(int row, std::initializer_list<std::u16string_view> texts) {
  std::vector<std::u16string> copies;
  for (std::u16string_view text : texts) copies.emplace_back(text);
  return AddRow(row, copies);
}

int CColumnSortList::InsertRow(int row, std::u16string_view text) { return AddRow(row, {text}); }

void CColumnSortList::AppendRows(std::vector<std::vector<std::u16string>> rows) {
  if (ColumnCount() == 0 || rows.empty() || model_.source) return;
  const int first = RowCount();
  model_.beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
  model_.rows.reserve(model_.rows.size() + rows.size());
  for (std::vector<std::u16string>& texts : rows) {
    texts.resize(model_.columns.size());
    model_.rows.push_back({std::move(texts), 0, -1});
  }
  model_.endInsertRows();
}

// Replaces everything with the source's rows in source order, numbered from 1; a null source
// leaves the list empty. The model reset also drops the selection.
void CColumnSortList::ShowSourceRows(std::shared_ptr<CListRowSource> source) {
  model_.beginResetModel();
  model_.rows.clear();
  model_.source_rows.clear();
  model_.source = std::move(source);
  if (model_.source) {
    const std::size_t count = model_.source->Size();
    model_.source_rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
      model_.source_rows.push_back({static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(i + 1)});
    }
  }
  model_.endResetModel();
}

int CColumnSortList::AppendSourceRow(std::size_t index) {
  if (!model_.source || index >= model_.source->Size()) return -1;
  const int row = RowCount();
  model_.beginInsertRows({}, row, row);
  // The running number is the new row's position plus one, not its source index.
  model_.source_rows.push_back({static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(row + 1)});
  model_.endInsertRows();
  return row;
}

long CColumnSortList::SourceIndex(int row) const {
  if (!model_.source || row < 0 || row >= RowCount()) return -1;
  return model_.source_rows[static_cast<std::size_t>(row)].index;
}

void CColumnSortList::SourceRowChanged(int row) {
  if (row < 0 || row >= RowCount() || ColumnCount() == 0) return;
  // A source row changes outside the model, so the owner calls this to redraw every cell of that
  // row.
  emit model_.dataChanged(model_.index(row, 0), model_.index(row, ColumnCount() - 1));
}

void CColumnSortList::SetImageList(std::vector<QIcon> images) {
  model_.images = std::move(images);
  if (RowCount() > 0) emit model_.dataChanged(model_.index(0, 0), model_.index(RowCount() - 1, 0));
}

bool CColumnSortList::SetRowImage(int row, int image) {
  if (row < 0 || row >= RowCount() || model_.source) return false;
  model_.rows[static_cast<std::size_t>(row)].image = image;
  const QModelIndex index = model_.index(row, 0);
  emit model_.dataChanged(index, index);
  return true;
}

int CColumnSortList::RowImage(int row) const { return model_.Image(row); }

bool CColumnSortList::SetCellText(int row, int column, std::u16string_view text) {
  if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount()) return false;
  if (model_.source) {
    // Only the running number is the list's own.
    if (column != 0 || !IsNumberText(text) || text.front() == u'-' || text.front() == u'+') return false;
    // Only unsigned digits pass the check above, so the whole text is read as the number.
    model_.source_rows[static_cast<std::size_t>(row)].number =
        static_cast<std::uint32_t>(std::strtoul(text::Utf16ToUtf8(text).c_str(), nullptr, 10));
  } else {
    model_.rows[static_cast<std::size_t>(row)].texts[static_cast<std::size_t>(column)] = std::u16string(text);
  }
  const QModelIndex index = model_.index(row, column);
  emit model_.dataChanged(index, index);
  return true;
}

std::u16string CColumnSortList::CellText(int row, int column) const { return model_.Text(row, column); }

bool CColumnSortList::SetRowData(int row, std::int32_t value) {
  // Row data belongs to copied rows only; with a source this returns false, and GetRowData reads
  // 0.
  if (row < 0 || row >= RowCount() || model_.source) return false;
  model_.rows[static_cast<std::size_t>(row)].data = value;
  return true;
}

std::int32_t CColumnSortList::GetRowData(int row) const {
  return row < 0 || row >= RowCount() || model_.source ? 0 : model_.rows[static_cast<std::size_t>(row)].data;
}

bool CColumnSortList::DeleteRow(int row, bool select_after, const Veto& veto) {
  if (row < 0 || row >= RowCount()) return false;
  // The veto sees the row's data and may refuse the deletion; with a source it always sees 0.
  if (veto && !veto(GetRowData(row))) return false;
  model_.beginRemoveRows({}, row, row);
  if (model_.source) {
    model_.source_rows.erase(model_.source_rows.begin() + row);
  } else {
    model_.rows.erase(model_.rows.begin() + row);
  }
  model_.endRemoveRows();
  // The row that moved into the deleted one's place gets selected, or the new last row when the
  // last row went.
  if (select_after && RowCount() > 0) SelectRow(std::clamp(row, 0, RowCount() - 1));
  return true;
}

int CColumnSortList::DeleteRows(std::vector<int> rows) {
  // The indices are sorted, deduplicated and clipped to the list so that the compaction below can
  // walk them in step with the rows.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int row) { return row < 0 || row >= RowCount(); }),
             rows.end());
  if (rows.empty()) return 0;
  // One pass over the rows that stay, however many go.
  const auto keep = [&rows](auto& all) {
    std::size_t out = 0;
    std::size_t next = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
      // Because rows is sorted, one cursor meets each index to drop exactly when the loop reaches
      // it.
      if (next < rows.size() && static_cast<std::size_t>(rows[next]) == i) {
        ++next;
        continue;
      }
      if (out != i) all[out] = std::move(all[i]);
      ++out;
    }
    all.resize(out);
  };
  // A single reset signals any number of removed rows at once, and the selection goes with it.
  model_.beginResetModel();
  if (model_.source) {
    keep(model_.source_rows);
  } else {
    keep(model_.rows);
  }
  model_.endResetModel();
  return static_cast<int>(rows.size());
}

void CColumnSortList::Renumber() {
  if (RowCount() == 0 || ColumnCount() == 0) return;
  for (int row = 0; row < RowCount(); ++row) {
    const auto r = static_cast<std::size_t>(row);
    if (model_.source) {
      model_.source_rows[r].number = static_cast<std::uint32_t>(row + 1);
    } else {
      // Copied rows get their number written as text into column 0, replacing whatever that column
      // held.
      model_.rows[r].texts[0] = text::Utf8ToUtf16(std::to_string(row + 1));
    }
  }
  emit model_.dataChanged(model_.index(0, 0), model_.index(RowCount() - 1, 0));
}

int CColumnSortList::DeleteAllRows(const Veto& veto) {
  const int count = RowCount();
  if (!veto && count > 0) {
    // Nothing can refuse: one model change instead of one per row; a source goes with its rows.
    model_.beginResetModel();
    model_.rows.clear();
    model_.source_rows.clear();
    model_.source.reset();
    model_.endResetModel();
    return count;
  }
  // With a veto, rows are tried from the last one up, so the indices still to try keep their
  // meaning. Refused rows stay, and the source is dropped only when no row is left. The count
  // returned is the number of rows there were before.
  for (int row = count - 1; row >= 0; --row) DeleteRow(row, false, veto);
  if (RowCount() == 0) model_.source.reset();
  return count;
}

int CColumnSortList::DeleteSelectedRows(const Veto& veto) {
  int deleted = 0;
  // The first selected row is looked up again after each deletion, because removal shifts the rows
  // below it. The loop stops at the first refusal and leaves the remaining selected rows.
  for (int row = NextSelectedRow(-1); row >= 0; row = NextSelectedRow(-1)) {
    if (!DeleteRow(row, false, veto)) break;
    ++deleted;
  }
  return deleted;
}

int CColumnSortList::NextSelectedRow(int row) const {
  // From the selection's ranges, not row by row: a list may hold a million rows.
  const int from = row < 0 ? 0 : row + 1;
  int next = -1;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    // Only ranges that start at column 0 count, and ranges that end before from are skipped; the
    // lowest candidate over all ranges wins. Example: with ranges 2–4 and 7–9, a call with row 3
    // gives 4.
    if (range.bottom() < from || range.left() > 0) continue;
    const int candidate = std::max(range.top(), from);
    if (candidate < RowCount() && (next < 0 || candidate < next)) next = candidate;
  }
  return next;
}

bool CColumnSortList::IsRowSelected(int row) const {
  return row >= 0 && row < RowCount() && selectionModel()->isRowSelected(row, {});
}

int CColumnSortList::SelectedCount() const {
  // Ranges are sorted and merged so each row is counted once. Example: spans 2–5 and 4–8 add 4 and
  // then 3 more, 7 rows in all.
  std::vector<std::pair<int, int>> spans;
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    if (range.left() == 0) spans.emplace_back(range.top(), range.bottom());
  }
  std::sort(spans.begin(), spans.end());
  int count = 0;
  int covered = -1;  // the last row counted
  for (const auto& [top, bottom] : spans) {
    if (bottom <= covered) continue;
    count += bottom - std::max(top, covered + 1) + 1;
    covered = bottom;
  }
  return count;
}

// Without clamp, an out-of-range row is refused; with it, any row maps into the list. The row is
// added to the selection and does not replace it.
bool CColumnSortList::SelectRow(int row, bool clamp) {
  if (RowCount() == 0) return false;
  if (clamp) row = std::clamp(row, 0, RowCount() - 1);
  if (row < 0 || row >= RowCount()) return false;
  selectionModel()->select(model_.index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  return true;
}

void CColumnSortList::UnselectRow(int row) {
  if (row < 0 || row >= RowCount()) return;
  selectionModel()->select(model_.index(row, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
}

void CColumnSortList::SelectAllRows() { selectAll(); }

void CColumnSortList::UnselectAllRows() { selectionModel()->clearSelection(); }

void CColumnSortList::SetGridLines(bool on) {
  grid_lines_ = on;
  viewport()->update();
}

void CColumnSortList::SetColors(const QColor& background) {
  model_.background = background;
  // The palette's base colour fills the empty area below the rows, and the model's background role
  // colours the rows themselves.
  QPalette colors = palette();
  colors.setColor(QPalette::Base, background);
  setPalette(colors);
}

void CColumnSortList::SetRowHeight(int row_height) {
  model_.row_height = row_height;
  // layoutChanged makes the view ask again for size hints, and those carry the new height.
  emit model_.layoutChanged();
}

void CColumnSortList::SortByColumn(int column, bool ascending) {
  if (column < 0 || column >= ColumnCount()) return;
  header_->SetSort(column, ascending);
  const auto count = static_cast<std::size_t>(RowCount());
  // The column's texts once, trimmed as they compare, rather than once per comparison.
  std::vector<std::u16string> texts;
  texts.reserve(count);
  for (int row = 0; row < RowCount(); ++row) texts.push_back(std::u16string(Trimmed(model_.Text(row, column))));
  const SortKind kind = ChooseSortKind(texts);

  std::vector<std::size_t> order(count);
  for (std::size_t i = 0; i < count; ++i) order[i] = i;
  // Numbers are read once into values, so each comparison only compares doubles; empty texts still
  // go by collation, as in CompareTexts.
  if (kind == SortKind::kNumber) {
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = LeadingNumber(texts[i]);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const bool a_empty = texts[a].empty();
      const bool b_empty = texts[b].empty();
      int result = 0;
      if (a_empty || b_empty) {
        result = collator_.Compare(texts[a], texts[b]);
      } else {
        result = values[a] < values[b] ? -1 : (values[a] > values[b] ? 1 : 0);
      }
      // Descending flips the test instead of reversing the order afterwards, so stable_sort keeps
      // equal rows in their earlier order both ways.
      return ascending ? result < 0 : result > 0;
    });
  } else {
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      const int result = CompareTexts(texts[a], texts[b], kind, collator_);
      return ascending ? result < 0 : result > 0;
    });
  }

  // The selection follows its rows.
  std::vector<char> selected(count);
  // Marks are kept by old row index. Since order maps each new position to its old row,
  // selected[order[i]] later tells whether new row i was selected.
  for (const QItemSelectionRange& range : selectionModel()->selection()) {
    for (int row = range.top(); row <= range.bottom(); ++row) selected[static_cast<std::size_t>(row)] = 1;
  }
  // The rows are moved between the two layout signals, so the view redraws them in their new
  // order.
  emit model_.layoutAboutToBeChanged();
  const auto reorder = [&order](auto& all) {
    std::remove_reference_t<decltype(all)> sorted;
    sorted.reserve(order.size());
    for (std::size_t i : order) sorted.push_back(std::move(all[i]));
    all = std::move(sorted);
  };
  if (model_.source) {
    reorder(model_.source_rows);
  } else {
    reorder(model_.rows);
  }
  emit model_.layoutChanged();
  QItemSelection moved;
  // Each run of consecutive selected rows becomes one range. Example: selected rows at new
  // positions 1, 2 and 5 give ranges 1–2 and 5–5.
  for (std::size_t i = 0; i < count;) {
    if (!selected[order[i]]) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end + 1 < count && selected[order[end + 1]]) ++end;
    moved.select(model_.index(static_cast<int>(i), 0), model_.index(static_cast<int>(end), ColumnCount() - 1));
    i = end + 1;
  }
  selectionModel()->select(moved, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  header_->viewport()->update();
}

void CColumnSortList::HeaderClicked(int column) {
  // Clicking a different column sorts it ascending; clicking the sorted column again flips its
  // direction.
  const bool ascending = column != header_->SortColumn() || !header_->Ascending();
  SortByColumn(column, ascending);
}

void CColumnSortList::mousePressEvent(QMouseEvent* event) {
  QTreeView::mousePressEvent(event);
  // Only a left press on an item arms a drag, so a press on empty space never starts one.
  drag_armed_ = event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid();
  press_point_ = event->position().toPoint();
}

void CColumnSortList::mouseMoveEvent(QMouseEvent* event) {
  // The drag starts once the pointer has moved the platform's drag distance from the press point,
  // measured as a Manhattan length.
  if (drag_armed_ && (event->buttons() & Qt::LeftButton) &&
      (event->position().toPoint() - press_point_).manhattanLength() >= QApplication::startDragDistance()) {
    // The pages' parents are told; the list itself moves nothing.
    drag_armed_ = false;
    emit dragStarted();
    return;
  }
  QTreeView::mouseMoveEvent(event);
}

void CColumnSortList::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing the button disarms, so a later move without a new press starts nothing.
  drag_armed_ = false;
  QTreeView::mouseReleaseEvent(event);
}

void CColumnSortList::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QTreeView::drawRow(painter, option, index);
  // Grid lines are drawn over the finished row in the palette's mid colour, with the header passed
  // in for the column edges.
  if (grid_lines_) DrawRowGridLines(*painter, option.rect, *header_, palette().color(QPalette::Mid));
}

}  // namespace zr::admin
