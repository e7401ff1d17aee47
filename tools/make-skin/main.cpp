// make-skin OUT [NAME]: writes the default skin database to OUT (e.g. VENUE/Skin/JD_gb.zrn),
// keyed with the venue's database password (ZR.ini of ZR_PROGRAM_FOLDER, else the built-in
// default) and named NAME (default "经典"). An existing OUT is never replaced.
#include <QGuiApplication>

#include <iostream>

#include "platform/system/text_codec.h"
#include "shared/settings/venue_settings.h"
#include "tools/make-skin/skin_maker.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: make-skin OUT [NAME]\n";
    return 2;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const std::string password = zr::settings::DatabasePassword();
  if (password.empty()) {
    std::cerr << "make-skin: the venue's database password does not decipher\n";
    return 1;
  }
  const std::u16string name =
      argc == 3 ? zr::text::Utf8ToUtf16(argv[2]) : std::u16string(zr::tools::kDefaultSkinName);
  std::string error;
  if (!zr::tools::MakeSkin(argv[1], password, name, error)) {
    std::cerr << "make-skin: " << error << "\n";
    return 1;
  }
  std::cout << "made " << argv[1] << "\n";
  return 0;
}
