/*
 * Implements the part the two song-table pages share: the list, its sort combo, the information
 * labels and the preview. SetControls must come before InitList, because InitList uses the combo,
 * labels and preview set there. RefreshList and ShowSong take stores from the subclass's ReadRows
 * and give them to the list. BusyScope raises busy_ while rows are mass-changed, so that
 * SelectionChanged ignores the selection signals those changes fire. ShowInformation is then
 * called once afterwards. Key presses in the list go through eventFilter to the subclass's
 * ListKey.
 */
#include "admin/pages/song_list_page.h"

#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "admin/controls/column_sort_list.h"
#include "admin/pages/dialogs/song_dialogs.h"

namespace zr::admin {

// With freeze_list false the list keeps drawing, so rows added inside the scope show up as they
// come. The destructor re-enables drawing and sets the flag false, whatever either was before the
// scope.
CSongListPage::BusyScope::BusyScope(bool& flag, QWidget* list, bool freeze_list)
    : flag_(flag), list_(freeze_list ? list : nullptr) {
  flag_ = true;
  if (list_) list_->setUpdatesEnabled(false);
}

CSongListPage::BusyScope::~BusyScope() {
  if (list_) list_->setUpdatesEnabled(true);
  flag_ = false;
}

CSongListPage::CSongListPage(CSetupBase* sheet, QWidget* parent) : CSetupPage(sheet, parent) {}

CSongListPage::~CSongListPage() = default;

void CSongListPage::SetControls(SongListControls controls) {
  controls_ = std::move(controls);
  // The preview is made here from the controls just stored, so this must run before InitList calls
  // preview_->Init.
  preview_ = new CSongPreview(controls_.preview);
}

// Searching from -1 gives the lowest-numbered selected row, or -1 when nothing is selected.
int CSongListPage::SelectedRow() const { return List()->NextSelectedRow(-1); }

int CSongListPage::ExecDialog(QDialog& dialog) { return dialog.exec(); }

// Controls are found by object name. For example, id 1023 finds "button1023"; a name that is
// absent gives null.
QPushButton* CSongListPage::Button(int id) const { return findChild<QPushButton*>(QStringLiteral("button%1").arg(id)); }

QLabel* CSongListPage::Label(int id) const { return findChild<QLabel*>(QStringLiteral("label%1").arg(id)); }

void CSongListPage::InitList(std::u16string_view columns, const std::vector<std::u16string_view>& sort_rows) {
  CColumnSortList* list = List();
  list->AttachHeader();
  list->SetColumns(columns);
  list->SetGridLines(true);
  list->SetRowHeight(14);
  list->SetColors(QColor::fromRgb(kListColor));
  // The filter lets eventFilter see key presses meant for the list before the list handles them.
  list->installEventFilter(this);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { OpenListMenu(List()->viewport()->mapToGlobal(at)); });
  connect(list->selectionModel(), &QItemSelectionModel::selectionChanged, this, &CSongListPage::SelectionChanged);
  connect(list, &QAbstractItemView::doubleClicked, this, [this] { RowActivated(); });
  for (const std::u16string_view row : sort_rows) {
    controls_.sort->addItem(QString::fromUtf16(row.data(), static_cast<qsizetype>(row.size())));
  }
  controls_.sort->setCurrentIndex(0);
  // The connection is made after the initial setCurrentIndex(0), so filling the combo does not
  // trigger a read before the page asks for one.
  connect(controls_.sort, &QComboBox::currentIndexChanged, this, &CSongListPage::RefreshList);
  preview_->Init();
  ResetInformation();
}

void CSongListPage::ResetInformation() {
  // Each label shows its caption with nothing after it; the track label is reset the same way.
  for (const SongInfoLabel& info : controls_.information) Label(info.id)->setText(QString::fromUtf16(info.caption));
  controls_.preview.track_text->setText(QStringLiteral("音轨:"));
}

void CSongListPage::RefreshList() {
  CColumnSortList* list = List();
  {
    // Deleting every row fires selection changes. The busy flag makes SelectionChanged ignore
    // them, and frozen drawing avoids repainting while the rows are replaced.
    BusyScope busy(busy_, list);
    WaitCursor wait;
    list->DeleteAllRows();
    // The list shows the rows as read; texts are made for the rows drawn. A failed query
    // leaves the list empty.
    if (std::shared_ptr<CSongListStore> rows = ReadRows(controls_.sort->currentIndex(), criteria_)) {
      list->ShowSourceRows(std::move(rows));
    }
  }
  // The rows went while the page was busy: the texts follow the selection they left.
  ShowInformation();
}

