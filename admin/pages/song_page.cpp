/*
 * The page for table Song, built on the shared song-list page. The constructor hands its form's
 * controls and anchors to the base, and OnInitPage builds the list. OnInitPage also wires the
 * buttons, reads the table when the database is open and starts a one-shot help timer. Each
 * command works on Database() and then updates the list, either row by row (ShowSongRow,
 * RemoveRows) or by a full RefreshSongList. The info labels show list columns 1–5 and 7–9 of
 * InitList's column string, skipping chorus. The preview resolves a song's file through the
 * working_ recordset and the venue's song folders.
 */
#include "admin/pages/song_page.h"

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>

#include <cmath>

#include "admin/app/help_dlg.h"
#include "admin/app/setup_base.h"
#include "admin/controls/column_sort_list.h"
#include "admin/pages/dialogs/export_list_dlg.h"
#include "admin/pages/dialogs/song_dialogs.h"
#include "admin/pages/singer_page.h"
#include "admin/pages/song_folder_scan.h"
#include "platform/media/media_types.h"
#include "platform/system/error_text.h"
#include "platform/system/message_box.h"
#include "platform/system/text_codec.h"
#include "platform/widgets/video_widget.h"
#include "shared/db/sql_text.h"
#include "shared/records/song_files.h"
#include "shared/records/song_list_file.h"
#include "shared/records/song_table.h"
#include "ui_song_page.h"

namespace zr::admin {
namespace {

// The help dialog opens this many milliseconds after the page finishes its start.
constexpr int kHelpDelayMs = 200;

// The information texts: label id, caption, list column.
constexpr SongInfoLabel kInfoLabels[] = {{1158, u"编号:", 1}, {1159, u"歌名:", 2}, {1160, u"歌星:", 3}, {1161, u"语别:", 4},
                                     {1162, u"歌类:", 5}, {1163, u"字数:", 7}, {1164, u"拼音:", 8}, {1165, u"点播:", 9}};

void Information(const std::u16string& text) {
  system::ShowMessageBox(text, u"信息", system::kMbOk | system::kMbIconInformation);
}

void Error(const std::u16string& text) {
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
}

std::u16string ToU16(const QString& text) { return text.toStdU16String(); }

// The cause of a failed song-list file as a line of its own, none when it is not known.
std::u16string CauseLine(const std::error_code& error) {
  return error ? u"\r\n原因: " + system::SystemErrorText(error) : std::u16string();
}

// encodeName turns the name into the local 8-bit file-name encoding before it becomes a path.
std::filesystem::path LocalPath(const QString& file) { return std::filesystem::path(QFile::encodeName(file).toStdString()); }

// The mark of recommended songs: a small red star.
QIcon RecommendedMark() {
  // A 16×16 transparent image with an antialiased star centred at (8, 8.5).
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath star;
  // There are ten vertices, 36° apart, alternating between radius 7.5 and 3.2. The first is
  // straight up: i = 0 gives angle −90°, at point (8, 8.5 − 7.5) = (8, 1).
  for (int i = 0; i < 10; ++i) {
    const double radius = i % 2 == 0 ? 7.5 : 3.2;
    const double angle = -M_PI / 2 + i * M_PI / 5;
    const QPointF point(8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle));
    // The path starts at the first vertex and draws lines to the rest; closeSubpath joins the last
    // vertex back to the first.
    i == 0 ? star.moveTo(point) : star.lineTo(point);
  }
  star.closeSubpath();
  painter.fillPath(star, QColor(220, 20, 20));
  return QIcon(picture);
}

// File names are shown one per line, so the message lists them one under another.
QString JoinPaths(const std::vector<std::filesystem::path>& files) {
  QStringList names;
  for (const std::filesystem::path& file : files) names << QString::fromStdU16String(text::FileNameToDisplayText(file.string()));
  return names.join(QStringLiteral("\r\n"));
}

}  // namespace

