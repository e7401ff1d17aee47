/*
 * Lists the skins in a folder. Names matching "*.zr?" are collected and sorted ignoring ASCII
 * case. Each one is then kept by the kind its extension gives: ".zrf" files by their title, and
 * ".zrn" databases only when a skin name can be read from them. The database named by `keepOpen`
 * is left open in the caller's `skin`.
 */
#include "player/skin/skin_list.h"

#include "player/skin/skins_ahead.h"

#include <algorithm>
#include <system_error>

#include "platform/system/program_folder.h"
#include "platform/system/text_codec.h"
#include "shared/records/skin_name.h"

namespace zr::player {
namespace {

// Folds only ASCII A–Z, so other letters compare exactly as written.
char16_t Fold(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

std::u16string Folded(std::u16string_view text) {
  std::u16string folded(text);
  std::transform(folded.begin(), folded.end(), folded.begin(), Fold);
  return folded;
}

bool MatchesSkinPattern(std::u16string_view name) {
  // "*.zr?": a name ending in ".zr" and one more character.
  if (name.size() < 4) return false;
  // Takes the three characters before the last one, so "Blue.zrn" gives ".zr" whatever its final
  // character.
  const std::u16string tail = Folded(name.substr(name.size() - 4, 3));
  return tail == u".zr";
}

std::u16string Title(std::u16string_view fileName) {
  const std::size_t dot = fileName.rfind(u'.');
  // Cuts at the last dot, so "Blue.v2.zrf" gives "Blue.v2"; a name without a dot is kept whole.
  return std::u16string(dot == std::u16string_view::npos ? fileName : fileName.substr(0, dot));
}

std::u16string CutToEntry(std::u16string text) {
  // Text of kTextUnits units or more is cut to kTextUnits - 1.
  if (text.size() >= SkinEntry::kTextUnits) text.resize(SkinEntry::kTextUnits - 1);
  return text;
}

}  // namespace

std::optional<SkinKind> SkinKindOf(std::u16string_view fileName) {
  if (fileName.size() < 4) return std::nullopt;
  const std::u16string extension = Folded(fileName.substr(fileName.size() - 4));
  if (extension == u".zrn") return SkinKindDatabase;
  if (extension == u".zrf") return SkinKindFile;
  return std::nullopt;
}

bool SameFileName(std::u16string_view a, std::u16string_view b) { return Folded(a) == Folded(b); }

std::vector<std::u16string> SkinFileNames(const std::filesystem::path& folder) {
  std::vector<std::u16string> names;
  std::error_code ec;
  // With error_code overloads nothing throws: a folder that cannot be opened, or a failed step,
  // just ends the list.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::u16string name = text::Utf8ToUtf16(it->path().filename().string());
    if (MatchesSkinPattern(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const std::u16string& a, const std::u16string& b) {
    const std::u16string fa = Folded(a), fb = Folded(b);
    // Names that are equal when folded fall back to exact order, so "A.zrn" comes before "a.zrn"
    // every time.
    return fa != fb ? fa < fb : a < b;
  });
  return names;
}

std::vector<SkinEntry> ListSkins(const std::filesystem::path& folder,
                                 std::span<const std::u16string> fileNames, std::unique_ptr<SkinDatabase>& skin,
                                 std::string_view password, std::u16string_view keepOpen, SkinsAhead* ahead) {
  std::vector<SkinEntry> entries;
  // `skin` stays closed unless a listed database matching `keepOpen` is moved into it below.
  skin->Close();
  bool kept = false;
  for (const std::u16string& name : fileNames) {
    if (entries.size() == kMaxSkins) break;
    // A name too long for an entry is skipped rather than cut, because the entry stores it whole.
    if (name.size() >= SkinEntry::kTextUnits) continue;
    const std::optional<SkinKind> kind = SkinKindOf(name);
    if (kind == SkinKindFile) {
      entries.push_back({CutToEntry(Title(name)), name, SkinKindFile});
    } else if (kind == SkinKindDatabase) {
      const std::filesystem::path file = folder / text::Utf16ToUtf8(name);
      // A database already opened by `ahead` is used when it has one; otherwise the file is opened
      // here, and any result other than 1 drops it.
      std::unique_ptr<SkinDatabase> database = ahead ? ahead->Take(file, password) : nullptr;
      if (!database) {
        database = std::make_unique<SkinDatabase>();
        if (database->Connection.OpenAccess(file.u16string(), password) != 1) continue;
        database->File = file;
      }
      // Without a readable skin name the database is not listed, and it closes when `database`
      // leaves scope.
      if (std::optional<std::u16string> display = records::ReadSkinName(database->Connection)) {
        entries.push_back({CutToEntry(std::move(*display)), name, SkinKindDatabase});
        // Only the first listed name matching `keepOpen`, ignoring ASCII case, is kept open; the
        // databases of the other entries are released.
        if (!kept && !keepOpen.empty() && SameFileName(name, keepOpen)) {
          skin = std::move(database);
          kept = true;
        }
      }
    }
  }
  return entries;
}

std::filesystem::path SkinFolderPath() {
  const std::filesystem::path folder = std::filesystem::path(system::ProgramFolder()) / "Skin";
  std::filesystem::path found = system::FindIgnoringCase(folder);
  // Falls back to the composed path when no case-insensitive match is found.
  return found.empty() ? folder : found;
}

}  // namespace zr::player
