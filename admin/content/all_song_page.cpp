/*
 * Runs the admin page that lists the master song table: adding, editing, deleting, finding and
 * refreshing rows, exporting the list, and the two dBase imports. All table access goes through
 * rows_, which is bound to the page's database. Buttons, list keys and the context menu all lead
 * to the same On handlers. Both imports pass through RunImport, which picks the file, shows
 * progress on the pressed button, reports the result and reloads the list. OnInitPage fills and
 * wires the list, then records the control anchors at the design size before restoring the size
 * the page was shown at.
 */
#include "admin/content/all_song_page.h"

#include <QFileDialog>
#include <QMenu>

#include "admin/app/setup_base.h"
#include "admin/content/all_song_edit_dlg.h"
#include "admin/content/all_song_import.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/dialogs/export_list_dlg.h"
#include "admin/pages/dialogs/song_dialogs.h"
#include "platform/system/error_text.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "shared/records/table_schema.h"
#include "shared/records/venue_database.h"
#include "ui_all_song_page.h"

namespace zr::admin {
namespace {

using records::AllSongRecord;

// The information texts: label id, caption, list column.
constexpr SongInfoLabel kInfoLabels[] = {{1172, u"编号:", 1}, {1173, u"歌名:", 3}, {1174, u"歌星:", 4}, {1175, u"语别:", 5},
                                     {1178, u"歌类:", 6}, {1176, u"字数:", 8}, {1179, u"拼音:", 9}, {1177, u"点播:", 10}};

// OnInitPage resizes the page to this size before adding anchors, then restores the shown size, so
// every anchor measures from these dimensions.
constexpr QSize kDesignSize(780, 560);  // the form's size

// Converts through std::to_string and UTF-8, so 1234 becomes u"1234" for the message texts.
std::u16string Decimal(long long value) { return text::Utf8ToUtf16(std::to_string(value)); }

void Error(const std::u16string& text) {
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
}

// The path is built from the name's local 8-bit encoding bytes, so a non-ASCII file name reaches
// the import as the file system spells it.
std::filesystem::path LocalPath(const QString& file) { return std::filesystem::path(QFile::encodeName(file).toStdString()); }

}  // namespace

// The base class receives the list, sort box, information labels and preview controls through
// SetControls; rows_ uses the same database as the rest of the sheet.
CAllSongPage::CAllSongPage(CSetupBase* sheet, QWidget* parent)
    : CSongListPage(sheet, parent), ui_(std::make_unique<Ui::AllSongPage>()), rows_(Database()) {
  ui_->setupUi(this);
  setObjectName(QStringLiteral("DLG_Func_AllSong"));
  SongListControls controls;
  controls.list = ui_->list1056;
  controls.sort = ui_->combo1133;
  controls.information.assign(std::begin(kInfoLabels), std::end(kInfoLabels));
  controls.preview = {this, ui_->group1166, ui_->seek1167, ui_->button1168, ui_->button1169, ui_->button1170,
                      ui_->check1214, ui_->check1171, ui_->label1180};
  SetControls(std::move(controls));
}

CAllSongPage::~CAllSongPage() = default;

void CAllSongPage::OnInitPage() {
  // An older database gains the index the imports look codes up by.
  records::CreateIndexes(Database(), records::VenueIndexes());
  std::vector<std::u16string_view> sort_rows;
  for (const SongSortOrder& order : kAllSongSortOrders) sort_rows.push_back(order.label);
  // Each entry is "caption,width;". Column 1 (编号) holds the library code that edit, delete and
  // preview read back with CellText(row, 1), matching kInfoLabels' first column.
  InitList(u"序 号,48;编 号,58;原编号,60;歌曲名称,160;歌 星,90;语种,40;歌 类,80;合唱,40;字数,40;拼 音,80;点播,40;",
           sort_rows);
  CColumnSortList* list = List();

  connect(Button(1057), &QPushButton::clicked, this, &CAllSongPage::OnAddSong);
  connect(Button(1058), &QPushButton::clicked, this, &CAllSongPage::OnEditSong);
  connect(Button(1059), &QPushButton::clicked, this, &CAllSongPage::OnDeleteSongs);
  connect(Button(1060), &QPushButton::clicked, this, &CAllSongPage::OnFindSongs);
  connect(Button(1061), &QPushButton::clicked, this, &CAllSongPage::OnRefresh);
  connect(Button(1062), &QPushButton::clicked, this, &CAllSongPage::OnImportSongLibrary);
  connect(Button(1063), &QPushButton::clicked, this, &CAllSongPage::OnImportRanking);
  connect(Button(1064), &QPushButton::clicked, this, &CAllSongPage::OnExportList);

  RefreshAllSongList();

  // The anchors measure from the form's own size: a page first shown in a larger sheet would
  // otherwise take that size as its design and never stretch its controls.
  const QSize shown = size();
  resize(kDesignSize);
  CAnchorLayout& anchors = Anchors();
  anchors.Add(list, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->group1166, ui_->seek1167, Button(1168), Button(1169),
                                                          Button(1170), ui_->check1214, ui_->check1171, ui_->group1201}) {
    anchors.Add(control, kAnchorRight | kAnchorTop);
  }
  for (int id : {1172, 1180, 1173, 1174, 1175, 1178, 1176, 1179, 1177}) anchors.Add(Label(id), kAnchorRight | kAnchorTop);
  anchors.Add(ui_->group1202, kAnchorLeft | kAnchorRight | kAnchorBottom);
  for (int id : {1057, 1058, 1059, 1060, 1061, 1064, 1062, 1063}) anchors.Add(Button(id), kAnchorLeft | kAnchorBottom);
  anchors.Add(Label(1203), kAnchorLeft | kAnchorBottom);
  anchors.Add(ui_->combo1133, kAnchorLeft | kAnchorBottom);
  MarkInitialised();
  // Restores the shown size after the anchors are recorded, then Relayout moves every control from
  // its design position to the real size.
  resize(shown);
  anchors.Relayout(this);
  // The video was made over the template's box: it follows the box where the controls now are.
  PreviewBox().PageResized();
}