CSongPage::CSongPage(CSetupBase* sheet, QWidget* parent)
    : CSongListPage(sheet, parent), ui_(std::make_unique<Ui::SongPage>()) {
  // The form must be set up first, because every control used below comes from it.
  ui_->setupUi(this);
  SongListControls controls;
  controls.list = ui_->list1008;
  controls.sort = ui_->combo1132;
  controls.information.assign(std::begin(kInfoLabels), std::end(kInfoLabels));
  controls.preview = {this, ui_->group1155, ui_->seek1154, ui_->button1004, ui_->button1005, ui_->button1007,
                      ui_->check1213, ui_->check1156, ui_->label1188};
  SetControls(std::move(controls));
  // Recorded at the template's size, before the sheet gives the page its own.
  CAnchorLayout& anchors = Anchors();
  // The list stretches with the page. The controls in the right-hand column stay at the top right,
  // and the buttons and sort combo stay at the bottom left.
  anchors.Add(ui_->list1008, kAnchorLeft | kAnchorRight | kAnchorTop | kAnchorBottom);
  for (QWidget* control : std::initializer_list<QWidget*>{ui_->group1155, ui_->seek1154, Button(1004), Button(1005),
                                                          Button(1007), ui_->check1213, ui_->check1156, ui_->group1028,
                                                          Label(1158), Label(1188)}) {
    anchors.Add(control, kAnchorRight | kAnchorTop);
  }
  for (int id = 1159; id <= 1165; ++id) anchors.Add(Label(id), kAnchorRight | kAnchorTop);
  // The bottom group widens with the page and stays at the bottom.
  anchors.Add(ui_->group1198, kAnchorLeft | kAnchorRight | kAnchorBottom);
  for (int id : {1006, 1012, 1015, 1021, 1018, 1023, 1019}) anchors.Add(Button(id), kAnchorLeft | kAnchorBottom);
  anchors.Add(Label(1199), kAnchorLeft | kAnchorBottom);
  anchors.Add(ui_->combo1132, kAnchorLeft | kAnchorBottom);
}

CSongPage::~CSongPage() = default;

void CSongPage::OnInitPage() {
  std::vector<std::u16string_view> sort_rows;
  for (const SongSortOrder& order : kSongSortOrders) sort_rows.push_back(order.label);
  // The columns are listed as name and width, in the order the information labels and Text use: 0
  // number, 1 id, 2 name, 3 singer, 4 language, 5 type, 6 chorus, 7 words, 8 pinyin, 9 requests.
  InitList(u"序号,55; 编 号,58;      歌曲名称,180;    歌 星,100;语种,40; 歌 类,80;合唱,40;字数,40;  拼 音,80; 点 播,50;",
           sort_rows);
  // The mark is image 0, the index CSongListStore::Image returns for recommended rows.
  List()->SetImageList({RecommendedMark()});
  // Both recordsets use the page's database: working_ for preview lookups, second_ for printing.
  working_.SetConnection(&Database());
  second_.SetConnection(&Database());

  connect(Button(1006), &QPushButton::clicked, this, &CSongPage::OnAddSong);
  connect(Button(1012), &QPushButton::clicked, this, &CSongPage::OnEditSong);
  connect(Button(1015), &QPushButton::clicked, this, &CSongPage::OnDeleteSongs);
  connect(Button(1021), &QPushButton::clicked, this, &CSongPage::OnFindSongs);
  connect(Button(1018), &QPushButton::clicked, this, &CSongPage::OnRefresh);
  connect(Button(1023), &QPushButton::clicked, this, &CSongPage::ScanSongFolders);
  connect(Button(1019), &QPushButton::clicked, this, [this] {
    QPushButton* button = Button(1019);
    // The menu opens just below the button's bottom-left corner.
    SongListMenu()->exec(button->mapToGlobal(QPoint(0, button->height())));
  });

  Anchors().Relayout(this);

  // With no sheet the table is read at once; with a sheet, only when its database opened.
  if (Sheet() == nullptr || Sheet()->DatabaseOpened()) RefreshSongList();
  // The timer delivers its tick to this page's timerEvent.
  help_timer_.start(kHelpDelayMs, this);
  MarkInitialised();
}

void CSongPage::ShowHelp() {
  // Modal to the sheet without blocking the caller: the page finishes its start first.
  auto* help = new CHelpDlg(window());
  // open() is modal to the window but returns at once, and the dialog deletes itself when it is
  // closed.
  help->setAttribute(Qt::WA_DeleteOnClose);
  help->open();
}

