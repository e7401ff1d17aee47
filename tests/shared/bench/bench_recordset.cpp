// Opening a song list through the recordset against the same statement in the sqlcipher shell.
//
//   bench_recordset [ROUNDS] [FOLDER]
//
// Makes a keyed venue database with 100,000 Song rows in FOLDER (a temporary folder, removed
// afterwards, by default; a given FOLDER keeps the file for the next run), then times, for the
// whole list and a one-language list:
//   open          CAdoRecordset::Open of the statement (the snapshot of every row)
//   open + read   the same, then every field of every row read as text (what a list page does)
//   shell         the statement in `sqlcipher` (ZR_SQLCIPHER overrides the program), output to
//                 /dev/null, timed by the shell's own ".timer on" after the key was checked
// Each figure is the median of ROUNDS (5) rounds, alternating ours and the shell's, as elapsed
// time and as CPU time (user + system; the shell's from its timer), which a loaded machine
// disturbs less. Ours and the shell run on one CPU. The goal is open within 1.3 times the shell.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/system/text_codec.h"
#include "shared/db/ado_connection.h"
#include "shared/db/ado_recordset.h"
#include "shared/db/sql_text.h"
#include "shared/records/setup_table.h"
#include "shared/records/transaction.h"
#include "shared/records/venue_database.h"
#include "tests/shared/bench_support/bench_timing.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRows = 100000;
constexpr std::string_view kPassword = "bench-password";

const char16_t* const kNameChars = u"爱情的你我他她月亮心雨风花雪夜星光梦想明天回家朋友快乐";
const char16_t* const kSingerChars = u"张王李刘陈杨黄赵周吴徐孙马朱胡林郭何高罗";

std::u16string Pick(std::mt19937& random, const char16_t* chars, int length) {
  const std::u16string_view all(chars);
  std::u16string out;
  for (int i = 0; i < length; ++i) out += all[random() % all.size()];
  return out;
}

// Song rows as a venue has them: Chinese names and singers, a Windows file path, counts.
bool FillSongs(zr::CAdoConnection& connection) {
  std::mt19937 random(20061107);
  zr::records::CTransaction transaction(connection);
  if (!transaction.Active()) return false;
  zr::CAdoRecordset insert;
  insert.SetConnection(&connection);
  for (int i = 0; i < kRows; ++i) {
    const std::u16string id = zr::text::Utf8ToUtf16(std::to_string(100000 + i));
    const int lang = random() % 2 ? 0 : static_cast<int>(random() % 9) + 1;
    const std::u16string name = Pick(random, kNameChars, 2 + static_cast<int>(random() % 7));
    const std::u16string singer = Pick(random, kSingerChars, 2 + static_cast<int>(random() % 2));
    const std::u16string file = u"D:\\KTV\\Song\\" + id + u".zrv";
    const std::u16string numbers = u"," + zr::text::Utf8ToUtf16(std::to_string(lang)) + u"," +
                                   zr::text::Utf8ToUtf16(std::to_string(random() % 100)) + u",0," +
                                   zr::text::Utf8ToUtf16(std::to_string(name.size())) + u",";
    const std::u16string counts = zr::text::Utf8ToUtf16(
        std::to_string(random() % 5000) + "," + std::to_string(random() % 300) + ",2,1,0,0," +
        std::to_string(random() % 50));
    const std::u16string last = random() % 3 ? u"'2026-11-07 09:05:03'" : u"NULL";
    const std::u16string sql = u"insert into Song values (" + zr::SqlQuote(id) + u"," +
                               zr::SqlQuote(u"S" + id) + u"," + zr::SqlQuote(name) + u"," +
                               zr::SqlQuote(singer) + u"," + zr::SqlQuote(file) + numbers +
                               zr::SqlQuote(u"PY" + id.substr(3)) + u"," + counts + u"," + last + u")";
    if (insert.Open(sql) != 1) return false;
  }
  return transaction.Commit();
}

using zr::bench::Median;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct Times {
  double wall = 0;
  double cpu = 0;
};

struct OurTimes {
  Times open;
  Times read;  // open + read, whole
  long rows = 0;
};

