// The production file list as the pages' report list shows it: "序号", "文件名", "歌名", "状态".
#pragma once

#include <QAbstractTableModel>
#include <QColor>

#include "admin/content/production/production_file_list.h"

namespace zr::admin {

class CProductionListModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  /// The list's background and text background, RGB(237, 191, 175).
  static constexpr QRgb kListColor = 0xFFEDBFAF;

  explicit CProductionListModel(const CProductionFileList& list, QObject* parent = nullptr)
      : QAbstractTableModel(parent), list_(list) {}

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  /// The list was refilled or rows were removed.
  void Reset();
  /// One row's texts changed.
  void RowChanged(int row);

 private:
  const CProductionFileList& list_;
};

}  // namespace zr::admin
