// make-venue DIR: makes an empty venue folder, as the installer does on the venue PCs:
//
//   DIR/Tarvo.dat   the database, keyed with the venue's database password (ZR.ini in DIR,
//                   else the built-in default), with every table and the default settings
//   DIR/Song/ Singer/ Photo/ Back/ Skin/ Setup/ Record/
//
// An existing Tarvo.dat is never replaced. To give the venue its own password, put its
// DbPassword ("zrcipher password TEXT") into DIR/ZR.ini first.
#include <filesystem>
#include <iostream>
#include <system_error>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/records/venue_database.h"
#include "shared/settings/venue_settings.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make-venue DIR\n";
    return 2;
  }
  std::error_code ec;
  const fs::path venue = fs::absolute(argv[1], ec);
  if (ec) {
    std::cerr << "make-venue: " << argv[1] << ": " << ec.message() << "\n";
    return 1;
  }
  const fs::path database = venue / "Tarvo.dat";
  if (!zr::system::FindIgnoringCase(database).empty()) {
    std::cerr << "make-venue: " << database.string() << " exists already\n";
    return 1;
  }
  for (const char* folder : {"Song", "Singer", "Photo", "Back", "Skin", "Setup", "Record"}) {
    fs::create_directories(venue / folder, ec);
    if (ec) {
      std::cerr << "make-venue: cannot make " << (venue / folder).string() << ": " << ec.message() << "\n";
      return 1;
    }
  }
  fs::path ini = zr::system::FindIgnoringCase(venue / "ZR.ini");
  if (ini.empty()) ini = venue / "ZR.ini";
  const std::string password = zr::settings::CVenueSettings(ini).DatabasePassword();
  if (password.empty()) {
    std::cerr << "make-venue: the database password of " << ini.string() << " does not decipher\n";
    return 1;
  }

  zr::records::PlayerSettings settings;
  settings.Other.RecordingFolder = zr::text::Utf8ToUtf16((venue / "Record").string());
  if (!zr::records::CreateVenueDatabase(database, password, settings)) {
    std::cerr << "make-venue: cannot make " << database.string() << "\n";
    return 1;
  }
  std::cout << "made " << venue.string() << "\n";
  return 0;
}
