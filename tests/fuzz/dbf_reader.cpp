// The dBase reader on any bytes: open, walk every record reading every field, then append one
// record to an accepted table, which must then open again with the same fields.
#include <cstdlib>

#include "shared/dbf/dbf_file.h"
#include "tests/fuzz/fuzz_support.h"

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  std::vector<Seed> seeds;
  const zr::DbfFieldDescriptor fields[] = {
      {"SONGNAME", 'C', 30, 0}, {"SINGER", 'C', 12, 0}, {"REC_NUM", 'N', 6, 0}, {"PRICE", 'N', 8, 2}};
  const auto file = ScratchFolder() / "seed.dbf";
  {
    zr::CDbfFile table;
    if (table.Create(file, fields) != 1) return seeds;
    const char* names[] = {"月亮代表我的心", "Yesterday", "$Y-$M-$D"};
    for (const char* name : names) {
      table.BlankRecord();
      table.PutField(name, "SONGNAME");
      table.PutField("Singer", "SINGER");
      table.PutField("12.50", "PRICE");
      table.AppendRecord(true);
    }
  }
  seeds.push_back({"three-records.dbf", ReadAll(file)});
  {
    zr::CDbfFile table;
    table.Create(file, std::span(fields, 1));
  }
  seeds.push_back({"empty.dbf", ReadAll(file)});
  return seeds;
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static zr::fuzz::MemoryFile memory;
  const auto& path = memory.Hold(data, size);
  zr::CDbfFile table;
  if (table.Open(path, zr::CDbfFile::kReadWrite) != 1) return 0;
  const long count = table.GetRecordCount();
  // A damaged count may claim millions of records that are not there: the walk stops at the
  // first record that cannot be read.
  for (long n = 1; n <= count && table.GoTo(n) == 1; ++n) {
    table.GetRecordFlag();
    for (const auto& field : table.Fields()) table.GetField(field.name);
  }
  const std::size_t fields = table.Fields().size();
  // A table whose header counts records the file does not hold must refuse the append (it would
  // leave a hole of missing records); any other append must leave a table that opens again alike.
  const zr::DbfHeader& header = table.Header();
  const bool records_missing = header.headerLength + std::uint64_t{header.recordCount} * header.recordLength > size;
  table.BlankRecord();
  for (const auto& field : table.Fields()) table.PutField("7", field.name);
  const bool appended = table.AppendRecord(true) == 1;
  table.Close();
  if (appended && records_missing) __builtin_trap();
  if (appended) {
    zr::CDbfFile again;
    if (again.Open(path, zr::CDbfFile::kReadOnly) != 1 || again.Fields().size() != fields) __builtin_trap();
  }
  return 0;
}