QStringList CSongPage::PickBatchFiles() {
  return QFileDialog::getOpenFileNames(
      this, {}, {},
      QStringLiteral("VCD Files (*.dat);;DVD Files (*.vob);;Video Files (*.avi *.qt *.mov *.mpg *.mpeg *.m1v);;"
                     "Audio files (*.wav *.mpa *.mp2 *.mp3 *.au *.aif *.aiff *.snd);;MIDI Files (*.mid *.midi *.rmi);;"
                     "ZRV Files (*.zrv *.zrd);;All Files (*)"));
}

QString CSongPage::PickImportFile() {
  return QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("Tarvo zrs Files (*.zrs)"));
}

QString CSongPage::PickExportFile() {
  // Qt's save dialog asks before an existing file is replaced.
  QString file = QFileDialog::getSaveFileName(this, {}, {}, QStringLiteral("Tarvo zrs Files (*.zrs)"));
  // A suffix is added only when the name has none: "list" becomes "list.zrs", but "list.txt" is
  // kept as typed.
  if (!file.isEmpty() && QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".zrs");
  return file;
}

void CSongPage::timerEvent(QTimerEvent* event) {
  if (event->timerId() == help_timer_.timerId()) {
    // The timer is stopped so that help opens only once.
    help_timer_.stop();
    ShowHelp();
    return;
  }
  CSetupPage::timerEvent(event);
}

std::shared_ptr<CSongListStore> CSongPage::ReadRows(int sort_row, const SongFindCriteria& criteria) {
  return ReadSongs(Database(), sort_row, criteria);
}

void CSongPage::RefreshSongList() { RefreshList(); }

// The list fields view `record`; Replace or Append copies them into the store before `record` goes
// away.
void CSongPage::ShowSongRow(const SongEditRecord& record, int row) { ShowSong(ListFieldsOf(record), row); }

