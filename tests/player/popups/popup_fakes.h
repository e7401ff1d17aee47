// A popup window and a popup owner that write what they were asked into a log.
#pragma once

#include <string>
#include <vector>

#include "app/player_fakes.h"
#include "player/popups/popup_window.h"

namespace zr::player::testing {

// Keeps the last rectangle and the shown state in public fields and logs each move, show and hide.
// Tests can then check both the end state and the order of calls. Invalidations are only counted,
// not logged.
class FakePopupWindow : public IPopupWindow {
 public:
  explicit FakePopupWindow(Log& log) : log_(log) {}
  void Move(const ScreenRect& rect) override {
    this->rect = rect;
    log_.push_back("popup.Move " + Text(rect));
  }
  void SetShown(bool on) override {
    shown = on;
    log_.push_back(on ? "popup.Show" : "popup.Hide");
  }
  void Invalidate() override { ++invalidations; }

  ScreenRect rect;
  bool shown = false;
  int invalidations = 0;

 private:
  Log& log_;
};

// Writes each forwarded key and each hidden notice to the same log as the window and timer fakes,
// so their relative order shows.
class FakePopupOwner : public IPopupOwner {
 public:
  explicit FakePopupOwner(Log& log) : log_(log) {}
  void OnPopupKey(int key) override { log_.push_back("owner.Key " + std::to_string(key)); }
  void OnPopupHidden() override { log_.push_back("owner.PopupHidden"); }

 private:
  Log& log_;
};

}  // namespace zr::player::testing
