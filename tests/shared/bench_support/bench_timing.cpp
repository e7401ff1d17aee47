/*
 * Shared helpers for the benchmarks: pinning the process to one CPU, peak memory, medians of
 * timings, and running statements through the sqlcipher shell to collect its own timer figures.
 * RunInShell writes a temporary script and forks a child that reads it on standard input. It sums
 * each "Run Time" line from the child's output pipe, then reaps the child for its memory and exit
 * status. ShellMedianMs repeats RunInShell, and OpenBenchVenue opens a venue database with the
 * password from its settings file or exits.
 */
#include "tests/shared/bench_support/bench_timing.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "shared/db/ado_connection.h"
#include "shared/db/sql_text.h"
#include "shared/settings/venue_settings.h"

namespace zr::bench {

// Pins to whichever CPU the call happens to run on at that moment; -1 when that CPU cannot be read
// or the affinity cannot be set.
int PinToCurrentCpu() {
  const int cpu = ::sched_getcpu();
  if (cpu < 0) return -1;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::sched_setaffinity(0, sizeof set, &set) == 0 ? cpu : -1;
}

long PeakRssKb() {
  struct rusage usage {};
  return ::getrusage(RUSAGE_SELF, &usage) == 0 ? usage.ru_maxrss : -1;
}

// Takes a copy because it sorts; empty gives -1, and an even count averages the middle two, so {4,
// 1, 3, 2} gives 2.5.
double Median(std::vector<double> values) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double TimedMedian(int rounds, const std::function<void()>& run, const std::function<void()>& before) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    // `before` runs outside the timed span, so per-round setup is not counted.
    if (before) before();
    const auto start = Clock::now();
    run();
    ms.push_back(Ms(Clock::now() - start));
  }
  std::sort(ms.begin(), ms.end());
  std::printf("      runs");
  for (std::size_t i = 0; i < ms.size(); ++i) std::printf("%s %.1f", i ? " /" : "", ms[i]);
  std::printf(" ms\n");
  return Median(ms);
}

ShellRun RunInShell(const std::filesystem::path& database, const std::string& password, const std::string& statements,
                    KeyDerivation key) {
  const std::filesystem::path script =
      std::filesystem::temp_directory_path() / ("zr_bench_shell_" + std::to_string(::getpid()) + ".sql");
  {
    std::ofstream out(script);
    out << ".output /dev/null\n";
    // Timed starts the timer before the key and the count query, which is the first read and so
    // checks the key; the key's cost then lands in the sums. Untimed starts it afterwards.
    if (key == KeyDerivation::Timed) out << ".timer on\n";
    if (!password.empty()) out << "PRAGMA key = " << SqlQuote(password) << ";\n";
    out << "select count(*) from sqlite_master;\n";
    if (key == KeyDerivation::Untimed) out << ".timer on\n";
    out << statements;
    const auto last = statements.find_last_not_of(" \t\r\n");
    // Appends a semicolon when the last non-blank character is not one, so the final statement
    // runs; blank input gets none.
    if (last != std::string::npos && statements[last] != ';') out << ';';
    out << "\n";
    if (!out) return {};
  }
  // Run without a shell: the script on standard input, the timer lines read from a pipe.
  ShellRun result;
  int out[2];
  if (::pipe(out) != 0) return {};
  const auto start = Clock::now();
  const pid_t child = ::fork();
  // The child reads the script as standard input and writes into the pipe; 127 when the script or
  // the program cannot be opened.
  if (child == 0) {
    FILE* in = std::fopen(script.c_str(), "r");
    if (!in) ::_exit(127);
    ::dup2(::fileno(in), 0);
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    const char* shell = std::getenv("ZR_SQLCIPHER");
    const char* program = shell ? shell : "sqlcipher";
    ::execlp(program, program, database.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  // The write end is already closed in the parent, so fgets sees end of file once the child exits.
  if (child < 0) {
    ::close(out[0]);
    std::filesystem::remove(script);
    return {};
  }
  FILE* pipe = ::fdopen(out[0], "r");
  char line[512];
  // One timer line per timed statement; their sums make the result.
  while (pipe && std::fgets(line, sizeof line, pipe)) {
    double real = 0, user = 0, system = 0;
    if (std::sscanf(line, "Run Time: real %lf user %lf sys %lf", &real, &user, &system) == 3) {
      result.realMs += real * 1000;
      result.cpuMs += (user + system) * 1000;
    }
  }
  if (pipe) std::fclose(pipe);
  int status = 0;
  struct rusage usage {};
  ::wait4(child, &status, 0, &usage);
  result.peakRssKb = usage.ru_maxrss;
  result.processMs = Ms(Clock::now() - start);
  // ok only on a normal exit with status 0.
  result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  std::filesystem::remove(script);
  return result;
}

double ShellMedianMs(const std::filesystem::path& database, const std::string& password, const std::string& statements,
                     int rounds) {
  std::vector<double> times;
  for (int r = 0; r < rounds; ++r) {
    const ShellRun run = RunInShell(database, password, statements);
    if (!run.ok) return -1;
    times.push_back(run.realMs);
  }
  return Median(times);
}

BenchVenue OpenBenchVenue(const char* program, const std::filesystem::path& folder, CAdoConnection& db) {
  BenchVenue venue;
  venue.folder = std::filesystem::absolute(folder);
  ::setenv("ZR_PROGRAM_FOLDER", (venue.folder.string() + "/").c_str(), 1);
  venue.database = venue.folder / "Tarvo.dat";
  venue.password = settings::CVenueSettings(venue.folder / "ZR.ini").DatabasePassword();
  if (db.OpenAccess(venue.database.u16string(), venue.password) != 1) {
    std::fprintf(stderr, "%s: cannot open %s\n", program, venue.database.c_str());
    std::exit(1);
  }
  return venue;
}

}  // namespace zr::bench
