// Timing helpers shared by the benchmarks: medians of rounds, and the same statements run in the
// sqlcipher shell as the reference figure.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zr {
class CAdoConnection;
}

namespace zr::bench {

using Clock = std::chrono::steady_clock;

/// Milliseconds in a steady-clock duration.
inline double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

/// Keeps this process, and the threads and programs it starts from now on, on the CPU it runs on
/// now. The CPUs of a virtual machine need not run at one speed (here some ran the same statement
/// in 400 ms and others in 550 ms), so a comparison with a shell that ran on another CPU would
/// measure the CPUs rather than the code. Returns the CPU, or -1 when it could not pin.
int PinToCurrentCpu();

/// The median (the mean of the two middle values of an even count); -1 when nothing was measured.
double Median(std::vector<double> values);

/// Runs `run` `rounds` times, `before` untimed ahead of each, prints the sorted times on one line
/// and returns their median in milliseconds.
double TimedMedian(int rounds, const std::function<void()>& run, const std::function<void()>& before = {});

/// One run of a script in the sqlcipher shell.
struct ShellRun {
  bool ok = false;
  double processMs = 0;  ///< the whole process, key derivation and start-up included
  double realMs = 0;     ///< sum of the ".timer" real times of the timed statements
  double cpuMs = 0;      ///< sum of their user + system times
  long peakRssKb = 0;    ///< the shell's peak resident memory
};

/// This process's peak resident memory so far, in KiB.
long PeakRssKb();

/// Whether the shell's timed figure includes the key derivation (paid at the first read).
enum class KeyDerivation { Untimed, Timed };

/// Runs `statements` in the sqlcipher shell (ZR_SQLCIPHER names another program) on `database`:
/// the key and a first statement that pays the key derivation, then the statements, all output
/// sent to /dev/null and timed with ".timer on" (from the key on with KeyDerivation::Timed). With
/// an empty password no key is given.
ShellRun RunInShell(const std::filesystem::path& database, const std::string& password, const std::string& statements,
                    KeyDerivation key = KeyDerivation::Untimed);

/// The median over `rounds` runs of the shell's real time for `statements`; -1 when it did not run.
double ShellMedianMs(const std::filesystem::path& database, const std::string& password, const std::string& statements,
                     int rounds);

/// A venue opened for a benchmark.
struct BenchVenue {
  std::filesystem::path folder;
  std::filesystem::path database;
  std::string password;
};

/// Points ZR_PROGRAM_FOLDER at `folder` and opens its database into `db`; on failure prints a
/// line naming `program` and exits.
BenchVenue OpenBenchVenue(const char* program, const std::filesystem::path& folder, CAdoConnection& db);

}  // namespace zr::bench
