// How much CPU the recorder spends on MP3 recording: 60 s of an 88.2 kHz stereo tone from the
// in-memory capture into the MP3 slot, in CPU seconds per second of audio, beside the lame
// program encoding the same samples from a WAVE file with the same settings
// (-b 192 -m j --nores, quality 2, which is what the recorder's preset 4 uses). The tone is made
// once before either clock starts; the capture then plays those bytes, so both encode the same
// samples and neither pays for making them. Both run `repeats` times, taking turns, and the least
// CPU of each is compared: on a shared machine the other load only ever adds to a run.
//
//   bench_recorder [seconds] [work folder] [repeats]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/audio/memory_capture.h"
#include "platform/system/text_codec.h"
#include "player/recording/riff_wave_writer.h"
#include "player/recording/wave_recorder_wnd.h"

namespace {

// The recorder's window without a display: notices wait until Pump.
class QueueHost final : public IRecorderHost {
 public:
  bool CreateRecorderWindow() override { return true; }
  void StartTimer(int, int) override {}
  void KillTimer(int) override {}
  void PostWaveInNotice(zr::audio::WaveInNotice notice, zr::audio::WaveBuffer* buffer) override {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(notice, buffer);
  }
  void Pump(CWaveRecorderWnd& recorder) {
    for (;;) {
      std::pair<zr::audio::WaveInNotice, zr::audio::WaveBuffer*> next;
      {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) return;
        next = queue_.front();
        queue_.pop_front();
      }
      recorder.OnWaveInNotice(next.first, next.second);
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::pair<zr::audio::WaveInNotice, zr::audio::WaveBuffer*>> queue_;
};

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

double SelfCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

double ChildrenCpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
}

// CPU seconds the recorder spends taking `frames` frames of the capture into an MP3; -1 when it
// did not start.
double RecorderCpu(zr::audio::MemoryCapture& capture, std::size_t frames, const std::filesystem::path& mp3) {
  QueueHost host;
  CWaveRecorderWnd recorder(host, &capture.System());
  if (!recorder.Init(0, 4096) || !recorder.StartCapture(1, 88200, 16) ||
      !recorder.StartRecording(0, zr::text::FileNameToUtf16(mp3.string())))
    return -1;
  const double start = SelfCpu();
  for (std::size_t done = 0; done < frames; done += 1024) {
    capture.Feed(std::min<std::size_t>(1024, frames - done));
    host.Pump(recorder);
  }
  recorder.Stop();
  recorder.OnTimer(CWaveRecorderWnd::kStopTimer);
  host.Pump(recorder);
  return SelfCpu() - start;
}

// CPU seconds of the lame program on `wav` with the recorder's settings; -1 when it did not run.
double LameCpu(const std::filesystem::path& wav, const std::filesystem::path& mp3) {
  const double before = ChildrenCpu();
  const pid_t child = fork();
  if (child == 0) {
    execlp("lame", "lame", "--silent", "-b", "192", "-m", "j", "--nores", "-q", "2", wav.c_str(), mp3.c_str(),
           static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildrenCpu() - before : -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
  const std::filesystem::path folder =
      argc > 2 ? std::filesystem::path(argv[2])
               : std::filesystem::temp_directory_path() / ("zr_bench_recorder_" + std::to_string(::getpid()));
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
  std::filesystem::create_directories(folder);
  constexpr std::uint32_t kRate = 88200;
  const std::size_t frames = static_cast<std::size_t>(seconds) * kRate;

  // The tone, made once: the capture plays it and it becomes the WAVE file for lame.
  std::vector<std::uint8_t> fed;
  {
    zr::audio::MemoryCaptureOptions making;
    making.stepped = true;
    making.keepFed = true;
    zr::audio::MemoryCapture tone(making);
    class Sink final : public zr::audio::IWaveInNotifyTarget {
      void PostWaveInNotice(zr::audio::WaveInNotice, zr::audio::WaveBuffer*) override {}
    } sink;
    std::unique_ptr<zr::audio::IWaveInDevice> device;
    tone.System().Open(0, zr::audio::PcmFormat{1, 2, kRate, kRate * 4, 4, 16, 0}, sink, device);
    device->Start();
    for (std::size_t done = 0; done < frames; done += 1024) tone.Feed(std::min<std::size_t>(1024, frames - done));
    fed = tone.FedData();
    device->Reset();
    device->Close();
  }

  const std::filesystem::path wav = folder / "same.wav";
  {
    CRiffWaveWriter writer;
    writer.Create(wav, zr::audio::PcmFormat{1, 2, kRate, kRate * 4, 4, 16, 0});
    writer.Write(fed.data(), fed.size());
    writer.Close();
  }
  zr::audio::MemoryCaptureOptions options;
  options.stepped = true;
  options.samples = std::move(fed);
  zr::audio::MemoryCapture capture(options);

  double recorderCpu = -1, lameCpu = -1;
  bool lameRan = true;
  for (int run = 0; run < repeats; ++run) {
    const double recorder = RecorderCpu(capture, frames, folder / "recorder.mp3");
    if (recorder < 0) {
      std::fprintf(stderr, "bench_recorder: the recorder did not start\n");
      return 1;
    }
    if (recorderCpu < 0 || recorder < recorderCpu) recorderCpu = recorder;
    const double lame = lameRan ? LameCpu(wav, folder / "lame.mp3") : -1;
    lameRan = lame >= 0;
    if (lameRan && (lameCpu < 0 || lame < lameCpu)) lameCpu = lame;
  }

  const double recorderPerSecond = recorderCpu / seconds;
  std::printf("audio: %d s of 88200 Hz stereo tone; least CPU of %d runs each\n", seconds, repeats);
  std::printf("recorder: %.4f CPU s per s of audio (%.3f s in all)\n", recorderPerSecond, recorderCpu);
  if (lameRan) {
    std::printf("lame:     %.4f CPU s per s of audio (%.3f s in all)\n", lameCpu / seconds, lameCpu);
    std::printf("ratio:    %.2f x lame's CPU (goal: at most 1.1)\n", recorderCpu / lameCpu);
  } else {
    std::printf("lame: the program did not run (package lame)\n");
  }
  std::error_code ignored;
  if (argc <= 2) std::filesystem::remove_all(folder, ignored);
  return 0;
}
