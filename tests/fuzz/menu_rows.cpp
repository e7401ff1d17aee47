// The menu rows of the editor on any stored texts: Name, GroupID and SQL of any length and any
// UTF-16 units are stored, the row is read as the editor reads it and saved unchanged, and what is
// read then must be what was read first (a text cut inside a character would not survive that).
// Byte 0 is the Name's length in units, byte 1 the GroupID's; the units after them (two bytes
// each, little-endian) are the Name, the GroupID and, the rest, the SQL.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/records/menu_record.h"
#include "shared/records/venue_database.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// One venue database for the run, unkeyed and on a memory file system: each input commits three
// times, and the rows' texts are what is tried, not the cipher.
class MenuDatabase {
 public:
  MenuDatabase() : folder_("/dev/shm/zr-fuzz-menu-" + std::to_string(getpid())) {
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    const auto file = folder_ / "Tarvo.dat";
    if (!zr::records::CreateVenueDatabase(file, "", zr::records::PlayerSettings()) ||
        connection_.OpenAccess(file.u16string(), "") != 1)
      std::abort();
  }
  ~MenuDatabase() {
    connection_.Close();
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  zr::CAdoConnection& Connection() { return connection_; }

 private:
  std::filesystem::path folder_;
  zr::CAdoConnection connection_;
};

std::u16string Units(const std::uint8_t*& data, std::size_t& size, std::size_t count) {
  std::u16string text;
  while (count-- > 0 && size >= 2) {
    text.push_back(static_cast<char16_t>(data[0] | data[1] << 8));
    data += 2;
    size -= 2;
  }
  return text;
}

std::vector<std::uint8_t> SeedOf(std::uint8_t nameUnits, std::uint8_t groupUnits, const std::u16string& texts) {
  std::vector<std::uint8_t> seed{nameUnits, groupUnits};
  for (const char16_t unit : texts) {
    seed.push_back(static_cast<std::uint8_t>(unit));
    seed.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return seed;
}

}  // namespace

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  const std::u16string mic = u"\U0001F3A4";
  return {{"short", SeedOf(2, 1, u"歌星AType>=71")},
          {"pair-at-the-cut", SeedOf(33, 33,
                                     std::u16string(30, u'n') + mic + u"x" + std::u16string(30, u'g') + mic + u"x" +
                                         std::u16string(62, u's') + mic + u"x")}};
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace zr::records;
  static MenuDatabase database;
  if (size < 2) return 0;
  const std::size_t nameUnits = data[0], groupUnits = data[1];
  data += 2;
  size -= 2;
  const std::u16string name = Units(data, size, nameUnits), group = Units(data, size, groupUnits),
                       sql = Units(data, size, 512);

  zr::CAdoRecordset rs;
  rs.SetConnection(&database.Connection());
  if (rs.Open(u"delete from Menu") != 1) std::abort();
  if (rs.Open(u"Menu", zr::db::kCmdTable) != 1 || rs.AddNew() != 1) std::abort();
  if (rs.PutString(u"Name", name) != 1 || rs.PutString(u"GroupID", group) != 1 || rs.PutString(u"SQL", sql) != 1)
    std::abort();
  if (rs.Update() != 1) return 0;  // a text the database does not take
  std::int32_t id = 0;
  rs.GetLong(u"MenuID", id);
  rs.Close();

  MenuRecord first;
  if (ReadMenuRow(rs, u"Menu", id, first) != 1) std::abort();
  for (const std::u16string* text : {&first.Name, &first.GroupID, &first.SQL})
    if (!text->empty() && text->back() >= 0xD800 && text->back() <= 0xDBFF) std::abort();
  MenuRecord saved = first;
  if (WriteMenuRow(rs, u"Menu", saved, false) != 1) std::abort();
  MenuRecord again;
  if (ReadMenuRow(rs, u"Menu", id, again) != 1 || !(again == first)) std::abort();
  return 0;
}
