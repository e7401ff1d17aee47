// The compression list reader on any bytes: every code it keeps is at least 6 bytes long and free
// of the blanks it removes and of NUL, the line count matches the line feeds, and reading a list
// made of the kept codes gives them back.
#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "admin/content/production/compression_list.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace

namespace zr::fuzz {
std::vector<Seed> FuzzSeeds() {
  return {{"codes", Bytes("100001\r\n  A0012345 \r\n\r\n12345\n\t100002\t")},
          {"long", Bytes(std::string(600, '7') + "\n" + std::string(2000, 'x'))},
          {"gbk", Bytes("\xb8\xe8\xc7\xfa\xb8\xe8\xc7\xfa\r\n1\x00" "234567\n")}};
}
}  // namespace zr::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const zr::production::CompressionList list = zr::production::ReadCompressionList(bytes);
  const auto feeds = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n'));
  const bool openLast = !bytes.empty() && bytes.back() != '\n';
  if (list.lines != feeds + (openLast ? 1 : 0)) std::abort();
  if (static_cast<int>(list.codes.size()) > list.lines) std::abort();
  std::string rebuilt;
  for (const std::string& code : list.codes) {
    if (code.size() < 6 || code.find_first_of(std::string_view("\r\n\t \0", 5)) != std::string::npos) std::abort();
    rebuilt += code + "\r\n";
  }
  if (zr::production::ReadCompressionList(rebuilt).codes != list.codes) std::abort();
  return 0;
}
