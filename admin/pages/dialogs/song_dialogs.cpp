/*
 * Dialogs of the Song page and the helpers that the song edit dialogs share. CSongEditDlg fills
 * its combos from the record lists and shows a SongEditRecord: add mode starts from fixed
 * defaults, and edit mode starts from the record. On OK it checks the request count, an optional
 * hand-typed number, the title and the singer, then replaces its record copy and sets the
 * write-back and count-changed flags for the caller. CSongFindDlg turns the filled boxes into
 * SongFindCriteria, with a Use flag for each filter. CDeleteConfirmDlg enables OK only while the
 * text "OK" is typed.
 */
#include "admin/pages/dialogs/song_dialogs.h"

#include <QFileDialog>

#include <climits>

#include "admin/app/input_checks.h"
#include "platform/system/message_box.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/singer_codes.h"
#include "shared/records/song_codes.h"
#include "shared/records/text_helpers.h"
#include "ui_delete_confirm_dlg.h"
#include "ui_song_edit_dlg.h"
#include "ui_song_find_dlg.h"

namespace zr::admin {
namespace {

// A pinyin of 17 letters or more is cut to 15. TypedPinyin keeps one of exactly 16, and accept()
// cuts that to 15 as well.
constexpr qsizetype kMaxPinyin = 16;

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

// True only when the query opens, which Open reports as 1, and gives at least one row. A failed
// query counts as no row.
bool RowExists(CAdoConnection& connection, const std::u16string& sql) {
  CAdoRecordset rs;
  rs.SetConnection(&connection);
  return rs.Open(sql) == 1 && !rs.IsEOF();
}

// Only the ASCII digits 0-9 count, so "90001" (five digits) and "９00001" (a full-width digit) are
// both refused.
bool IsSixDigits(const QString& number) {
  if (number.size() != 6) return false;
  for (QChar c : number) {
    if (c < u'0' || c > u'9') return false;
  }
  return true;
}

// Gives the first selected file, or an empty string when the user cancels or nothing is selected.
QString SongFilePicker(QWidget* parent) {
  QFileDialog dialog(parent);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({QStringLiteral("VCD Files (*.dat)"), QStringLiteral("DVD Files (*.vob)"),
                         QStringLiteral("Video Files (*.avi *.qt *.mov *.mpg *.mpeg *.m1v)"),
                         QStringLiteral("Audio files (*.wav *.mpa *.mp2 *.mp3 *.au *.aif *.aiff *.snd)"),
                         QStringLiteral("MIDI Files (*.mid *.midi *.rmi)"), QStringLiteral("ZRV Files (*.zrv *.zrd)"),
                         QStringLiteral("All Files (*)")});
  dialog.setDefaultSuffix(QStringLiteral("MPG"));
  return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().front()
                                                                                  : QString();
}

}  // namespace

// Example: a stored Hit of 5 in a two-row combo shows no selection instead of a wrong row.
void SetComboRow(QComboBox* combo, int row) { combo->setCurrentIndex(row >= 0 && row < combo->count() ? row : -1); }

void InputWrong(const std::u16string& text, QWidget* focus) {
  system::ShowMessageBox(text, u"输入有误", system::kMbOk | system::kMbIconWarning);
  if (focus) focus->setFocus();
}

// The default button is No, so pressing Enter does not save a song whose singer is unknown.
bool ContinueWithMissingSinger(QWidget* singer_edit) {
  if (system::ShowMessageBox(u"所输入的演唱歌手不存在，是否继续？", u"输入有误",
                             system::kMbYesNo | system::kMbIconWarning | system::kMbDefButton2) == system::kIdYes) {
    return true;
  }
  singer_edit->setFocus();
  return false;
}

CSongEditDlg::CSongEditDlg(CAdoConnection& connection, const SongEditRecord& record, Mode mode, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SongEditDlg>()), connection_(connection), record_(record), mode_(mode) {
  ui_->setupUi(this);
  FillRows(ui_->combo1014, records::kLanguageList);
  FillRows(ui_->combo1017, records::kSongTypeEditList);
  FillRows(ui_->combo1018, records::kChorusList);
  FillRows(ui_->combo1019, records::kHitList);
  FillRows(ui_->combo1020, records::kWordCountList);
  FillRows(ui_->combo1182, records::kTrackLayoutList);
  FillRows(ui_->combo1183, records::kVocalTrackList);
  // The default picker opens the real file dialog; SetFilePicker can replace it.
  file_picker_ = [this] { return SongFilePicker(this); };

  ui_->edit1026->setText(ToQ(record.SongID));
  if (mode == Mode::kAdd) {
    // In add mode the number stays read-only until the manual-number box is ticked, and
    // OnManualNumber restores the given number when it is unticked.
    ui_->edit1026->setReadOnly(true);
    for (QComboBox* combo : {ui_->combo1014, ui_->combo1017, ui_->combo1018, ui_->combo1019, ui_->combo1182, ui_->combo1183}) {
      combo->setCurrentIndex(0);
    }
    // Row 1 is WordNum 2, because accept() stores row+1.
    ui_->combo1020->setCurrentIndex(1);  // "2字歌"
    ui_->spin1184->setValue(0);
    ui_->spin1186->setValue(0);
    ui_->edit1188->setText(QStringLiteral("0"));
    ui_->edit1027->setText(ToQ(record.Name));
    ui_->edit1022->setText(ToQ(record.FileName));
    // Hiding the box keeps WriteBack() false for every new song, because accept() ignores a hidden
    // box.
    ui_->check1248->hide();
  } else {
    ui_->edit1026->setEnabled(false);
    // A number typed here would make the save look for a row that is not there.
    ui_->check1225->setEnabled(false);
    ui_->edit1027->setText(ToQ(record.Name));
    ui_->edit1005->setText(ToQ(record.Singer));
    SetComboRow(ui_->combo1014, record.Lang);
    // Type is stored as a code, not a row, so it is mapped to its row here; accept() maps the
    // row's text back to a code.
    SetComboRow(ui_->combo1017, records::TypeCodeToIndex(record.Type));
    SetComboRow(ui_->combo1018, record.HC);
    SetComboRow(ui_->combo1019, record.Hit);
    // Rows are WordNum-1, so a stored WordNum of 0 shows no selection.
    SetComboRow(ui_->combo1020, record.WordNum - 1);
    ui_->edit1009->setText(ToQ(record.PY));
    ui_->edit1022->setText(ToQ(record.FileName));
    SetComboRow(ui_->combo1182, record.WavCount);
    SetComboRow(ui_->combo1183, record.WavType);
    ui_->spin1184->setValue(record.WavSpeed);
    ui_->spin1186->setValue(record.WavValue);
    ui_->edit1188->setText(QString::number(record.DBCount));
    // Numbers that start with '9' are self-added songs: only these show the file path and browse
    // button, and only other songs offer the write-back to the master table.
    const bool self_added = !record.SongID.empty() && record.SongID.front() == u'9';
    ui_->label1028->setVisible(self_added);
    ui_->edit1022->setVisible(self_added);
    ui_->button1024->setVisible(self_added);
    ui_->check1248->setVisible(!self_added);
  }
  // Hidden in both modes. A hand-typed number is taken from edit1026 instead.
  ui_->edit1029->hide();
  ui_->label1197->hide();
  ui_->edit1027->setFocus();
  connect(ui_->edit1027, &QLineEdit::textChanged, this, &CSongEditDlg::OnNameChange);
  connect(ui_->button1024, &QPushButton::clicked, this, &CSongEditDlg::OnBrowseFile);
  connect(ui_->check1225, &QCheckBox::toggled, this, &CSongEditDlg::OnManualNumber);
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CSongEditDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CSongEditDlg::reject);
}

