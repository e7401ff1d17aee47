// make-venue DIR: makes an empty venue folder, as the installer does on the venue PCs:
//
//   DIR/Tarvo.dat   the database, keyed with the venue's database password (ZR.ini in DIR,
//                   else the built-in default), with every table and the default settings
//   DIR/Song/ Singer/ Photo/ Back/ Skin/ Setup/ Record/
//   (DIR/Record is the recording folder, or d:\ when DIR/Record is longer than the 60
//   characters the Other page takes)
//   DIR/Skin/JD_gb.zrn  the default skin, keyed like the database
//   DIR/applause.wav DIR/boo.wav  the sounds of the applause and boo keys
//   the installed folder in the registry (registry.ini), where the scanner looks for it
//
// An existing Tarvo.dat is never replaced. To give the venue its own password, put its
// DbPassword ("zrcipher password TEXT") into DIR/ZR.ini first. A run that fails part-way takes
// away what it made.
#include <QGuiApplication>

#include <exception>
#include <filesystem>
#include <iostream>

#include "platform/system/text_codec.h"
#include "shared/records/settings_records.h"
#include "tools/make-venue/venue_maker.h"
#include "tools/tool_args/tool_args.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage = "make-venue DIR";
  const zr::tools::ToolArguments arguments = zr::tools::ParseToolArguments(argc, argv, {});
  if (arguments.help || !arguments.error.empty()) return zr::tools::ReportUsage("make-venue", kUsage, arguments);
  if (arguments.positional.size() != 1) {
    return zr::tools::ReportUsage("make-venue", kUsage, "give exactly one venue folder");
  }
  // The default skin's pictures are drawn with fonts.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  try {
    zr::tools::CVenueMaker maker(arguments.positional.front());
    if (!maker.Run()) {
      std::cerr << "make-venue: " << maker.Error() << "\n";
      return 1;
    }
    std::cout << "made " << maker.Venue().string() << "\n";
    if (const std::filesystem::path record = maker.Venue() / "Record";
        maker.RecordingFolder() != zr::text::Utf8ToUtf16(record.string())) {
      std::cout << "recording folder: " << zr::text::Utf16ToUtf8(maker.RecordingFolder()) << " (" << record.string()
                << " is longer than the " << zr::records::OtherSettings::kRecordingFolderChars
                << " characters the Other page takes)\n";
    }
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "make-venue: " << e.what() << "\n";
    return 1;
  }
}