void CSongPage::OnAddSong() {
  // The next free self-added number is checked before the dialog, so a user is never shown a form
  // that cannot be saved.
  const std::optional<int> number = records::NextSelfAddedSongId(Database());
  if (!number) {
    Error(u"自添歌编号已用完(999999已被使用)，不能再添加歌曲!");
    return;
  }
  SongEditRecord record;
  record.SongID = text::Utf8ToUtf16(std::to_string(*number));
  CSongEditDlg dialog(Database(), record, CSongEditDlg::Mode::kAdd, this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  // When the save fails, no row is added, so the list shows only stored songs.
  if (!SaveSongRow(Database(), dialog.Record(), true)) {
    Error(u"保存歌曲失败！");
    return;
  }
  // A row equal to the row count makes ShowSong append, so the new song becomes the last row.
  ShowSongRow(dialog.Record(), List()->RowCount());
}

void CSongPage::OnBatchAdd() {
  const QStringList chosen = PickBatchFiles();
  if (chosen.isEmpty()) return;
  // The number check here only stops the work early; BatchAddSongs still reports running out
  // part-way through the files.
  if (!records::NextSelfAddedSongId(Database())) {
    Error(u"自添歌编号已用完(999999已被使用)，不能再添加歌曲!");
    return;
  }
  std::vector<std::filesystem::path> files;
  for (const QString& file : chosen) files.push_back(LocalPath(file));
  BatchAddResult result;
  {
    // The list is not frozen, so each added song shows up as soon as it is appended.
    BusyScope busy(BusyFlag(), List(), false);
    result = BatchAddSongs(Database(), files);
    for (const SongEditRecord& record : result.added) ShowSongRow(record, List()->RowCount());
  }
  // Running out of numbers takes the place of the general failure message; its refused files are
  // the ones never tried.
  if (result.numbers_exhausted) {
    Error(u"自添歌编号已用完(999999已被使用)，以下文件没有添加:\r\n" + ToU16(JoinPaths(result.refused)));
  } else if (!result.refused.empty()) {
    Error(u"以下文件添加失败:\r\n" + ToU16(JoinPaths(result.refused)));
  }
}

void CSongPage::OnEditSong() {
  const int row = SelectedRow();
  if (row < 0) return;
  const std::optional<SongEditRecord> stored = LoadSongRow(Database(), List()->CellText(row, 1));
  if (!stored) return;
  CSongEditDlg dialog(Database(), *stored, CSongEditDlg::Mode::kEdit, this);
  if (ExecDialog(dialog) != QDialog::Accepted) return;
  // The request count is written only when the dialog changed it. Otherwise the stored count is
  // kept, including requests counted while the dialog was open.
  const RequestCount count = dialog.RequestCountChanged() ? RequestCount::kWrite : RequestCount::kKeepStored;
  // When the save fails, the row keeps showing what is stored.
  if (!SaveSongRow(Database(), dialog.Record(), false, count)) {
    Error(u"保存歌曲失败！");
    return;  // the row keeps what is stored
  }
  // The row shows what is stored now, requests counted meanwhile included.
  ShowSongRow(LoadSongRow(Database(), dialog.Record().SongID).value_or(dialog.Record()), row);
  // Replacing the row happens outside any busy scope, but the labels are refreshed here in case
  // the edited row is the one selected.
  ShowInformation();
  // AllSong is updated only after the Song row has been saved, and with the same request-count
  // rule.
  if (dialog.WriteBack() && !WriteBackToAllSong(Database(), dialog.Record(), count)) Error(u"更新总歌库失败！");
}

void CSongPage::OnDeleteSongs() {
  CColumnSortList* list = List();
  if (SelectedRow() < 0) return;
  // Yes deletes the rows and their files, No deletes only the rows, and Cancel does nothing. No is
  // the default.
  const int answer = system::ShowMessageBox(u"此操作将会删除选定的歌曲!\r\n是否同时将其文件删除?", u"提问",
                                            system::kMbYesNoCancel | system::kMbIconQuestion | system::kMbDefButton2);
  if (answer == system::kIdCancel) return;
  std::vector<std::u16string> refused;
  std::vector<records::KeptSongFile> kept;
  {
    // Drawing stays on, and the busy flag keeps the selection changes from the deletions out of
    // SelectionChanged.
    BusyScope busy(BusyFlag(), list, false);
    StopPreview();
    const bool delete_files = answer == system::kIdYes;
    // Deleting files needs a second confirmation. Cancelling it leaves the scope at once, so no
    // row is touched.
    if (delete_files) {
      CDeleteConfirmDlg confirm(this);
      if (ExecDialog(confirm) != QDialog::Accepted) return;
    }
    // The folders are read once and used for every selected row.
    const std::vector<std::string> folders = records::VenueSongFolders(Database());
    std::vector<int> deleted;
    // Rows are only collected here. They are removed after the loop, so the selection and the row
    // numbers stay valid while it runs.
    for (int row = list->NextSelectedRow(-1); row >= 0; row = list->NextSelectedRow(row)) {
      const std::u16string id = list->CellText(row, 1);
      // Any result other than kDeleted counts as refused, and its id is listed in the error.
      if (DeleteSongRow(Database(), id, folders, delete_files, &kept) == DeleteSongResult::kDeleted) {
        deleted.push_back(row);
      } else {
        refused.push_back(id);
      }
    }
    RemoveRows(deleted);
  }
  if (!refused.empty()) {
    std::u16string ids;
    for (const std::u16string& id : refused) ids += u"\r\n" + id;
    Error(u"以下歌曲删除失败:" + ids);
  }
  // Files that were kept are reported by KeptFilesMessage after the refused ids.
  if (!kept.empty()) Error(KeptFilesMessage(kept));
  // The busy scope kept the deletions from updating the labels, so they are refreshed once here.
  ShowInformation();
}

void CSongPage::OnFindSongs() { FindSongs(0); }

void CSongPage::OnRefresh() { RefreshAll(); }

void CSongPage::ScanSongFolders() {
  if (system::ShowMessageBox(u"此操作可能需要几分钟时间，是否继续?", u"提问", system::kMbYesNo | system::kMbIconQuestion) !=
      system::kIdYes) {
    return;
  }
  SongFolderScanResult result;
  {
    WaitCursor wait;
    const std::vector<std::string> folders = records::VenueSongFolders(Database());
    QPushButton* button = Button(1023);
    const QString caption = button->text();
    // The scan runs on this thread, so the event loop does not run until it returns. The caption
    // changes on every callback, but only every hundredth total, such as 100 or 200, is repainted
    // at once.
    result = admin::ScanSongFolders(Database(), folders, [&](int total) {
      button->setText(QStringLiteral("处理:%1").arg(total));
      if (total % 100 == 0) button->repaint();
    });
    // The button's own caption comes back once the scan has returned.
    button->setText(caption);
  }
  std::u16string unavailable;
  // Unreadable folders are appended to whichever message follows, one per line.
  if (!result.unavailable.empty()) {
    unavailable = u"\r\n\r\n以下路径无法访问，其中的歌曲未作改动:";
    for (const std::string& folder : result.unavailable) unavailable += u"\r\n" + text::FileNameToDisplayText(folder);
  }
  // A failed store is reported first. The total message still follows, using the counts the result
  // holds.
  if (!result.stored) Error(u"扫描歌库改动时更新歌曲表失败，歌曲表没有改动，请检查!" + CauseLine(result.error));
  const std::u16string found = text::Utf8ToUtf16(std::to_string(result.total));
  // A total of zero or less suggests the path settings, and no further question is asked.
  if (result.total <= 0) {
    Information(u"扫描歌库改动完成，共找到" + found + u"首有效的歌曲!\r\n\r\n请检查路径设置是否正确!" + unavailable);
  } else if (system::ShowMessageBox(u"扫描歌库改动完成，共找到" + found +
                                        u"首有效的歌曲!" + unavailable +
                                        u"\r\n\r\n因歌曲有变，是否转到\"歌星设置\"执行\"扫描歌曲数\"操作?",
                                    u"选择", system::kMbYesNo | system::kMbIconQuestion) == system::kIdYes) {
    // The first CSingerPage among the sheet's pages gets its tab selected and is recounted. With
    // no sheet, or no such page, nothing happens.
    for (int index = 0; Sheet() && Sheet()->Page(index); ++index) {
      if (auto* singers = dynamic_cast<CSingerPage*>(Sheet()->Page(index))) {
        Sheet()->Tabs()->setCurrentIndex(index);
        singers->Recount();
        break;
      }
    }
  }
  // The list is always rebuilt, whether the scan stored its changes or not.
  RefreshSongList();
}

void CSongPage::OnExportList() {
  CExportListDlg dialog(Database(), 0, this);
  ExecDialog(dialog);
}

// Nothing happens when no print handler has been set.
void CSongPage::OnPrintList() {
  if (print_list_) print_list_(second_);
}

void CSongPage::OnImportSongList() {
  const QString file = PickImportFile();
  if (file.isEmpty()) return;
  const records::SongListImportResult result = records::ImportSongList(Database(), LocalPath(file));
  // When the file cannot be opened, the method returns without rebuilding, because nothing could
  // have changed.
  if (result.status == records::SongListStatus::kCannotOpen) {
    Error(u"打开自添歌文件失败，请检查!");
    return;
  }
  // Any status other than kDone is reported as an import of no records, with its cause when known.
  if (result.status != records::SongListStatus::kDone) {
    Error(u"导入自添歌失败，没有导入任何记录:" + ToU16(file) + CauseLine(result.error));
  } else {
    std::u16string text = u"导入自添歌成功:" + ToU16(file) + u"\r\n共导入" +
                          text::Utf8ToUtf16(std::to_string(result.imported)) + u"条记录!";
    for (const std::u16string& id : result.refused) text += u"\r\n编号" + id + u"已存在或无效，未导入";
    Information(text);
  }
  // The list is rebuilt after a finished or failed import.
  RefreshSongList();
}

void CSongPage::OnExportSongList() {
  const QString file = PickExportFile();
  if (file.isEmpty()) return;
  const std::filesystem::path path = LocalPath(file);
  const records::SongListExportResult result = records::ExportSelfAddedSongs(Database(), path);
  // A failed export leaves no file behind; the message says why it failed.
  switch (result.status) {
    // A successful export still lists, one per line, each song left out because its path was too
    // long or could not be carried.
    case records::SongListStatus::kDone: {
      std::u16string text = u"导出自添歌成功:" + ToU16(file) + u"\r\n共导出" +
                            text::Utf8ToUtf16(std::to_string(result.written)) + u"条记录!";
      for (const records::SongListSong& song : result.path_too_long) {
        text += u"\r\n编号" + song.SongID + u"(" + song.Name + u")的文件路径超过128字节，未导出";
      }
      for (const auto& [song, fit] : result.path_not_carried) {
        text += u"\r\n编号" + song.SongID + u"(" + song.Name + u")的文件路径" +
                std::u16string(records::SongListPathFitText(fit)) + u"，未导出";
      }
      Information(text);
      return;
    }
    // Failing to create the file and any other failure get separate messages, each with its cause
    // line.
    case records::SongListStatus::kCannotCreate:
      Error(u"创建自添歌列表文件失败，请检查!\r\n" + ToU16(file) + CauseLine(result.error));
      return;
    default:
      Error(u"导出自添歌失败，请检查!\r\n" + ToU16(file) + CauseLine(result.error));
      return;
  }
}

// Edit and delete are disabled when nothing is selected. Each action carries a numeric id in its
// data.
std::unique_ptr<QMenu> CSongPage::ListMenu() {
  const bool selected = SelectedRow() >= 0;
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(QStringLiteral(" 添加歌曲 "), this, &CSongPage::OnAddSong)->setData(1225);
  menu->addAction(QStringLiteral(" 批量添加 "), this, &CSongPage::OnBatchAdd)->setData(1226);
  QAction* edit = menu->addAction(QStringLiteral(" 修 改 "), this, &CSongPage::OnEditSong);
  edit->setData(1227);
  edit->setEnabled(selected);
  QAction* remove = menu->addAction(QStringLiteral(" 删 除 "), this, &CSongPage::OnDeleteSongs);
  remove->setData(1228);
  remove->setEnabled(selected);
  menu->addSeparator();
  menu->addAction(QStringLiteral(" 查找... "), this, &CSongPage::OnFindSongs)->setData(1229);
  menu->addAction(QStringLiteral(" 刷 新 "), this, &CSongPage::OnRefresh)->setData(1230);
  return menu;
}

std::unique_ptr<QMenu> CSongPage::SongListMenu() {
  auto menu = std::make_unique<QMenu>(this);
  menu->addAction(QStringLiteral(" 导出歌单 "), this, &CSongPage::OnExportList)->setData(1234);
  menu->addAction(QStringLiteral(" 打印歌单 "), this, &CSongPage::OnPrintList)->setData(1235);
  menu->addSeparator();
  menu->addAction(QStringLiteral(" 导入自添歌 "), this, &CSongPage::OnImportSongList)->setData(1236);
  menu->addAction(QStringLiteral(" 导出自添歌 "), this, &CSongPage::OnExportSongList)->setData(1237);
  return menu;
}

// The menu is deleted when the temporary unique_ptr ends, right after exec returns.
void CSongPage::OpenListMenu(const QPoint& global) { ListMenu()->exec(global); }

// The A key never gets here, because eventFilter takes it first for select all.
bool CSongPage::ListKey(int key) {
  switch (key) {
    case Qt::Key_Insert: OnAddSong(); return true;
    case Qt::Key_Space: OnEditSong(); return true;
    case Qt::Key_Delete: OnDeleteSongs(); return true;
    case Qt::Key_F: OnFindSongs(); return true;
    case Qt::Key_R: OnRefresh(); return true;
    case Qt::Key_S: ScanSongFolders(); return true;
    default: return false;
  }
}

// The preview.

bool CSongPage::ResolvePreviewFile(const std::u16string& song_id, std::string& path) {
  CAdoRecordset& rs = working_;
  // Open reporting anything other than 1, or no matching row, means there is nothing to play.
  if (rs.Open(u"select SongID,FileName from Song where SongID=" + SqlQuote(song_id)) != 1 || rs.IsEOF()) return false;
  std::u16string id;
  std::u16string file_name;
  rs.GetText(u"SongID", id);
  rs.GetText(u"FileName", file_name);
  // The recordset is closed before the file search, so working_ is free for its next lookup.
  rs.Close();
  // The venue's folders are searched for the song by id and stored FileName; an empty path means
  // no file was found.
  const std::filesystem::path found = records::FindSongFile(records::VenueSongFolders(Database()), id, file_name);
  if (found.empty()) return false;
  path = found.string();
  return true;
}

std::optional<PreviewSong> CSongPage::PreviewSongOf(const std::u16string& song_id) {
  PreviewSong song;
  if (!ResolvePreviewFile(song_id, song.path)) return std::nullopt;
  // The Wav settings come from a second read of the stored row; when that read fails, nothing is
  // played, even though the file was found.
  const std::optional<SongEditRecord> stored = LoadSongRow(Database(), song_id);
  if (!stored) return std::nullopt;
  song.WavCount = stored->WavCount;
  song.WavType = stored->WavType;
  song.WavSpeed = stored->WavSpeed;
  song.WavValue = stored->WavValue;
  return song;
}

}  // namespace zr::admin