CSongEditDlg::~CSongEditDlg() = default;

int CSongEditDlg::WordCountRow(const QString& title) {
  const int count = records::CountTitleWords(title.toStdU16String());
  // Example: a title of 3 words selects row 2. A title with more words than the list has rows
  // takes the last row, and a count of 0 or less selects nothing.
  return count <= 0 ? -1 : std::min(count - 1, static_cast<int>(records::kWordCountList.size()) - 1);
}

QString CSongEditDlg::TypedPinyin(const QString& title) {
  QString pinyin = QString::fromStdU16String(records::PinyinInitials(title.toStdU16String()));
  if (pinyin.size() > kMaxPinyin) pinyin.truncate(kMaxPinyin - 1);
  return pinyin;
}

void CSongEditDlg::OnNameChange(const QString& title) {
  // In edit mode typing never replaces the stored pinyin or word count.
  if (mode_ != Mode::kAdd) return;
  ui_->edit1009->setText(TypedPinyin(title));
  ui_->combo1020->setCurrentIndex(WordCountRow(title));
}

void CSongEditDlg::OnBrowseFile() {
  const QString file = file_picker_ ? file_picker_() : QString();
  if (file.isEmpty()) return;
  ui_->edit1022->setText(file);
  // An empty title takes the file's name with its extension, for example "love.mpg".
  if (ui_->edit1027->text().isEmpty()) ui_->edit1027->setText(QFileInfo(file).fileName());
}

