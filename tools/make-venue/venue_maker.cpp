#include "tools/make-venue/venue_maker.h"

#include <cstdio>
#include <optional>
#include <system_error>

#include "platform/system/program_folder.h"
#include "platform/system/registry.h"
#include "platform/system/text_codec.h"
#include "shared/records/settings_records.h"
#include "shared/records/setup_table.h"
#include "shared/records/venue_database.h"
#include "shared/settings/install_folder.h"
#include "shared/settings/venue_settings.h"
#include "tools/make-skin/skin_maker.h"
#include "tools/make-venue/venue_sounds.h"

namespace fs = std::filesystem;

namespace zr::tools {
namespace {

constexpr const char* kFolders[] = {"Song", "Singer", "Photo", "Back", "Skin", "Setup", "Record"};

// A name for messages: its bytes, with those that are not UTF-8 text written \xNN.
std::string Printable(const std::string& bytes) {
  std::string out;
  std::size_t i = 0;
  while (i < bytes.size()) {
    // The longest run from i that is UTF-8 text passes as it is.
    std::size_t end = bytes.size();
    while (end > i && !text::IsValidUtf8(std::string_view(bytes).substr(i, end - i))) --end;
    if (end > i) {
      out.append(bytes, i, end - i);
      i = end;
      continue;
    }
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(bytes[i]));
    out += escaped;
    ++i;
  }
  return out;
}

}  // namespace

CVenueMaker::CVenueMaker(fs::path venue) : venue_(std::move(venue)) {}

CVenueMaker::~CVenueMaker() {
  if (!done_) Undo();
}

bool CVenueMaker::Fail(std::string message) {
  error_ = std::move(message);
  Undo();
  return false;
}

void CVenueMaker::Undo() {
  while (!undo_.empty()) {
    undo_.back()();
    undo_.pop_back();
  }
}

bool CVenueMaker::Run(const ExtraStep& extra) {
  done_ = false;
  try {
    const bool made = CheckVenueName() && CheckNothingInTheWay() && MakeFolders() && MakeDatabase() &&
                      MakeDefaultSkin() && MakeSounds() && RecordInstalledFolder() && (!extra || extra(*this));
    // Every step says why it failed; one that did not still takes away what was made.
    if (!made) return error_.empty() ? Fail("a step failed without saying why") : false;
  } catch (const std::exception& e) {
    return Fail(std::string("unexpected failure: ") + e.what());
  }
  undo_.clear();
  done_ = true;
  return true;
}

bool CVenueMaker::CheckVenueName() {
  // The venue's folders are stored as text (the recording folder in the settings, the installed
  // folder in the registry), so the name must be text.
  const std::string given = venue_.string();
  if (!text::IsValidUtf8(given)) {
    return Fail(Printable(given) + ": the folder name is not UTF-8 text; the venue stores its folders as text, "
                "so choose a name in UTF-8");
  }
  std::error_code ec;
  fs::path absolute = fs::absolute(venue_, ec);
  if (ec) return Fail(given + ": " + ec.message());
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();  // no trailing separator
  }
  venue_ = absolute;
  return true;
}

bool CVenueMaker::CheckNothingInTheWay() {
  const fs::path database = venue_ / "Tarvo.dat";
  if (!system::FindIgnoringCase(database).empty()) return Fail(database.string() + " exists already");
  fs::path ini = system::FindIgnoringCase(venue_ / "ZR.ini");
  if (ini.empty()) ini = venue_ / "ZR.ini";
  password_ = settings::CVenueSettings(ini).DatabasePassword();
  if (password_.empty()) return Fail("the database password of " + ini.string() + " does not decipher");
  return true;
}

bool CVenueMaker::MakeFolder(const fs::path& folder) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return true;
  if (!folder.parent_path().empty() && folder.parent_path() != folder && !MakeFolder(folder.parent_path())) {
    return false;
  }
  if (!fs::create_directory(folder, ec) && !fs::is_directory(folder)) {
    return Fail("cannot make " + folder.string() + ": " + (ec ? ec.message() : "a file is in the way"));
  }
  OnFailure([folder] {
    std::error_code ignored;
    fs::remove(folder, ignored);  // only when still empty: nothing of anyone else's goes
  });
  return true;
}

bool CVenueMaker::MakeFolders() {
  if (!MakeFolder(venue_)) return false;
  for (const char* folder : kFolders) {
    if (!MakeFolder(venue_ / folder)) return false;
  }
  return true;
}

bool CVenueMaker::MakeDatabase() {
  const fs::path database = venue_ / "Tarvo.dat";
  records::PlayerSettings settings;
  // The Other page takes this folder as it is: a venue folder too long for it gets the short one.
  settings.Other.RecordingFolder = records::OtherSettings::DefaultRecordingFolderFor((venue_ / "").string());
  recording_folder_ = settings.Other.RecordingFolder;
  // CreateVenueDatabase removes a file it left half made; a later failure removes the whole.
  if (!records::CreateVenueDatabase(database, password_, settings)) {
    return Fail("cannot make " + database.string());
  }
  OnFailure([database] {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(database.string() + suffix, ignored);
  });
  return true;
}

bool CVenueMaker::MakeDefaultSkin() {
  const fs::path skin = venue_ / "Skin" / std::string(kDefaultSkinFile);
  // A skin already delivered under that name stays.
  if (!system::FindIgnoringCase(skin).empty()) return true;
  std::string error;
  if (!MakeSkin(skin, password_, kDefaultSkinName, error)) return Fail(error);
  OnFailure([skin] {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(skin.string() + suffix, ignored);
  });
  return true;
}

bool CVenueMaker::MakeSounds() {
  // The applause and boo keys play these files of the venue folder.
  const struct {
    const char* name;
    std::vector<std::int16_t> samples;
  } sounds[] = {{"applause.wav", ApplauseSamples()}, {"boo.wav", BooSamples()}};
  for (const auto& sound : sounds) {
    const fs::path file = venue_ / sound.name;
    // Sounds the venue brought along stay.
    if (!system::FindIgnoringCase(file).empty()) continue;
    if (!WriteVenueSound(file, sound.samples)) return Fail("cannot write " + file.string());
    OnFailure([file] {
      std::error_code ignored;
      fs::remove(file, ignored);
    });
  }
  return true;
}

bool CVenueMaker::RecordInstalledFolder() {
  const std::optional<std::string> previous = settings::InstalledFolder();
  if (!settings::SetInstalledFolder(venue_)) {
    return Fail("cannot record the installed folder in " + system::RegistryFile().string());
  }
  OnFailure([previous] {
    if (previous) {
      settings::SetInstalledFolder(*previous);
    } else {
      system::DeleteRegistryValue(system::RegistryRoot::kLocalMachine, settings::kInstallKey,
                                  settings::kInstallValue);
    }
  });
  return true;
}

}  // namespace zr::tools
