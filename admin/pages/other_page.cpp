/*
 * The Other page of the setup sheet: the player's settings. OnInitPage lists the skins, then loads
 * PlayerSettings from the database into the widgets through PutValues. Save reads them back
 * through TakeValues, which checks each field and gives nothing on the first bad one. SaveSettings
 * then stores the result and updates start-at-login. Checkboxes, combos and key edits are found by
 * object name from the id tables below, so an id in a table needs a widget named "check<id>",
 * "combo<id>" or "key<id>". Folder dialogs and file pickers open only through the small members
 * near the end.
 */
#include "admin/pages/other_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <climits>

#include "admin/app/input_checks.h"
#include "admin/app/player_program.h"
#include "admin/app/setup_base.h"
#include "admin/controls/column_sort_list.h"
#include "admin/controls/key_capture_edit.h"
#include "admin/pages/dialogs/song_path_dlg.h"
#include "platform/system/autostart.h"
#include "platform/system/message_box.h"
#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/settings/venue_settings.h"
#include "ui_other_page.h"

namespace zr::admin {
namespace {

using records::OtherSettings;

// The key edits and the key map slots they edit.
constexpr std::pair<int, int> kKeyEdits[] = {
    {1041, 0},  {1042, 1},  {1053, 2},  {1043, 3},  {1061, 4},  {1044, 5},  {1045, 6},  {1056, 7},  {1057, 8},
    {1063, 9},  {1058, 10}, {1049, 11}, {1046, 12}, {1047, 13}, {1048, 14}, {1050, 15}, {1051, 16}, {1059, 17},
    {1060, 18}, {1064, 19}, {1065, 20}, {1066, 21}, {1077, 22}, {1078, 23}, {1079, 24}, {1080, 25}, {1081, 26},
    {1082, 27}, {1085, 29}, {1084, 30}, {1087, 31}, {1086, 32}, {1083, 33}};

// Each checkbox writes 1 or 0 into its OtherSettings member through the member pointer.
constexpr std::pair<int, std::int32_t OtherSettings::*> kChecks[] = {
    {1116, &OtherSettings::TrackFollow},         {1117, &OtherSettings::FullVolume},
    {1137, &OtherSettings::ShowHelpAtStart},     {1135, &OtherSettings::AutoStart},
    {1134, &OtherSettings::TopMost},             {1138, &OtherSettings::ForceSingleScreen},
    {1152, &OtherSettings::SwapScreens},         {1153, &OtherSettings::UseSongBuffer},
    {1155, &OtherSettings::UseMenuBuffer},       {1154, &OtherSettings::RightClickMenu},
    {1139, &OtherSettings::ForceSoftwareDecoding}, {1142, &OtherSettings::ThirdGenCardCompat},
    {1140, &OtherSettings::ShowProgressBar},     {1141, &OtherSettings::ShowScreensaverPictures},
    {1143, &OtherSettings::RecordingEnabled}};

// Each combo's row is its member's value. A stored value outside the rows shows no selection, and
// reading that back gives 0.
constexpr std::pair<int, std::int32_t OtherSettings::*> kChoices[] = {
    {1040, &OtherSettings::DefaultTrack},   {1055, &OtherSettings::SingerListMode},
    {1062, &OtherSettings::DecoderChoice},  {1067, &OtherSettings::CardTvSystem},
    {1068, &OtherSettings::CardTvScreen},   {1070, &OtherSettings::SongOrder},
    {1071, &OtherSettings::SingerOrder},    {1072, &OtherSettings::IdlePlayMode},
    {1075, &OtherSettings::SkinChangeMode}, {1069, &OtherSettings::SubtitleFrequency}};

// The longest exit or shutdown code TakeText accepts.
constexpr int kMaxCode = 6;
// The subtitle's length is counted in UTF-16 characters.
constexpr int kMaxSubtitle = 511;
constexpr int kMaxRecordingFolder = static_cast<int>(OtherSettings::kRecordingFolderChars);

QString ToQ(std::u16string_view text) { return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())); }

void Error(const std::u16string& text) {
  system::ShowMessageBox(text, u"错误", system::kMbOk | system::kMbIconWarning);
}

}  // namespace