void CSongEditDlg::OnManualNumber(bool ticked) {
  if (ticked) {
    system::ShowMessageBox(
        u"你选择了手动输入歌曲编号，请注意以下两点！\r\n1、即使是手动输入，建议歌曲编号还是以9开头，防止自添歌导入与导出的错误。\r\n"
        u"2、如果手动输入的歌曲编号不是以9开头，请在歌库路径中添加目标歌曲所在目录。\r\n"
        u"3、对于手动输入的歌曲编号，请注意不要与Tarvo原来的编码重复。\r\n4、手动输入的歌曲编号是6位数字的。",
        u"注意", system::kMbOk | system::kMbIconInformation);
    ui_->edit1026->setReadOnly(false);
    ui_->edit1026->setFocus();
  } else {
    // Unticking restores the number the dialog was opened with, and drops whatever was typed.
    ui_->edit1026->setText(ToQ(record_.SongID));
    ui_->edit1026->setReadOnly(true);
  }
}

void CSongEditDlg::accept() {
  // The count is checked first: a bad count stops OK before any database lookup.
  const auto count = TakeInteger(ui_->edit1188, 0, INT_MAX);
  if (!count) return;
  // The checks work on a copy, so record_ still holds the old values when OK is refused.
  SongEditRecord record = record_;
  // In edit mode the box is disabled, so the song keeps its number.
  if (ui_->check1225->isEnabled() && ui_->check1225->isChecked()) {
    const QString number = ui_->edit1026->text();
    if (!IsSixDigits(number)) {
      InputWrong(u"歌曲编号输入有误,请检查!", ui_->edit1026);
      return;
    }
    // SqlQuote puts the number in quotes for the query text. Any existing row with that number
    // refuses it.
    if (RowExists(connection_, u"select * from song where SongID=" + SqlQuote(number.toStdU16String()))) {
      InputWrong(u"歌曲编号已存在相同的,请检查!", ui_->edit1026);
      return;
    }
    record.SongID = number.toStdU16String();
  }
  const QString title = ui_->edit1027->text();
  if (title.isEmpty()) {
    InputWrong(u"歌曲名称不能为空,请输入!", ui_->edit1027);
    return;
  }
  const std::u16string singer = ui_->edit1005->text().toStdU16String();
  // A singer missing from table Singer is allowed only when the user answers Yes.
  if (!RowExists(connection_, u"select * from Singer where Name=" + SqlQuote(singer)) &&
      !ContinueWithMissingSinger(ui_->edit1005)) {
    return;
  }
  QString pinyin = ui_->edit1009->text();
  if (pinyin.size() >= kMaxPinyin) pinyin.truncate(kMaxPinyin - 1);  // what the field holds with its terminator
  record.Name = title.toStdU16String();
  record.Singer = singer;
  record.PY = pinyin.toStdU16String();
  record.FileName = ui_->edit1022->text().toStdU16String();
  record.Lang = std::max(0, ui_->combo1014->currentIndex());
  // The type is stored as the code of the row's text, not as the row index.
  record.Type = records::SongTypeCode(ui_->combo1017->currentText().toStdU16String());
  record.HC = std::max(0, ui_->combo1018->currentIndex());
  record.Hit = std::max(0, ui_->combo1019->currentIndex());
  const int word_row = ui_->combo1020->currentIndex();
  // Row 2 gives WordNum 3, and the result is capped at 9. No selection gives 0.
  record.WordNum = word_row < 0 ? 0 : std::min(word_row + 1, 9);
  record.WavCount = std::max(0, ui_->combo1182->currentIndex());
  record.WavType = std::max(0, ui_->combo1183->currentIndex());
  record.WavSpeed = ui_->spin1184->value();
  record.WavValue = ui_->spin1186->value();
  count_changed_ = mode_ == Mode::kAdd || *count != record_.DBCount;
  record.DBCount = *count;
  record_ = std::move(record);
  // isHidden() is true in add mode and for self-added songs, so only the visible box can turn on
  // write-back.
  write_back_ = !ui_->check1248->isHidden() && ui_->check1248->isChecked();
  QDialog::accept();
}