OurTimes TimeOurs(zr::CAdoConnection& connection, const std::u16string& sql) {
  OurTimes times;
  zr::CAdoRecordset rs;
  rs.SetConnection(&connection);
  const auto start = Clock::now();
  const double cpu = CpuSeconds();
  if (rs.Open(sql) != 1) return times;
  times.open = {Seconds(Clock::now() - start), CpuSeconds() - cpu};
  const long fields = rs.GetFieldCount();
  std::u16string text;
  std::size_t characters = 0;
  for (; !rs.IsEOF(); rs.MoveNext()) {
    for (int i = 0; i < fields; ++i) {
      rs.GetTextAt(i, text);
      characters += text.size();
    }
    ++times.rows;
  }
  times.read = {Seconds(Clock::now() - start), CpuSeconds() - cpu};
  if (characters == 0) times.rows = 0;
  return times;
}

// The shell's own timing of `sql`; zeros when the shell did not run.
Times TimeShell(const fs::path& database, const std::string& sql) {
  const zr::bench::ShellRun run = zr::bench::RunInShell(database, std::string(kPassword), sql);
  return run.ok ? Times{run.realMs / 1000, run.cpuMs / 1000} : Times{};
}

}  // namespace

int main(int argc, char** argv) {
  // Ours and the shell on one CPU; the absolute times depend on which.
  const int cpu = zr::bench::PinToCurrentCpu();
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const bool keep = argc > 2;
  const fs::path folder = keep ? fs::path(argv[2])
                               : fs::temp_directory_path() / ("zr_bench_recordset_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path database = folder / "Tarvo.dat";
  if (!fs::exists(database)) {
    std::printf("making %d Song rows in %s\n", kRows, database.c_str());
    bool made = zr::records::CreateVenueDatabase(database, kPassword, zr::records::PlayerSettings());
    zr::CAdoConnection filler;
    made = made && filler.OpenAccess(database.u16string(), kPassword) == 1 &&
           FillSongs(filler);
    if (!made) {
      std::fprintf(stderr, "cannot make the database\n");
      return 1;
    }
  }
  zr::CAdoConnection connection;
  if (connection.OpenAccess(database.u16string(), kPassword) != 1) {
    std::fprintf(stderr, "cannot open %s\n", database.c_str());
    return 1;
  }

  const std::string statements[] = {"select * from song order by DBCount desc",
                                    "select * from song where Lang=0 order by DBCount desc"};
  int status = 0;
  for (const std::string& sql : statements) {
    const std::u16string wide = zr::text::Utf8ToUtf16(sql);
    TimeOurs(connection, wide);  // warm the page cache and the statement's pages
    std::vector<double> open, read, shell, open_cpu, read_cpu, shell_cpu;
    long rows = 0;
    for (int round = 0; round < rounds; ++round) {
      const OurTimes ours = TimeOurs(connection, wide);
      open.push_back(ours.open.wall);
      read.push_back(ours.read.wall);
      open_cpu.push_back(ours.open.cpu);
      read_cpu.push_back(ours.read.cpu);
      rows = ours.rows;
      const Times theirs = TimeShell(database, sql);
      shell.push_back(theirs.wall);
      shell_cpu.push_back(theirs.cpu);
    }
    const double reference = Median(shell), reference_cpu = Median(shell_cpu);
    const std::string where = cpu >= 0 ? "on CPU " + std::to_string(cpu) : "not pinned to a CPU";
    std::printf("\"%s\": %ld rows, median of %d rounds (elapsed | CPU), %s\n", sql.c_str(), rows, rounds,
                where.c_str());
    if (rows == 0 || reference <= 0 || reference_cpu <= 0) {
      std::printf("  failed (rows %ld, shell %.3f s)\n", rows, reference);
      status = 1;
      continue;
    }
    std::printf("  shell        %7.1f ms            | %7.1f ms\n", reference * 1000, reference_cpu * 1000);
    std::printf("  open         %7.1f ms  %.2f x shell | %7.1f ms  %.2f x shell   (goal 1.3)\n", Median(open) * 1000,
                Median(open) / reference, Median(open_cpu) * 1000, Median(open_cpu) / reference_cpu);
    std::printf("  open + read  %7.1f ms  %.2f x shell | %7.1f ms  %.2f x shell\n", Median(read) * 1000,
                Median(read) / reference, Median(read_cpu) * 1000, Median(read_cpu) / reference_cpu);
  }
  connection.Close();
  if (!keep) fs::remove_all(folder);
  return status;
}
