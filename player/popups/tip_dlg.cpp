/*
 * Builds the start-up tip's text and dialog: the numbered tips come first, then the shortcut table
 * aligned by display columns. The dialog's check box keeps showFlag_ in step with its state.
 */
#include "player/popups/tip_dlg.h"

#include <QPixmap>

#include "player/popups/popup_drawing.h"
#include "ui_tip_dlg.h"

namespace {

// Display columns of a text: a Chinese character takes two.
int DisplayColumns(const QString& text) {
  int columns = 0;
  // Any non-ASCII character counts as two columns, not only Chinese ones.
  for (const QChar c : text) columns += c.unicode() < 0x80 ? 1 : 2;
  return columns;
}

}  // namespace

QString CTipDlg::TipText(const QString& site) {
  static const char16_t* const kKeys[][2] = {
      {u"主菜单", u"M"},     {u"确认", u"Enter"},      {u"返回", u"Esc"},   {u"退出", u"Q"},
      {u"上翻页", u"Page Up"}, {u"下翻页", u"Page Down"}, {u"删歌", u"D"},     {u"优先", u"I"},
      {u"清点播列表", u"C"}, {u"重唱", u"R"},          {u"伴唱", u"Y"},     {u"停唱", u"S"},
      {u"暂停", u"P"},       {u"静音", u"U"},          {u"增大音量", u"<"}, {u"减小音量", u">"},
  };
  // The first tip sends the reader to the web address; without one it is left out and the others
  // are numbered from 1.
  QStringList tips;
  if (!site.isEmpty()) tips << QStringLiteral("需要添加歌曲请到") + site + QStringLiteral("下载。");
  tips << QStringLiteral("添加歌曲请使用\"后台管理\"工具。") << QStringLiteral("可通过鼠标操作，按右键弹出菜单选择。")
       << QStringLiteral("键盘操作的快捷键如下:");
  QStringList lines;
  // Numbers come from the running line count, so they start at 1 whether or not the site line is
  // present.
  for (const QString& tip : tips) lines << QString::number(lines.size() + 1) + QStringLiteral("、") + tip;
  for (const auto& pair : kKeys) {
    const QString label = QString::fromUtf16(pair[0]);
    // Labels are padded to 12 columns: 主菜单 takes 6, so 6 spaces follow before M.
    const int pad = std::max(0, 12 - DisplayColumns(label));
    lines << QStringLiteral("    ") + label + QString(pad, u' ') + QString::fromUtf16(pair[1]);
  }
  return lines.join(u'\n');
}

CTipDlg::CTipDlg(int showFlag, const QString& site, QWidget* parent)
    : QDialog(parent), ui_(std::make_unique<Ui::TipDlg>()), showFlag_(showFlag) {
  ui_->setupUi(this);
  setWindowIcon(QPixmap::fromImage(zr::popups::LoadPlayerIcon()));
  ui_->icon->setPixmap(QPixmap::fromImage(zr::popups::LoadPlayerIcon()).scaled(32, 32, Qt::KeepAspectRatio,
                                                                                Qt::SmoothTransformation));
  ui_->static1007->setText(TipText(site));
  // The box starts checked for flag 0. Each click sets the flag to 0 when the box is checked and
  // to 1 when it is not, so ShowFlag() matches the box when the dialog closes.
  ui_->check1006->setChecked(showFlag_ == 0);
  connect(ui_->check1006, &QCheckBox::clicked, this, [this](bool checked) { showFlag_ = checked ? 0 : 1; });
  connect(ui_->buttonOk, &QPushButton::clicked, this, &QDialog::accept);
}

CTipDlg::~CTipDlg() = default;
