/*
 * Dialogs of the Singer page. CSingerEditDlg copies a SingerRecord into its widgets and fills the
 * pinyin box from the name only for a new singer. On OK it checks the request count, the name and
 * whether the name is already in table Singer, and only then writes the fields into its own copy,
 * which the caller reads through Singer(). CSingerFindDlg turns its text and type choice into the
 * condition the caller reads through Condition().
 */
#include "admin/pages/dialogs/singer_dialogs.h"

#include "admin/app/input_checks.h"
#include "shared/records/text_helpers.h"
#include "ui_singer_edit_dlg.h"
#include "ui_singer_find_dlg.h"

namespace zr::admin {
namespace {

// Pinyin longer than this is cut to 15 characters: 17 letters become 15, while exactly 16 stay as
// they are.
constexpr qsizetype kMaxPinyin = 16;

QString ToQ(const std::u16string& text) { return QString::fromStdU16String(text); }

}  // namespace

CSingerEditDlg::CSingerEditDlg(CAdoConnection& connection, const records::SingerRecord& singer, bool new_singer,
                               QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::SingerEditDlg>()), connection_(connection), singer_(singer),
      new_singer_(new_singer) {
  ui_->setupUi(this);
  ui_->edit1081->setText(ToQ(singer.Name));
  ui_->edit1083->setText(ToQ(singer.PY));
  // A type code outside the combo's rows shows no selection, and accept() then stores 0.
  ui_->combo1082->setCurrentIndex(singer.Type >= 0 && singer.Type < ui_->combo1082->count() ? singer.Type : -1);
  ui_->edit1084->setText(QString::number(singer.SongCount));
  connect(ui_->edit1081, &QLineEdit::textChanged, this, &CSingerEditDlg::NameChanged);
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CSingerEditDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CSingerEditDlg::reject);
}

CSingerEditDlg::~CSingerEditDlg() = default;

void CSingerEditDlg::NameChanged(const QString& name) {
  if (!new_singer_) return;
  QString pinyin = QString::fromStdU16String(records::PinyinInitials(name.toStdU16String()));
  if (pinyin.size() > kMaxPinyin) pinyin.truncate(kMaxPinyin - 1);
  ui_->edit1083->setText(pinyin);
}

void CSingerEditDlg::accept() {
  // When TakeInteger gives no value (text outside 0..10000), OK is refused and the dialog stays
  // open.
  const auto count = TakeInteger(ui_->edit1084, 0, 10000);
  if (!count) return;
  const std::u16string name = ui_->edit1081->text().toStdU16String();
  if (name.empty()) {
    InputError(QStringLiteral("歌手名输入不能为空，请输入!"), ui_->edit1081);
    return;
  }
  // Names are unique: a new singer is tested as an edited one is.
  const bool renamed = new_singer_ || name != singer_.Name;
  // An edit passes the singer's own id, and a new singer passes -1.
  if (renamed && records::SingerNameTaken(connection_, name, new_singer_ ? -1 : singer_.SingerID)) {
    InputError(QStringLiteral("此歌星已输入，请确认!"), ui_->edit1081);
    return;
  }
  // Nothing is written until every check has passed, so a refused OK leaves Singer() as it was.
  singer_.Name = name;
  singer_.PY = ui_->edit1083->text().toStdU16String();
  singer_.Type = std::max(0, ui_->combo1082->currentIndex());
  singer_.SongCount = *count;
  QDialog::accept();
}

CSingerFindDlg::CSingerFindDlg(QWidget* parent) : QDialog(parent), ui_(std::make_unique<Ui::SingerFindDlg>()) {
  ui_->setupUi(this);
  ui_->combo1084->setCurrentIndex(0);  // "所有"
  connect(ui_->buttonOk, &QPushButton::clicked, this, &CSingerFindDlg::accept);
  connect(ui_->buttonCancel, &QPushButton::clicked, this, &CSingerFindDlg::reject);
}

CSingerFindDlg::~CSingerFindDlg() = default;

void CSingerFindDlg::accept() {
  // Row 0 is "所有" and passes -1; row n passes n-1.
  condition_ = records::SingerFindCondition(ui_->edit1083->text().toStdU16String(), ui_->combo1084->currentIndex() - 1);
  QDialog::accept();
}

}  // namespace zr::admin
