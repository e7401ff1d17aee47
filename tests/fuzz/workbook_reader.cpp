// The workbook reading on any bytes, both ways a hostile file reaches it. The loading side on any
// lines (byte 0 odd): it must take or refuse them whole, and whatever it took must be tables that
// can be read. With ZR_FUZZ_WORKBOOK_FILES=1 in the environment (long runs; each such input
// starts a process), byte 0 even makes the rest a workbook file, read through the reader program
// in its own process: a file that makes the library crash or hang makes the workbook unreadable,
// never this process go down.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/sql_lexer.h"
#include "platform/excel/workbook.h"
#include "platform/excel/workbook_loader.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Every table the lines made, read to its end.
void ReadEveryTable(sqlite3* db) {
  std::vector<std::string> tables;
  {
    zr::db::Statement list = zr::db::Prepare(db, "SELECT name FROM sqlite_master WHERE type='table'");
    if (!list) std::abort();
    while (sqlite3_step(list.get()) == SQLITE_ROW)
      tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
  }
  for (const std::string& table : tables) {
    zr::db::Statement rows = zr::db::Prepare(db, "SELECT * FROM " + zr::db::sql::QuoteName(table));
    if (!rows) std::abort();
    while (sqlite3_step(rows.get()) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(rows.get()); ++c) sqlite3_column_text(rows.get(), c);
    }
  }
}

}  // namespace

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  std::vector<Seed> seeds;
  const std::string lines = "\x01zrworkbook 1\nbook 2\nsheet 3 3 " + excel::ToHex("Volumes") +
                            "\nkinds 133\nrow\t" + excel::EncodeCell({excel::CellKind::kText, 0, "Name"}) + "\t" +
                            excel::EncodeCell({excel::CellKind::kText, 0, "Value"}) + "\t\nrow\tn80.5\t" +
                            excel::EncodeCell({excel::CellKind::kText, 0, "月亮代表我的心.wav"}) + "\t" +
                            excel::EncodeCell({excel::CellKind::kDate, 0, "2006-11-07 09:05:03"}) +
                            "\nrow\tn-3.25\t\t\nsheet 0 0 " + excel::ToHex("Empty") + "\nkinds \nend\n";
  seeds.push_back({"lines", Bytes(lines)});
  // A workbook as a spreadsheet program writes it, when python3-xlwt is there to write one.
  const auto made = ScratchFolder() / "seed.xls";
  const std::string command = "/usr/bin/python3 '" ZR_TEST_SOURCE_DIR "/tests/platform/excel/make_workbook.py' '" +
                              made.string() + "' 2>/dev/null";
  if (std::system(command.c_str()) == 0) {
    std::vector<std::uint8_t> file{0};
    const auto bytes = ReadAll(made);
    file.insert(file.end(), bytes.begin(), bytes.end());
    seeds.push_back({"workbook.xls", file});
  }
  return seeds;
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const bool files = [] {
    const char* value = std::getenv("ZR_FUZZ_WORKBOOK_FILES");
    return value && std::string_view(value) == "1";
  }();
  if (data[0] % 2 == 0) {
    if (!files) return 0;
    static zr::fuzz::MemoryFile memory;
    static const std::filesystem::path reader = zr::excel::WorkbookReaderProgram();
    if (reader.empty()) std::abort();  // the reader program is built with the fuzzers
    // The reader is another process: it opens the input through this process's descriptor.
    const std::filesystem::path file =
        std::filesystem::path("/proc") / std::to_string(getpid()) / "fd" / memory.Hold(data + 1, size - 1).filename();
    zr::db::Connection connection;
    if (zr::excel::LoadWorkbook(file, connection, {reader})) ReadEveryTable(connection.Handle());
    return 0;
  }
  zr::db::Connection connection;
  if (!connection.OpenMemory()) std::abort();
  zr::excel::WorkbookLineLoader loader(connection.Handle());
  std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
  while (!rest.empty()) {
    const std::size_t newline = rest.find('\n');
    loader.Line(rest.substr(0, newline));
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
  }
  if (loader.Complete()) ReadEveryTable(connection.Handle());
  return 0;
}