// A cancelled dialog leaves both the criteria and the list as they were.
void CSongListPage::FindSongs(int mode) {
  CSongFindDlg dialog(mode, this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  criteria_ = dialog.Criteria();
  RefreshList();
}

void CSongListPage::RefreshAll() {
  criteria_ = SongFindCriteria{};
  RefreshList();
}

// When the list has a store, the song overwrites display row `row` or is appended. When it has
// none, a fresh read is shown first. If that read has rows, the saved song is already among them
// and nothing more is done. If it is empty, the song is appended to that fresh store.
void CSongListPage::ShowSong(const SongListFields& song, int row) {
  CColumnSortList* list = List();
  auto* store = dynamic_cast<CSongListStore*>(list->Source());
  if (!store) {
    // An empty list (a failed query, or every row deleted): a store of the page's own.
    std::shared_ptr<CSongListStore> fresh = ReadRows(controls_.sort->currentIndex(), criteria_);
    if (!fresh) return;
    list->ShowSourceRows(fresh);
    store = fresh.get();
    if (list->RowCount() > 0) return;  // the table's rows, the new one among them
  }
  if (row >= 0 && row < list->RowCount()) {
    // The display row is mapped to its store index, because sorting the list can put them in
    // different orders.
    store->Replace(static_cast<std::size_t>(list->SourceIndex(row)), song);
    list->SourceRowChanged(row);
    return;
  }
  // Append returns the store index, and AppendSourceRow turns it into the display row that is then
  // scrolled into view.
  row = list->AppendSourceRow(store->Append(song));
  list->scrollTo(list->model()->index(row, 0));
}

// Under the busy flag the deletions do not reach SelectionChanged. The caller must then refresh
// the information texts itself.
void CSongListPage::RemoveRows(const std::vector<int>& rows) {
  CColumnSortList* list = List();
  BusyScope busy(busy_, list);
  list->DeleteRows(rows);
  list->Renumber();
}

void CSongListPage::SelectAll() {
  CColumnSortList* list = List();
  {
    BusyScope busy(busy_, list);
    list->SelectAllRows();
  }
  // Focus is given after the scope ends, so the list is drawing again when it gets the focus.
  list->setFocus();
}

void CSongListPage::ShowInformation() {
  CColumnSortList* list = List();
  const int count = list->SelectedCount();
  if (count == 0) {
    ResetInformation();
    return;
  }
  // With several rows selected, the labels keep whatever they last showed.
  if (count > 1) return;
  const int row = SelectedRow();
  for (const SongInfoLabel& info : controls_.information) {
    Label(info.id)->setText(QString::fromUtf16(info.caption) + QString::fromStdU16String(list->CellText(row, info.column)));
  }
}

void CSongListPage::SelectionChanged() {
  // Signals fired during busy work are ignored; the work calls ShowInformation itself when it is
  // done.
  if (busy_) return;
  ShowInformation();
  const int count = List()->SelectedCount();
  // The preview stops only when more than one row is selected. With none selected it keeps
  // playing.
  if (count > 1) preview_->Stop();
  if (count != 1) return;
  const std::u16string id = List()->CellText(SelectedRow(), 1);
  // The id is captured by value and the file is looked up only when the preview calls back. Column
  // 1 is taken to hold the song's id.
  preview_->SongSelected([this, id] { return PreviewSongOf(id); });
}

bool CSongListPage::OnOK() {
  preview_->Stop();
  return true;
}

void CSongListPage::resizeEvent(QResizeEvent* event) {
  CSetupPage::resizeEvent(event);
  anchors_.Relayout(this);
  // Before the page is initialised, the preview is not told of resizes.
  if (initialised_) preview_->PageResized();
}

void CSongListPage::mouseDoubleClickEvent(QMouseEvent* event) {
  CSetupPage::mouseDoubleClickEvent(event);
  preview_->ToggleEnlarged();
}

bool CSongListPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched != List() || event->type() != QEvent::KeyPress) return CSetupPage::eventFilter(watched, event);
  // Virtual keys: a letter acts whether or not Shift is held.
  const int key = static_cast<QKeyEvent*>(event)->key();
  // key() reports Qt::Key_A with or without Shift, so both select all. Other keys go to the page,
  // and any it refuses go to the base filter.
  if (key == Qt::Key_A) {
    SelectAll();
    return true;
  }
  return ListKey(key) || CSetupPage::eventFilter(watched, event);
}

}  // namespace zr::admin