COtherPage::COtherPage(CSetupBase* sheet, QWidget* parent)
    : CSetupPage(sheet, parent), ui_(std::make_unique<Ui::OtherPage>()) {
  ui_->setupUi(this);
}

COtherPage::~COtherPage() = default;

CColumnSortList* COtherPage::FolderList() const { return ui_->list1037; }

// A linear search of kKeyEdits. A slot with no edit, such as 28, gives nullptr.
CKeyCaptureEdit* COtherPage::KeyEdit(int slot) const {
  for (const auto& [id, key_slot] : kKeyEdits) {
    if (key_slot == slot) return findChild<CKeyCaptureEdit*>(QStringLiteral("key%1").arg(id));
  }
  return nullptr;
}

// The skins are listed before PutValues, because PutValues selects the skin by matching SkinFile
// against skins_.
void COtherPage::OnInitPage() {
  CColumnSortList* list = FolderList();
  list->AttachHeader();
  // Each column is "title,width;", so this gives a 45-pixel number column and a 180-pixel path
  // column.
  list->SetColumns(u"序号,45;      路   径,180;");
  list->SetGridLines(true);
  list->SetRowHeight(16);
  list->SetColors(QColor::fromRgb(kListColor));
  // The picture buttons and the decoder combo are hidden. Their settings are still loaded and
  // saved.
  ui_->button1073->hide();
  ui_->button1074->hide();
  ui_->combo1062->hide();
  ui_->label1062->hide();
  ListSkinsIntoCombo();

  connect(ui_->button1052, &QPushButton::clicked, this, &COtherPage::Save);
  connect(ui_->button1054, &QPushButton::clicked, this, &COtherPage::RestoreDefaults);
  connect(ui_->combo1136, QOverload<int>::of(&QComboBox::activated), this, &COtherPage::ApplyKeyPreset);
  connect(ui_->check1038, &QCheckBox::clicked, this, &COtherPage::UpdateEnables);
  connect(ui_->check1039, &QCheckBox::clicked, this, &COtherPage::UpdateEnables);
  connect(ui_->button1007, &QPushButton::clicked, this, &COtherPage::AddFolder);
  connect(ui_->button1010, &QPushButton::clicked, this, &COtherPage::EditFolder);
  connect(list, &QAbstractItemView::doubleClicked, this, &COtherPage::EditFolder);
  connect(ui_->button1013, &QPushButton::clicked, this, &COtherPage::DeleteFolders);
  connect(ui_->button1250, &QPushButton::clicked, this, &COtherPage::ChooseRecordingFolder);
  connect(ui_->button1073, &QPushButton::clicked, this, [this] { StorePicture(false); });
  connect(ui_->button1074, &QPushButton::clicked, this, [this] { StorePicture(true); });

  PutValues(records::LoadPlayerSettings(Database()));
}

void COtherPage::ListSkinsIntoCombo() {
  ui_->combo1076->clear();
  skins_ = ListSkins(system::ProgramFolder() + "Skin", settings::DatabasePassword());
  for (const SkinEntry& skin : skins_) ui_->combo1076->addItem(ToQ(skin.DisplayName));
  // No skin is selected until PutValues finds the stored one.
  ui_->combo1076->setCurrentIndex(-1);
}

void COtherPage::AppendFolder(const std::u16string& folder) {
  CColumnSortList* list = FolderList();
  // Column 0 shows the 1-based position: with 2 rows, the new row shows "3".
  const int row = list->AddRow(list->RowCount(), {text::Utf8ToUtf16(std::to_string(list->RowCount() + 1)), folder});
  (void)row;
}

