#include "platform/audio/mixer_roles.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <string_view>

namespace zr::audio {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower;
}

bool Contains(const std::string& lowerName, std::string_view part) { return lowerName.find(part) != std::string::npos; }

// Elements that are the level of one input or a helper, never the whole output.
bool IsInputOrHelper(const std::string& lowerName) {
  for (std::string_view part : {"mic", "capture", "line", "cd", "aux", "beep", "boost", "loopback", "input", "phone"})
    if (Contains(lowerName, part)) return true;
  return false;
}

constexpr int kNoRank = 1000;

// The best element by `rank` (lower is better, kNoRank: not a candidate); the first of equals.
std::optional<std::size_t> Best(std::span<const MixerElementTraits> elements,
                                const std::function<int(const MixerElementTraits&, const std::string&)>& rank,
                                std::optional<std::size_t> excluded = std::nullopt) {
  std::optional<std::size_t> best;
  int bestRank = kNoRank;
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (excluded && *excluded == i) continue;
    const int r = rank(elements[i], Lower(elements[i].name));
    if (r < bestRank) {
      bestRank = r;
      best = i;
    }
  }
  return best;
}

int MasterRank(const MixerElementTraits& e, const std::string& name) {
  if (!e.playbackVolume) return kNoRank;
  if (name == "master") return 0;
  if (name == "speaker" || name == "speakers") return 1;
  if (name == "headphone" || name == "headphones") return 2;
  if (name == "front") return 3;
  if (name == "pcm") return 4;  // a card whose only output level is its PCM (USB sound)
  if (IsInputOrHelper(name)) return kNoRank;
  return 5;
}

int WaveRank(const MixerElementTraits& e, const std::string& name) {
  if (!e.playbackVolume) return kNoRank;
  if (name == "pcm") return 0;
  if (name == "wave") return 1;
  if (name.rfind("pcm", 0) == 0) return 2;
  return kNoRank;
}

int MicrophoneRank(const MixerElementTraits& e, const std::string& name) {
  if (Contains(name, "boost")) return kNoRank;  // a gain stage, not the level
  if (e.captureVolume) {
    if (Contains(name, "mic")) return 0;
    if (name == "capture") return 1;
    if (IsInputOrHelper(name) && !Contains(name, "capture")) return kNoRank;  // line in, CD …
    return 2;
  }
  // A card that mixes the microphone into the output without a capture level.
  if (e.playbackVolume && Contains(name, "mic")) return 3;
  return kNoRank;
}

std::optional<std::size_t> Named(std::span<const MixerElementTraits> elements, const std::string& name) {
  for (std::size_t i = 0; i < elements.size(); ++i)
    if (elements[i].name == name) return i;
  return std::nullopt;
}

}  // namespace

MixerLineChoices ChooseMixerLines(std::span<const MixerElementTraits> elements, const AlsaElementNames& names) {
  auto pick = [&](const std::string& name, auto rank, std::optional<std::size_t> excluded = std::nullopt) {
    return name.empty() ? Best(elements, rank, excluded) : Named(elements, name);
  };
  // A playback line uses its playback level when it has one, the microphone its capture level.
  auto playback = [&](std::optional<std::size_t> index) -> std::optional<MixerElementChoice> {
    if (!index) return std::nullopt;
    return MixerElementChoice{*index, !elements[*index].playbackVolume};
  };
  MixerLineChoices lines;
  const std::optional<std::size_t> master = pick(names.master, MasterRank);
  lines.master = playback(master);
  // The wave line is another element than the master: stepping the volume moves both lines, and
  // one element moved twice would step twice as far.
  std::optional<std::size_t> wave = pick(names.wave, WaveRank, names.wave.empty() ? master : std::nullopt);
  lines.wave = playback(wave);
  if (const std::optional<std::size_t> mic = pick(names.microphone, MicrophoneRank))
    lines.microphone = MixerElementChoice{*mic, elements[*mic].captureVolume};
  return lines;
}

}  // namespace zr::audio
