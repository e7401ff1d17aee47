// CSongSelectDlg's command keys, its right-click menu and the record key.
#include "player/selection/command_keys.h"

#include <filesystem>

#include "platform/system/program_folder.h"
#include "player/recording/recording_file_name.h"
#include "player/selection/song_select_dlg.h"

namespace zr::player {
namespace {

constexpr unsigned kWmRedrawScreen = 0x0400 + 250;  // WM_USER+250
// Play-count updates wait until a page key finds more than this many.
constexpr std::size_t kPendingCountsBeforeFlush = 4;
constexpr std::u16string_view kRecordingText = u"录音...";

bool IsTextPage(int kind) {
  return kind == records::EndSpelling || kind == records::EndSongNumber || kind == records::EndSingerSpelling ||
         kind == records::EndShutdownCode || kind == records::EndExitCode;
}

}  // namespace

int CSongSelectDlg::ExecuteCommandKey(int key, int rawKey, int& visibility) {
  // The raw code first: the keyboard's keypad keys are commands of their own (TV, applause,
  // record, boo); only a code that is no command is tried again as the digit it stands for.
  if (RunCommandKey(rawKey, visibility)) return 1;
  return key != rawKey ? RunCommandKey(key, visibility) : 0;
}

int CSongSelectDlg::RunCommandKey(int key, int& visibility) {
  // An empty slot is no key: 0 never matches it.
  const auto matches = [&](std::size_t slot) {
    return slot < keys_.Keys.size() && keys_.Keys[slot] != 0 && keys_.Keys[slot] == key;
  };
  for (const CommandKeyRow& row : kCommandKeyRows) {
    bool hit = false;
    switch (row.command) {
      case Command::TipDialog: hit = key == kKeyF1 && keys_.KeyMapKind == 0; break;
      case Command::Back: hit = key == kKeyBackspace || matches(row.slot); break;
      // The record key is no command unless recording is on and the recorder exists.
      case Command::Record: hit = matches(row.slot) && other_.RecordingEnabled && recorder_; break;
      default: hit = matches(row.slot) || matches(row.otherSlot); break;
    }
    if (!hit) continue;

    visibility = row.visibility;
    switch (row.command) {
      case Command::TipDialog: if (owner_) owner_->ShowTipDialog(); break;
      case Command::Quit: if (owner_) owner_->PostQuitRequest(); break;
      case Command::MainMenu:
        SetCurrentLevel(0);
        for (std::u16string& typed : typed_) typed.clear();
        SetExtraFilter({}, 0, 0);
        Redraw();
        break;
      case Command::ClearRequests:
        QueueClear();
        if (popups_) popups_->ShowMessage(u"成功清除点播列表!");
        Redraw();
        break;
      case Command::Stop: if (owner_) owner_->Stop(); break;
      case Command::TogglePause: if (owner_) owner_->TogglePause(); break;
      case Command::Replay: if (owner_) owner_->Replay(); break;
      case Command::SwitchVocal: if (owner_) owner_->SwitchVocal(); break;
      case Command::VolumeUp: if (owner_) owner_->StepVolume(+1); break;
      case Command::VolumeDown: if (owner_) owner_->StepVolume(-1); break;
      case Command::MicUp: if (owner_) owner_->StepMic(+1); break;
      case Command::MicDown: if (owner_) owner_->StepMic(-1); break;
      case Command::Mute: if (owner_) owner_->ToggleMute(1); break;
      case Command::TvOutput: if (owner_) owner_->ToggleTvOutput(0); break;
      case Command::Rewind: if (owner_) owner_->Seek(-8000); break;
      case Command::Forward: if (owner_) owner_->Seek(+8000); break;
      case Command::Back: visibility = BackCommand(); break;
      case Command::DeletePage: OpenQueuePage(records::EndQueueDelete); break;
      case Command::FrontPage: OpenQueuePage(records::EndQueueFront); break;
      case Command::PageUp: StepPage(-1); break;
      case Command::PageDown: StepPage(+1); break;
      case Command::Shortcut: {
        // The keys go to the main menu and pick its item as if pressed; without a main-menu key
        // the digits would act on whatever page is open, so nothing is sent.
        const int mainMenu = keys_.Keys[records::KeyMainMenu];
        if (mainMenu == 0) break;
        OnKey(mainMenu);
        for (char digit : row.keys) OnKey(digit);
        break;
      }
      case Command::Applause: PlayVenueSound("applause.wav"); break;
      case Command::Boo: PlayVenueSound("boo.wav"); break;
      case Command::Record: ToggleRecording(); break;
    }
    return 1;
  }
  return 0;
}

int CSongSelectDlg::BackCommand() {
  MenuPage& current = levels_[static_cast<std::size_t>(currentLevel_)];
  if (current.IsEnd && IsTextPage(current.EndType) && (!typed_[0].empty() || !typed_[1].empty())) {
    std::u16string& text = typed_[1].empty() ? typed_[0] : typed_[1];
    text.pop_back();
    Redraw();
    return kCommandShows;
  }
  if (current.IsEnd && current.EndType == kInitialPageKind && (!typed_[2].empty() || !typed_[3].empty())) {
    std::u16string& text = typed_[3].empty() ? typed_[2] : typed_[3];
    text.pop_back();
    Redraw();
    return kCommandShows;
  }
  // Leaving a filter page keeps the filter it set for the list below it.
  if (!(current.IsEnd && (current.EndType == kWordCountPageKind || current.EndType == kInitialPageKind))) {
    SetExtraFilter({}, 0, 0);
    typed_[2].clear();
    typed_[3].clear();
  }
  int visibility = kCommandShows;
  if (currentLevel_ == 0) {
    visibility = kCommandHides;
  } else {
    --currentLevel_;
  }
  const MenuPage& now = levels_[static_cast<std::size_t>(currentLevel_)];
  pageNumber_ = now.IsEnd && now.EndType == records::EndSingerList ? savedSingerPage_ : 1;
  Redraw();
  return visibility;
}

void CSongSelectDlg::OpenQueuePage(int kind) {
  SetCurrentLevel(0);
  MenuPage& page = levels_[1];
  page = MenuPage();
  page.IsEnd = 1;
  page.EndType = kind;
  // An end page's keys select the siblings of the level below it: the root's items.
  page.KeyPath = levels_[0].KeyPath;
  if (!OpenPage(page, kind)) return;
  SetCurrentLevel(1);
  Redraw();
}

void CSongSelectDlg::StepPage(int step) {
  if (pendingCounts_.Count() > kPendingCountsBeforeFlush) FlushPlayCounts();
  // No bounds here: the list pages wrap the number when they draw.
  pageNumber_ += step;
  Redraw();
}

void CSongSelectDlg::PlayVenueSound(const char* name) {
  if (!owner_) return;
  const std::filesystem::path file = std::filesystem::path(owner_->ProgramFolder()) / name;
  const std::filesystem::path found = system::FindIgnoringCase(file);
  owner_->PlaySoundFile(found.empty() ? file : found);
}

void CSongSelectDlg::ToggleRecording() {
  CWaveRecorderWnd& recorder = recorder_->Recorder();
  if (recording_) {
    recorder.Stop();
    recording_ = false;
    if (owner_) owner_->ShowBlinking(kRecordingText, 0);
    return;
  }
  const bool wasCapturing = recorder.GetState() == CWaveRecorderWnd::State::Capturing;
  if (!recorder.StartCapture(1, 88200, 16)) return;
  const std::string machineId = owner_ ? owner_->MachineId() : std::string();
  const SystemTime now = owner_ ? owner_->LocalNow() : SystemTime::LocalNow();
  if (!recorder.StartRecording(0, RecordingFileName(other_.RecordingFolder, machineId, now))) {
    // No file to write: the capture this press started is not left running for nothing.
    if (!wasCapturing) recorder.Stop();
    return;
  }
  recording_ = true;
  if (owner_) owner_->ShowBlinking(kRecordingText, 1);
}

void CSongSelectDlg::OnMessage(unsigned message) {
  if (message == kWmRedrawScreen) Redraw();
}

void CSongSelectDlg::ShowPopupMenu() {
  if (!other_.RightClickMenu || !screenWindow_) return;
  screenWindow_->TrackPopupMenu(kPopupMenu, screenWindow_->CursorPos());
  Redraw();
}

void CSongSelectDlg::OnMenuCommand(int id) {
  for (const PopupMenuEntry& entry : kPopupMenu) {
    if (entry.id == 0 || entry.id != id) continue;
    if (id == kMenuQuit) {
      if (owner_) owner_->PostQuitRequest();
      return;
    }
    // An entry whose slot is empty sends nothing (a 0 would be no key at all).
    if (const int key = keys_.Keys[entry.slot]; key != 0) OnKey(key);
    return;
  }
}

}  // namespace zr::player