// With `folders` false the folder list stays as it is, as RestoreDefaults needs.
void COtherPage::PutValues(const records::PlayerSettings& settings, bool folders) {
  if (folders) {
    FolderList()->DeleteAllRows();
    for (const std::u16string& folder : settings.Folders) AppendFolder(folder);
  }
  const records::MenuWindowSettings& window = settings.Window;
  ui_->check1038->setChecked(window.PositionAuto != 0);
  ui_->edit1001->setText(QString::number(window.X));
  ui_->edit1003->setText(QString::number(window.Y));
  ui_->check1039->setChecked(window.SizeAuto != 0);
  ui_->edit1016->setText(QString::number(window.Width));
  ui_->edit1019->setText(QString::number(window.Height));

  for (const auto& [id, slot] : kKeyEdits) KeyEdit(slot)->SetKey(settings.Keys.Keys[static_cast<std::size_t>(slot)]);
  // Only KeyMapKind 1 selects row 1; any other value shows row 0.
  ui_->combo1136->setCurrentIndex(settings.Keys.KeyMapKind == 1 ? 1 : 0);

  const OtherSettings& other = settings.Other;
  for (const auto& [id, field] : kChecks) findChild<QCheckBox*>(QStringLiteral("check%1").arg(id))->setChecked(other.*field != 0);
  for (const auto& [id, field] : kChoices) {
    auto* combo = findChild<QComboBox*>(QStringLiteral("combo%1").arg(id));
    combo->setCurrentIndex(other.*field >= 0 && other.*field < combo->count() ? other.*field : -1);
  }
  ui_->edit1002->setText(ToQ(other.ExitCode));
  ui_->edit1004->setText(ToQ(other.ShutdownCode));
  ui_->edit1000->setPlainText(ToQ(other.SubtitleText));
  // The shown text is remembered, so TakeValues can skip the length check while it is unchanged.
  put_recording_folder_ = ToQ(other.RecordingFolder);
  ui_->edit1005->setText(put_recording_folder_);
  int chosen = -1;
  // A SkinFile that no listed skin has leaves the combo empty, and TakeValues then saves the
  // default skin.
  for (std::size_t i = 0; i < skins_.size(); ++i) {
    if (skins_[i].FileName == other.SkinFile) {
      chosen = static_cast<int>(i);
      break;
    }
  }
  ui_->combo1076->setCurrentIndex(chosen);
  // Runs last, after the auto checkboxes are set, so the position and size edits get the matching
  // enabled state.
  UpdateEnables();
}

std::optional<records::PlayerSettings> COtherPage::TakeValues() {
  // Anything not set below, such as key slot 28, keeps the value of a fresh PlayerSettings.
  records::PlayerSettings settings;
  CColumnSortList* list = FolderList();
  for (int row = 0; row < list->RowCount(); ++row) settings.Folders.push_back(list->CellText(row, 1));

  records::MenuWindowSettings& window = settings.Window;
  window.PositionAuto = ui_->check1038->isChecked() ? 1 : 0;
  window.SizeAuto = ui_->check1039->isChecked() ? 1 : 0;
  // X may be any int, but Y, width and height must lie in 0..1000. They are checked even while
  // their edits are disabled.
  const auto x = TakeInteger(ui_->edit1001, INT_MIN, INT_MAX);
  if (!x) return std::nullopt;
  const auto y = TakeInteger(ui_->edit1003, 0, 1000);
  if (!y) return std::nullopt;
  const auto width = TakeInteger(ui_->edit1016, 0, 1000);
  if (!width) return std::nullopt;
  const auto height = TakeInteger(ui_->edit1019, 0, 1000);
  if (!height) return std::nullopt;
  window.X = *x;
  window.Y = *y;
  window.Width = *width;
  window.Height = *height;

  for (const auto& [id, slot] : kKeyEdits) settings.Keys.Keys[static_cast<std::size_t>(slot)] = KeyEdit(slot)->Key();
  // This slot is always stored as 0, whatever the preset or the stored settings held.
  settings.Keys.Keys[records::KeySpare] = 0;
  // No selection is stored as kind 0.
  settings.Keys.KeyMapKind = std::max(0, ui_->combo1136->currentIndex());

  OtherSettings& other = settings.Other;
  for (const auto& [id, field] : kChecks) other.*field = findChild<QCheckBox*>(QStringLiteral("check%1").arg(id))->isChecked() ? 1 : 0;
  for (const auto& [id, field] : kChoices) other.*field = std::max(0, findChild<QComboBox*>(QStringLiteral("combo%1").arg(id))->currentIndex());
  const auto exit_code = TakeText(ui_->edit1002, kMaxCode);
  if (!exit_code) return std::nullopt;
  const auto shutdown_code = TakeText(ui_->edit1004, kMaxCode);
  if (!shutdown_code) return std::nullopt;
  const QString subtitle = ui_->edit1000->toPlainText();
  if (subtitle.size() > kMaxSubtitle) {
    InputError(QStringLiteral("请输入不超过 %1 个字符。").arg(kMaxSubtitle), ui_->edit1000);
    return std::nullopt;
  }
  // An unchanged folder is kept as loaded, even when it is longer than kMaxRecordingFolder. Only a
  // new entry is checked.
  const std::optional<QString> recording = ui_->edit1005->text() == put_recording_folder_
                                               ? ui_->edit1005->text()
                                               : TakeText(ui_->edit1005, kMaxRecordingFolder);
  if (!recording) return std::nullopt;
  other.ExitCode = exit_code->toStdU16String();
  other.ShutdownCode = shutdown_code->toStdU16String();
  other.SubtitleText = subtitle.toStdU16String();
  other.RecordingFolder = recording->toStdU16String();
  const int skin = ui_->combo1076->currentIndex();
  // A combo with no selection saves the default skin file.
  other.SkinFile = skin >= 0 && skin < static_cast<int>(skins_.size()) ? skins_[static_cast<std::size_t>(skin)].FileName
                                                                       : std::u16string(OtherSettings::kDefaultSkinFile);
  return settings;
}

