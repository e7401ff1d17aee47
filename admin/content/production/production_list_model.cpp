/*
 * Presents a CProductionFileList to Qt views as a flat four-column table without owning the list.
 * The page calls Reset after refilling the list or removing rows, and RowChanged after a row's
 * status or done flag changes.
 */
#include "admin/content/production/production_list_model.h"

#include <QColor>

#include "platform/system/text_codec.h"

namespace zr::admin {

int CProductionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : list_.Count();
}

int CProductionListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant CProductionListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  // Every valid cell is painted with the list colour, in every column.
  if (role == Qt::BackgroundRole) return QColor::fromRgb(kListColor);
  // A text wider than its column shows whole as the cell's tooltip.
  if (role == Qt::ToolTipRole && index.column() == 0) return {};
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  const ProductionRow& row = list_.Row(index.row());
  switch (index.column()) {
    // Numbers are one-based row positions, not stored values, so they shift when rows are removed.
    case 0: return QString::number(index.row() + 1);
    case 1: return QString::fromStdU16String(text::FileNameToDisplayText(row.path.string()));
    case 2: return QString::fromStdU16String(row.name);
    case 3: return QString::fromStdU16String(row.status);
  }
  return {};
}

QVariant CProductionListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char16_t* const kTitles[] = {u"序号", u"文件名", u"歌名", u"状态"};
  return section >= 0 && section < 4 ? QString::fromUtf16(kTitles[section]) : QVariant();
}

void CProductionListModel::Reset() {
  beginResetModel();
  endResetModel();
}

void CProductionListModel::RowChanged(int row) {
  // Signals all four columns of the row, since status and done-flag updates are not told apart.
  if (row >= 0 && row < list_.Count()) emit dataChanged(index(row, 0), index(row, 3));
}

}  // namespace zr::admin
