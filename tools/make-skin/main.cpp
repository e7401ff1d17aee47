// make-skin [--warm] OUT [NAME]: writes the default skin database to OUT (e.g. VENUE/Skin/JD_gb.zrn),
// keyed with the venue's database password (ZR.ini of ZR_PROGRAM_FOLDER, else the built-in
// default) and named NAME (default "经典"). --warm draws the second look (red and gold), for a
// second skin beside the default one. An existing OUT is never replaced.
#include <QGuiApplication>

#include <iostream>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/settings/venue_settings.h"
#include "tools/make-skin/skin_maker.h"

int main(int argc, char** argv) {
  zr::tools::SkinLook look = zr::tools::SkinLook::Classic;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args.front() == "--warm") {
    look = zr::tools::SkinLook::Warm;
    args.erase(args.begin());
  }
  if (args.empty() || args.size() > 2) {
    std::cerr << "usage: make-skin [--warm] OUT [NAME]\n";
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
      args.size() == 2 ? zr::text::Utf8ToUtf16(args[1]) : std::u16string(zr::tools::kDefaultSkinName);
  std::string error;
  if (!zr::tools::MakeSkin(args[0], password, name, error, look)) {
    std::cerr << "make-skin: " << error << "\n";
    return 1;
  }
  std::cout << "made " << args[0] << "\n";
  return 0;
}