COtherPage::SaveOutcome COtherPage::SaveSettings() {
  const auto settings = TakeValues();
  // kKept: TakeValues has already refused a field.
  if (!settings) return SaveOutcome::kKept;
  const OtherSettings& other = settings->Other;
  // Recording needs an existing folder. Nothing is saved then, and the focus goes to the folder
  // box.
  if (other.RecordingEnabled == 1 && !records::RecordingFolderExists(other.RecordingFolder)) {
    system::ShowMessageBox(u"录音文件夹(" + other.RecordingFolder + u")不存在，请检查！", u"警告",
                           system::kMbOk | system::kMbIconWarning);
    ui_->edit1005->setFocus();
    return SaveOutcome::kNotStored;
  }
  if (!records::SavePlayerSettings(Database(), *settings)) {
    // A read-only database refuses every save alike: the sheet said so at start, and keeping
    // the page would leave only 取消 to get away.
    if (Sheet() && Sheet()->DatabaseReadOnly()) {
      Error(u"数据库文件是只读的，设置无法保存！");
      return SaveOutcome::kReadOnly;
    }
    Error(u"保存设置失败！");
    return SaveOutcome::kKept;
  }
  // Start-at-login runs only after a successful save. Its failure is reported, but the outcome
  // stays kStored.
  if (const std::u16string failure = UpdateStartAtLogin(other.AutoStart == 1); !failure.empty()) Error(failure);
  return SaveOutcome::kStored;
}

std::filesystem::path COtherPage::PlayerProgram() const { return InstalledPlayerProgram(); }

std::u16string COtherPage::UpdateStartAtLogin(bool on) {
  // Turning it off needs no player path.
  if (!on) return system::SetStartAtLogin(false, {}) ? std::u16string() : u"无法取消开机自动启动！";
  // The player runs from where it was installed or built, which need not be the venue folder:
  // then the entry names the venue for it.
  const std::filesystem::path player = PlayerProgram();
  if (player.empty()) return u"找不到播放程序ZRPlayer，无法设置开机自动启动！";
  std::error_code ec;
  // The venue is the canonical form of ProgramFolder's parent_path. When it is the player's own
  // folder, an empty venue argument is passed; otherwise the path is passed with a trailing '/'.
  const std::filesystem::path venue =
      std::filesystem::weakly_canonical(std::filesystem::path(system::ProgramFolder()).parent_path(), ec);
  if (ec) return u"无法设置开机自动启动！";
  const std::string venue_folder = venue == player.parent_path() ? std::string() : venue.string() + "/";
  return system::SetStartAtLogin(true, player.string(), venue_folder) ? std::u16string() : u"无法设置开机自动启动！";
}