// Returns an empty string when the dialog is cancelled or nothing is selected; RunImport takes
// that as "do nothing".
QString CAllSongPage::ChooseDbfFile() {
  QFileDialog dialog(this);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters(
      {QStringLiteral("DBF Files (*.dbf)"), QStringLiteral("MDB Files (*.mdb)"), QStringLiteral("All Files (*)")});
  dialog.selectNameFilter(QStringLiteral("DBF Files (*.dbf)"));
  dialog.setDefaultSuffix(QStringLiteral("MPG"));
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                  : QString();
}

// Hands the sort row and find criteria to rows_, which builds the store of rows that the list
// shows.
std::shared_ptr<CSongListStore> CAllSongPage::ReadRows(int sort_row, const SongFindCriteria& criteria) {
  return rows_.Read(sort_row, criteria);
}

void CAllSongPage::RefreshAllSongList() { RefreshList(); }

void CAllSongPage::ShowAllSongRow(const AllSongRecord& record, int row) { ShowSong(ListFieldsOf(record), row); }

// A new row takes its AddDate after the dialog closes. The true flag saves it as new, and on
// success it is appended after the last list row.
void CAllSongPage::OnAddSong() {
  CAllSongEditDlg dialog(rows_, AllSongRecord{}, true, this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  AllSongRecord record = dialog.GetRecord();
  record.AddDate = db::DateTime::Now();
  if (!rows_.Save(record, true)) {
    Error(u"保存歌曲失败！");
    return;  // the list shows what the table holds
  }
  ShowAllSongRow(record, List()->RowCount());
}

void CAllSongPage::OnEditSong() {
  const int row = SelectedRow();
  if (row < 0) return;
  // Reloads the row by its code instead of using the list text, so the dialog edits what the table
  // holds; a code with no stored row does nothing.
  const std::optional<AllSongRecord> stored = rows_.Load(List()->CellText(row, 1));
  if (!stored) return;
  CAllSongEditDlg dialog(rows_, *stored, false, this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  if (!rows_.Save(dialog.GetRecord(), false)) {
    Error(u"保存歌曲失败！");
    return;
  }
  ShowAllSongRow(dialog.GetRecord(), row);
}

void CAllSongPage::OnDeleteSongs() {
  CColumnSortList* list = List();
  // Only rows go: the song files may serve installed songs.
  if (system::ShowMessageBox(u"此操作将会删除选定的歌曲,是否继续?", u"提问", system::kMbYesNo | system::kMbIconQuestion) !=
          system::kIdYes ||
      SelectedRow() < 0) {
    return;
  }
  std::vector<int> deleted;
  std::u16string refused;
  // Starting from -1 yields the first selected row; each call after that continues from the row
  // just handled.
  for (int row = list->NextSelectedRow(-1); row >= 0; row = list->NextSelectedRow(row)) {
    const std::u16string id = list->CellText(row, 1);
    if (rows_.Delete(id)) {
      deleted.push_back(row);
    } else {
      // Codes whose delete was refused are gathered into one message, each on its own line; their
      // list rows stay.
      refused += u"\r\n" + id;
    }
  }
  // Rows are removed only after the loop, so the row numbers gathered while iterating still point
  // at the right rows.
  RemoveRows(deleted);
  // The deletes took the rows without a number along: a list that shows one is read again.
  bool unnumbered = false;
  // Stops at the first row with an empty code and is skipped entirely when nothing was deleted.
  for (int row = 0; !deleted.empty() && !unnumbered && row < list->RowCount(); ++row) {
    unnumbered = list->CellText(row, 1).empty();
  }
  if (unnumbered) RefreshAllSongList();
  if (!refused.empty()) Error(u"以下歌曲删除失败:" + refused);
  ShowInformation();
}

void CAllSongPage::OnFindSongs() { FindSongs(1); }

void CAllSongPage::OnRefresh() { RefreshAll(); }

void CAllSongPage::OnExportList() {
  CExportListDlg dialog(Database(), 1, this);
  ExecDialog(dialog);
}

template <class Import>
void CAllSongPage::RunImport(int button_id, Import import) {
  const QString file = ChooseDbfFile();
  if (file.isEmpty()) return;
  QPushButton* button = Button(button_id);
  const QString caption = button->text();
  const AllSongImportResult result = import(LocalPath(file), [button](int processed) {
    button->setText(QStringLiteral("处理:%1").arg(processed));
    // The import runs on this thread, so the event loop never paints the new caption; a forced
    // repaint every 100 records (100, 200, ...) keeps the count visible without repainting for
    // each record.
    if (processed % 100 == 0) button->repaint();
  });
  // The caption is restored before any message box, whether the import succeeded or not.
  button->setText(caption);
  if (!result.opened) {
    Error(u"打开数据库文件失败，请检查!");
    return;
  }
  if (!result.stored) {
    // Nothing of the file was stored: say so, and why, so that a second run is not a guess.
    std::u16string text = u"导入失败，共处理" + Decimal(result.processed) + u"条记录，数据库没有改动!";
    if (result.error) text += u"\r\n原因: " + system::SystemErrorText(result.error);
    Error(text);
    // The list is reloaded even though the table is unchanged, so it matches what is stored.
    RefreshAll();
    return;
  }
  std::u16string summary = u"导入成功，共处理" + Decimal(result.processed) + u"条记录，导入" + Decimal(result.imported) +
                           u"条记录!";
  // Failed records keep their old rows, so the import as a whole still reports success with this
  // extra line.
  if (result.failed > 0) summary += u"\r\n其中" + Decimal(result.failed) + u"条记录写入数据库失败，原有记录未改动!";
  system::ShowMessageBox(summary, u"信息", system::kMbOk | system::kMbIconInformation);
  RefreshAll();
}

void CAllSongPage::OnImportSongLibrary() {
  // The lambda binds rows_, so RunImport only supplies the file and the progress callback.
  RunImport(1062, [this](const std::filesystem::path& file, const ImportProgress& progress) {
    return ImportSongLibrary(rows_, file, progress);
  });
}

void CAllSongPage::OnImportRanking() {
  RunImport(1063, [this](const std::filesystem::path& file, const ImportProgress& progress) {
    return ImportRanking(rows_, file, progress);
  });
}

// The data values are the menu's command ids. Edit and delete are disabled without a selection,
// and their handlers also return when no row is selected.
std::unique_ptr<QMenu> CAllSongPage::ListMenu() {
  const bool selected = SelectedRow() >= 0;
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(QStringLiteral(" 添加歌曲 "), this, &CAllSongPage::OnAddSong)->setData(1235);
  QAction* edit = menu->addAction(QStringLiteral(" 修 改 "), this, &CAllSongPage::OnEditSong);
  edit->setData(1236);
  edit->setEnabled(selected);
  QAction* remove = menu->addAction(QStringLiteral(" 删 除 "), this, &CAllSongPage::OnDeleteSongs);
  remove->setData(1237);
  remove->setEnabled(selected);
  menu->addSeparator();
  menu->addAction(QStringLiteral(" 查找... "), this, &CAllSongPage::OnFindSongs)->setData(1238);
  menu->addAction(QStringLiteral(" 刷 新 "), this, &CAllSongPage::OnRefresh)->setData(1239);
  return menu;
}

void CAllSongPage::OpenListMenu(const QPoint& global) { ListMenu()->exec(global); }

// Returns true only for keys it handles; other keys return false. The ranking import has no key.
bool CAllSongPage::ListKey(int key) {
  switch (key) {
    case Qt::Key_Insert: OnAddSong(); return true;
    case Qt::Key_Space: OnEditSong(); return true;
    case Qt::Key_Delete: OnDeleteSongs(); return true;
    case Qt::Key_F: OnFindSongs(); return true;
    case Qt::Key_R: OnRefresh(); return true;
    case Qt::Key_I: OnImportSongLibrary(); return true;
    default: return false;
  }
}

// Returns nullopt when the code has no row or no preview file resolves for it; otherwise the
// preview takes the file and the row's Wav settings.
std::optional<PreviewSong> CAllSongPage::PreviewSongOf(const std::u16string& song_id) {
  const std::optional<AllSongRecord> song = rows_.Load(song_id);
  if (!song) return std::nullopt;
  const std::filesystem::path file = rows_.ResolvePreviewFile(song->SongID);
  if (file.empty()) return std::nullopt;
  return PreviewSong{file.string(), song->WavCount, song->WavType, song->WavSpeed, song->WavValue};
}

}  // namespace zr::admin
