/*
 * Prepares a Qt widgets program. The message-box requests are routed to the QMessageBox dialog,
 * two font family names are substituted, and Qt's own translations are loaded for the system
 * locale.
 */
#include "platform/widgets/window_program.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <memory>

#include "platform/system/message_box.h"
#include "platform/widgets/message_box_dialog.h"

namespace zr::widgets {

void InstallFontSubstitutions() {
  const QString substitute = QString::fromLatin1(kSongTiSubstitute);
  // Substitutions only affect fonts resolved afterwards, so this must run before windows build
  // their fonts.
  QFont::insertSubstitution(QString::fromUtf16(kSongTiFamily), substitute);
  QFont::insertSubstitution(QStringLiteral("SimSun"), substitute);
}

bool InstallQtTranslations(QCoreApplication& app) {
  const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  auto translator = std::make_unique<QTranslator>();
  // When loading fails, the unique_ptr deletes the translator and nothing is installed.
  if (!translator->load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) return false;
  translator->setParent(&app);  // the application object owns it from here
  QCoreApplication::installTranslator(translator.release());
  return true;
}

void SetUpWindowProgram(QApplication& app, const QString& programName) {
  QApplication::setApplicationName(programName);
  system::SetMessageBoxSink(ShowMessageBoxDialog);
  InstallFontSubstitutions();
  // The result is ignored: without translations, Qt's dialogs keep their built-in texts.
  InstallQtTranslations(app);
}

}  // namespace zr::widgets