void COtherPage::RestoreDefaults() {
  const records::PlayerSettings defaults;
  const int chosen = ui_->combo1076->currentIndex();
  // The defaults would clear the skin choice, so it is saved first and restored after PutValues.
  PutValues(defaults, false);
  // The default skin when it is listed; otherwise the choice stays.
  ui_->combo1076->setCurrentIndex(chosen);
  // There is no break, so the last listed default skin wins.
  for (std::size_t i = 0; i < skins_.size(); ++i) {
    if (skins_[i].FileName == OtherSettings::kDefaultSkinFile) ui_->combo1076->setCurrentIndex(static_cast<int>(i));
  }
}

// `kind` is the activated row of combo1136. The preset only fills the edits; nothing is stored
// until Save.
void COtherPage::ApplyKeyPreset(int kind) {
  const auto preset = records::KeyMapSettings::Preset(kind);
  for (const auto& [id, slot] : kKeyEdits) KeyEdit(slot)->SetKey(preset[static_cast<std::size_t>(slot)]);
}

void COtherPage::UpdateEnables() {
  // A ticked "auto" box disables the matching pair of edits.
  const bool position = !ui_->check1038->isChecked();
  ui_->edit1001->setEnabled(position);
  ui_->edit1003->setEnabled(position);
  const bool size = !ui_->check1039->isChecked();
  ui_->edit1016->setEnabled(size);
  ui_->edit1019->setEnabled(size);
}

// Every modal dialog, folder picker and picture picker of this page opens through these members.
int COtherPage::ExecDialog(QDialog& dialog) { return dialog.exec(); }

QString COtherPage::PickFolder(const QString& title) { return QFileDialog::getExistingDirectory(this, title); }

QString COtherPage::PickPictureFile() {
  return QFileDialog::getOpenFileName(this, {}, {}, QStringLiteral("JPG Files (*.jpg);;All Files (*.*)"));
}

std::unique_ptr<QDialog> COtherPage::MakeSongPathDialog(const QString& folder) {
  return std::make_unique<CSongPathDlg>(folder, this);
}

QString COtherPage::DialogFolder(const QDialog& dialog) const {
  // `dialog` must be a CSongPathDlg, which is what MakeSongPathDialog returns.
  return static_cast<const CSongPathDlg&>(dialog).Folder();
}

void COtherPage::AddFolder() {
  const auto dialog = MakeSongPathDialog({});
  if (ExecDialog(*dialog) != QDialog::Accepted) return;
  AppendFolder(DialogFolder(*dialog).toStdU16String());
}

void COtherPage::EditFolder() {
  CColumnSortList* list = FolderList();
  // Only the first selected row is edited, and nothing happens with no selection.
  const int row = list->NextSelectedRow(-1);
  if (row < 0) return;
  const auto dialog = MakeSongPathDialog(QString::fromStdU16String(list->CellText(row, 1)));
  if (ExecDialog(*dialog) != QDialog::Accepted) return;
  list->SetCellText(row, 1, DialogFolder(*dialog).toStdU16String());
}

void COtherPage::DeleteFolders() {
  CColumnSortList* list = FolderList();
  list->DeleteSelectedRows();
  // The rows are renumbered from 1, so the numbers stay continuous after a gap is deleted.
  for (int row = 0; row < list->RowCount(); ++row) list->SetCellText(row, 0, text::Utf8ToUtf16(std::to_string(row + 1)));
}

void COtherPage::ChooseRecordingFolder() {
  const QString folder = PickFolder(QStringLiteral("请选择录声保存路径："));
  if (!folder.isEmpty()) ui_->edit1005->setText(folder);
}

void COtherPage::StorePicture(bool second) {
  const QString file = PickPictureFile();
  if (file.isEmpty()) return;
  // The first button stores the picture under "back", the second under "back2". The path is passed
  // as 8-bit text from toStdString().
  if (!records::StorePicture(Database(), second ? u"back2" : u"back", file.toStdString())) Error(u"保存图片失败！");
}

}  // namespace zr::admin
