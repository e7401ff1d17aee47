// The playback engine: plays one song at a time into its owner's window, through a media graph
// fed by the song reader, or through the decoder card.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/card/card_filters.h"
#include "platform/media/graph.h"
#include "platform/media/owner_window.h"
#include "shared/container/song_file_reader.h"
#include "shared/engine/decoder_driver.h"
#include "shared/engine/song_source.h"
#include "shared/engine/song_stream.h"

/// The graph's event notification message, also posted at the end of a song on the card.
inline constexpr unsigned WM_GRAPHNOTIFY = media::kWmGraphNotify;

class CMediaPlayer : public DriverEngine {
 public:
  /// Where the song comes from: a .zrv container, a .zrd file, or a plain media file.
  enum SourceKind { kZrv = 1, kZrd = 2, kPlain = 3 };

  CMediaPlayer();
  ~CMediaPlayer() override;
  CMediaPlayer(const CMediaPlayer&) = delete;
  CMediaPlayer& operator=(const CMediaPlayer&) = delete;

  /// Owner and message drain of the video window, target of WM_GRAPHNOTIFY.
  void SetOwnerWindow(media::IOwnerWindow* owner);
  /// Stored; applied at once when a video window exists.
  void SetVideoRect(long x, long y, long width, long height);
  /// Stored and handed to the reader.
  void SetTrackPreference(int preferredTrack, int follow);
  /// Plays path with the song's track settings (WavCount, WavType, WavSpeed, WavValue): fixed
  /// track 0/1/2, swap flag, audio delay in ms, volume value. 1 playing, 0 failed.
  int Play(const std::string& path, int fixedTrack, int swapFlag, int delayMs, int volumeValue);
  /// Starts or resumes; the playing flag.
  int Run();
  /// 1 when paused, 0 when nothing plays.
  int Pause();
  /// 1 when the graph could seek back to the start.
  int Rewind();
  /// Stops the graph, hides and detaches the video window.
  void Stop();
  /// Ends the song (card stream or whole graph).
  void Close();
  /// Stops the graph, removes and releases everything it holds and closes the reader. Safe to
  /// call again.
  void ReleaseGraph();
  /// mode 0 toggle, 1 vocal, 2 backing: the track now playing (1 or 2); caption "原 唱"/"伴 唱".
  int SwitchTrack(int mode, std::u16string* caption = nullptr);
  /// Mutes or restores the card or decoder volume.
  void SetMute(int on);
  /// Card or decoder volume changed by 2 per step; returns volume / 2 (0..50).
  int StepVolume(int steps);
  /// 1 with the value, 0 without a graph. Seconds on the graph; on the card a unit whose ratio
  /// to the duration is the only meaning.
  int GetPosition(double* value);
  int GetDuration(double* value);
  /// Seeks to seconds (absolute).
  void SetPosition(double seconds);
  /// Full-screen video on or off.
  void SetFullScreen(int on);
  /// The Windows version code (1 Win32s ... 7 XP); 0 = other, which this system always is.
  static int GetWindowsVersion();

  // Operations the player adds.
  /// Takes one graph event without waiting; on complete (1) or user abort (2) releases the graph.
  /// The event code, 0 when there is none.
  long HandleGraphEvent();
  void GetVideoSize(long* width, long* height) const;
  void ShowVideoWindow();
  void SetCursorVisible(int show);
  void SetDecoderOptions(int hardwareDecoder, int cardDriverFound, int decoderFilterFound, int useCardDriver);
  /// TV system 0 NTSC, 1 PAL, 2 PAL60; wide-screen 16:9 when set.
  void SetTvMode(int tvSystem, int wideScreen);
  /// mode 1 or 2 selects that TV output channel, anything else toggles; the channel now set.
  int SwitchTvOutput(int mode);
  void SetReadAhead(int on);
  int GetTrackPreference() const { return m_preferredTrack; }
  void SetVolumeLocked(int on) { m_volumeLocked = on != 0; }
  /// Jumps by ms (signed); 1 when moved.
  int SeekRelative(long ms);

