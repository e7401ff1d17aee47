// What every window program installs at start: the message-box sink, the font substitution for
// the Chinese user texts and Qt's own translations for the locale.
#pragma once

#include <QString>

class QApplication;
class QCoreApplication;

namespace zr::widgets {

/// The font the programs name for their Chinese texts, and the installed font drawn for it
/// (fontconfig maps neither "宋体" nor "SimSun" to a CJK font here).
inline constexpr char16_t kSongTiFamily[] = u"宋体";
inline constexpr char kSongTiSubstitute[] = "AR PL UMing CN";

/// Maps "宋体" and "SimSun" to AR PL UMing CN for every QFont made afterwards.
void InstallFontSubstitutions();

/// Loads Qt's translations of its own dialogs (file, colour, print, message-box buttons) for the
/// system locale; the translators belong to `app`. False when the locale has none installed.
bool InstallQtTranslations(QCoreApplication& app);

/// Names the program and installs the message-box sink, the font substitution and the translations.
void SetUpWindowProgram(QApplication& app, const QString& programName);

}  // namespace zr::widgets