CSongFindDlg::CSongFindDlg(int mode, QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::SongFindDlg>()) {
  ui_->setupUi(this);
  // "所有" takes row 0, so language row n is Lang n-1 in accept().
  ui_->combo1031->addItem(QStringLiteral("所有"));
  FillRows(ui_->combo1031, records::kLanguageList);
  FillRows(ui_->combo1032, records::kSongTypeFindList);
  ui_->combo1033->addItem(QStringLiteral("所有"));
  // With "所有" at row 0, row n is WordNum n. This matches the edit dialog, where row n-1 is WordNum
  // n.
  FillRows(ui_->combo1033, records::kWordCountList);
  for (QComboBox* combo : {ui_->combo1031, ui_->combo1032, ui_->combo1038, ui_->combo1040, ui_->combo1033}) {
    combo->setCurrentIndex(0);
  }
  // Only mode 0 hides the SrcCode box, so its text is empty there and UseSrcCode stays false.
  ui_->edit1037->setVisible(mode != 0);
  ui_->label1137->setVisible(mode != 0);
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CSongFindDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CSongFindDlg::reject);
}

CSongFindDlg::~CSongFindDlg() = default;

void CSongFindDlg::accept() {
  // Every text field is upper-cased before it is compared. An empty box leaves its Use flag false.
  const auto upper = [](QLineEdit* edit) { return records::UpperCasedName(edit->text().toStdU16String()); };
  SongFindCriteria c;
  c.SongID = upper(ui_->edit1029);
  c.UseSongID = !c.SongID.empty();
  c.SrcCode = upper(ui_->edit1037);
  c.UseSrcCode = !c.SrcCode.empty();
  c.Name = upper(ui_->edit1030);
  c.UseName = !c.Name.empty();
  c.Singer = upper(ui_->edit1035);
  c.UseSinger = !c.Singer.empty();
  c.PY = upper(ui_->edit1034);
  c.UsePY = !c.PY.empty();
  // Row 0 of each combo means no filter.
  if (ui_->combo1032->currentIndex() > 0) {
    c.UseType = true;
    c.Type = records::SongTypeCode(ui_->combo1032->currentText().toStdU16String());
  }
  if (ui_->combo1038->currentIndex() > 0) {
    c.UseHC = true;
    // The text is compared with a fixed string, so any other row than "合唱歌曲" asks for HC 0.
    c.HC = ui_->combo1038->currentText() == QStringLiteral("合唱歌曲") ? 1 : 0;
  }
  if (ui_->combo1040->currentIndex() > 0) {
    c.UseHit = true;
    c.Hit = ui_->combo1040->currentText() == QStringLiteral("推荐歌曲") ? 1 : 0;
  }
  if (ui_->combo1031->currentIndex() > 0) {
    c.UseLang = true;
    c.Lang = ui_->combo1031->currentIndex() - 1;
  }
  if (ui_->combo1033->currentIndex() > 0) {
    c.UseWordNum = true;
    c.WordNum = ui_->combo1033->currentIndex();
  }
  criteria_ = std::move(c);
  QDialog::accept();
}

CDeleteConfirmDlg::CDeleteConfirmDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::DeleteConfirmDlg>()) {
  ui_->setupUi(this);
  // Two characters are enough for "OK". The OK button is enabled only for exactly "OK", in that
  // case.
  ui_->edit1000->setMaxLength(2);
  ui_->buttonOk->setEnabled(false);
  connect(ui_->edit1000, &QLineEdit::textChanged, this,
          [this](const QString& text) { ui_->buttonOk->setEnabled(text == QStringLiteral("OK")); });
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CDeleteConfirmDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CDeleteConfirmDlg::reject);
}

CDeleteConfirmDlg::~CDeleteConfirmDlg() = default;

}  // namespace zr::admin