  // Linux additions.
  /// Which sinks new graphs render to (the sound device and the owner's window by default).
  void SetRenderers(const media::Renderers& renderers) { m_renderers = renderers; }
  /// Whether a posted WM_GRAPHNOTIFY belongs to the song now playing: each song's graph posts
  /// its own tag as lParam, and a card end notice counts only for the stream that raised it.
  bool IsCurrentNotice(std::uintptr_t wParam, std::intptr_t lParam) const;
  SourceKind Kind() const { return m_kind; }
  CSongFileReader& Reader() { return m_reader; }
  media::Graph* Graph() const { return m_graph.get(); }
  bool CardActive() const { return m_cardActive; }

  // DriverEngine: called by the driver callback on the driver's thread.
  CSongFileReader& DriverSongReader() override { return m_reader; }
  void SetBytesFed(std::uint32_t bytes) override { m_bytesFed.store(bytes); }
  bool PostGraphNotify(std::uintptr_t wParam, std::intptr_t lParam) override;

 private:
  // A card filter kept in the graph by name; it decodes nothing itself.
  class CardFilterPart;

  int PlayOnCard(const std::string& path);
  int BuildSourceFilters(int dvdFlag);
  int RenderSources(const std::string& path);
  int SetupInterfaces();
  int ApplyTrack(int mode);
  int AddCardFilter(std::string_view clsid, std::string_view name);
  std::shared_ptr<zr::card::PositionalInterface> DecoderInterface(std::string_view iid);
  void ApplyLevel(int level);
  /// The basic-audio volume of the song's volume value, in hundredths of a decibel.
  long SongVolume() const;
  std::intptr_t SendCard(std::uint8_t command, std::uint16_t code, std::intptr_t parameter);

  // Graph and the interfaces taken from it.
  std::unique_ptr<media::Graph> m_graph;
  media::IMediaControl* m_control = nullptr;
  media::IMediaEvent* m_event = nullptr;
  media::IMediaSeeking* m_seeking = nullptr;
  media::IMediaPosition* m_position = nullptr;
  media::IVideoWindow* m_videoWindow = nullptr;
  media::IBasicVideo* m_basicVideo = nullptr;
  media::IBasicAudio* m_basicAudio = nullptr;
  bool m_graphBuilt = false;
  bool m_playing = false;
  media::Renderers m_renderers;

  // Filters the engine adds and the stream selection found on a splitter.
  std::shared_ptr<media::Part> m_audioSwitcher;
  std::shared_ptr<media::Part> m_aviSplitter;
  media::IStreamSelect* m_streamSelect = nullptr;
  bool m_streamSelectIsCardSplitter = false;
  std::shared_ptr<zr::card::PositionalInterface> m_decoderVolume, m_decoderDisplay, m_decoderChannel;

  // Own sources and their streams.
  std::unique_ptr<CSongStream> m_videoStream, m_audioStream, m_zrdStream;
  std::shared_ptr<CSongSource> m_videoSource, m_audioSource, m_zrdSource;

  CSongFileReader m_reader;
  SourceKind m_kind = kPlain;

  media::IOwnerWindow* m_owner = nullptr;
  long m_videoX = 0, m_videoY = 0, m_videoWidth = 100, m_videoHeight = 100;
  long m_nativeWidth = 0, m_nativeHeight = 0;

  // Options.
  bool m_hardwareDecoder = false, m_cardDriverFound = false, m_decoderFilterFound = false, m_useCardDriver = false;
  int m_tvSystem = 0;
  bool m_wideScreen = false;
  int m_tvOutput = 1;
  bool m_volumeLocked = false;
  bool m_readAhead = true;

  // Tracks.
  int m_preferredTrack = 1;
  bool m_follow = true;
  int m_currentTrack = 1;

  // The song's settings and the previous song's volume value.
  int m_fixedTrack = 0, m_swapFlag = 0, m_delayMs = 0, m_volumeValue = 0, m_previousVolumeValue = 0;

  int m_cardPercent = -100;  // not yet read
  bool m_muted = false;

  // Card path.
  bool m_cardActive = false;
  std::uint8_t m_streamId = 0;
  std::atomic<std::uint32_t> m_bytesFed{0};
  bool m_callbackRegistered = false;
  std::uint32_t m_cardGeneration = 0;

  // Tags that keep a late notice of one song from ending the next.
  std::atomic<std::intptr_t> m_songTag{0};
  std::atomic<std::intptr_t> m_cardStreamTag{-1};  // the song whose stream is open on the card
  std::atomic<std::intptr_t> m_cardEndTag{-1};     // the song whose end the card reported last
};
