/*
 * Edits one AllSong record in a dialog. The constructor fills the combo lists and then either
 * add-mode defaults or the record's fields. The title and language handlers are connected only
 * after that, so the initial values do not trigger them. In add mode, the number follows the
 * chosen language and the title drives the pinyin and the word count. accept checks the fields one
 * by one, stops at the first failure and only then copies the form into record_, which GetRecord
 * returns.
 */
#include "admin/content/all_song_edit_dlg.h"

#include <climits>

#include "admin/app/input_checks.h"
#include "admin/content/all_song_rows.h"
#include "admin/pages/dialogs/song_dialogs.h"
#include "platform/system/message_box.h"
#include "shared/records/song_codes.h"
#include "ui_all_song_edit_dlg.h"

namespace zr::admin {
namespace {

constexpr int kSrcCodeLength = 10;
constexpr int kTitleLength = 30;
constexpr int kSingerLength = 30;
constexpr int kPinyinLength = 16;
// The pinyin edit allows 16 characters, but only the first 15 are stored, so a 16-character entry
// passes the check and is cut.
constexpr qsizetype kStoredPinyin = 15;

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

CAllSongEditDlg::CAllSongEditDlg(CAllSongRows& rows, const records::AllSongRecord& record, bool add, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::AllSongEditDlg>()), rows_(rows), record_(record), add_(add) {
  ui_->setupUi(this);
  FillRows(ui_->combo1066, records::kLanguageList);
  FillRows(ui_->combo1067, records::kSongTypeEditList);
  FillRows(ui_->combo1073, records::kChorusList);
  FillRows(ui_->combo1068, records::kWordCountList);
  FillRows(ui_->combo1071, records::kTrackLayoutList);
  FillRows(ui_->combo1072, records::kVocalTrackList);
  // Typed pinyin is turned into capitals. textEdited fires only on user edits, so the setText
  // inside does not re-enter this handler. The cursor is put back because setText moves it to the
  // end.
  connect(ui_->edit1069, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int at = ui_->edit1069->cursorPosition();
    ui_->edit1069->setText(text.toUpper());
    ui_->edit1069->setCursorPosition(at);
  });
  ui_->edit1063->setReadOnly(true);  // the number is given, never typed
  if (add_) {
    for (QComboBox* combo : {ui_->combo1066, ui_->combo1067, ui_->combo1073, ui_->combo1071, ui_->combo1072}) {
      combo->setCurrentIndex(0);
    }
    // The stored WordNum is the row plus one, so a new song defaults to 2 words.
    ui_->combo1068->setCurrentIndex(1);  // "2字歌"
    ui_->spin1033->setValue(0);
    ui_->spin1034->setValue(0);
    ui_->edit1224->setText(QStringLiteral("0"));
    // Called by hand, because the language handler is not connected yet.
    OnLanguageChange();
  } else {
    ui_->edit1063->setText(ToQ(record.SongID));
    ui_->edit1064->setText(ToQ(record.SrcCode));
    ui_->edit1065->setText(ToQ(record.Name));
    ui_->edit1069->setText(ToQ(record.PY));
    ui_->edit1070->setText(ToQ(record.Singer));
    SetComboRow(ui_->combo1066, record.Lang);
    // Type is stored as a code and mapped to a row here; accept maps the row's text back with
    // SongTypeCode.
    SetComboRow(ui_->combo1067, records::TypeCodeToIndex(record.Type));
    SetComboRow(ui_->combo1073, record.HC);
    // WordNum starts at 1 and the rows at 0: a 3-word song selects row 2.
    SetComboRow(ui_->combo1068, record.WordNum - 1);
    SetComboRow(ui_->combo1071, record.WavCount);
    SetComboRow(ui_->combo1072, record.WavType);
    ui_->spin1033->setValue(record.WavSpeed);
    ui_->spin1034->setValue(record.WavValue);
    ui_->edit1224->setText(QString::number(record.DBCount));
  }
  ui_->edit1065->setFocus();
  connect(ui_->edit1065, &QLineEdit::textChanged, this, &CAllSongEditDlg::OnTitleChange);
  connect(ui_->combo1066, &QComboBox::currentIndexChanged, this, &CAllSongEditDlg::OnLanguageChange);
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CAllSongEditDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CAllSongEditDlg::reject);
}

CAllSongEditDlg::~CAllSongEditDlg() = default;

void CAllSongEditDlg::OnLanguageChange() {
  if (!add_) return;
  // With no selection (-1), the first language is used.
  const int language = std::max(0, ui_->combo1066->currentIndex());
  // A full range leaves no number: the confirm refuses the song.
  const std::optional<int> number = rows_.NextSongNumber(language);
  ui_->edit1063->setText(number ? QString::number(*number) : QString());
}

void CAllSongEditDlg::OnTitleChange(const QString& title) {
  // In edit mode, a changed title leaves the pinyin and the word count as they are.
  if (!add_) return;
  ui_->edit1069->setText(CSongEditDlg::TypedPinyin(title));
  ui_->combo1068->setCurrentIndex(CSongEditDlg::WordCountRow(title));
}

void CAllSongEditDlg::accept() {
  const auto src_code = TakeText(ui_->edit1064, kSrcCodeLength);
  if (!src_code) return;
  const auto title = TakeText(ui_->edit1065, kTitleLength);
  if (!title) return;
  const auto singer = TakeText(ui_->edit1070, kSingerLength);
  if (!singer) return;
  const auto pinyin = TakeText(ui_->edit1069, kPinyinLength);
  if (!pinyin) return;
  const auto requests = TakeInteger(ui_->edit1224, 0, INT_MAX);
  if (!requests) return;
  // An empty number means the language's range is used up. This is checked before the title.
  if (ui_->edit1063->text().isEmpty()) {
    system::ShowMessageBox(u"该语种的歌曲编号已用完，不能再添加歌曲!", u"错误", system::kMbOk | system::kMbIconWarning);
    ui_->combo1066->setFocus();
    return;
  }
  if (title->isEmpty()) {
    InputWrong(u"歌曲名称不能为空,请输入!", ui_->edit1065);
    return;
  }
  // An unknown singer is kept only if the user chooses to continue.
  if (!rows_.SingerExists(singer->toStdU16String()) && !ContinueWithMissingSinger(ui_->edit1070)) return;
  // Starts from the given record, so fields the form does not show keep their values.
  records::AllSongRecord record = record_;
  record.SongID = ui_->edit1063->text().toStdU16String();
  record.SrcCode = src_code->toStdU16String();
  record.Name = title->toStdU16String();
  record.Singer = singer->toStdU16String();
  record.PY = pinyin->left(kStoredPinyin).toStdU16String();
  record.Lang = std::max(0, ui_->combo1066->currentIndex());
  record.Type = records::SongTypeCode(ui_->combo1067->currentText().toStdU16String());
  record.HC = std::max(0, ui_->combo1073->currentIndex());
  const int word_row = ui_->combo1068->currentIndex();
  // Rows 0..8 become 1..9, capped at 9; with no selection, 0 is stored.
  record.WordNum = word_row < 0 ? 0 : std::min(word_row + 1, 9);
  record.WavCount = std::max(0, ui_->combo1071->currentIndex());
  record.WavType = std::max(0, ui_->combo1072->currentIndex());
  record.WavSpeed = ui_->spin1033->value();
  record.WavValue = ui_->spin1034->value();
  record.DBCount = *requests;
  // record_ changes only after every check has passed, so a refused or cancelled dialog leaves it
  // as it was given.
  record_ = record;
  QDialog::accept();
}

}  // namespace zr::admin
