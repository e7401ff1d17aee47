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
#include "tools/tool_args/tool_args.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "make-skin [--warm] OUT [NAME]";
  const zr::tools::ToolArguments arguments = zr::tools::ParseToolArguments(argc, argv, {}, {"--warm"});
  if (arguments.help || !arguments.error.empty()) return zr::tools::ReportUsage("make-skin", kUsage, arguments);
  const std::vector<std::string>& args = arguments.positional;
  if (args.empty() || args.size() > 2) return zr::tools::ReportUsage("make-skin", kUsage, "give the skin file and at most a name");
  const zr::tools::SkinLook look = arguments.Has("--warm") ? zr::tools::SkinLook::Warm : zr::tools::SkinLook::Classic;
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
