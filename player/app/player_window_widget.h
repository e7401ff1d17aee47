// The main window on screen: a frameless window that hosts the video, paints the backdrop and
// hands keys, mouse, size and the engine's posted messages to CZRPlayerDlg.
#pragma once

#include <functional>

#include "platform/widgets/video_widget.h"
#include "player/app/player_window.h"

class CZRPlayerDlg;

class CPlayerWindowWidget : public zr::widgets::CVideoWidget, public IPlayerWindow {
  Q_OBJECT

 public:
  CPlayerWindowWidget();
  ~CPlayerWindowWidget() override;

  /// The plain class this window shows; its OnDestroy runs when the window closes.
  void SetDialog(CZRPlayerDlg* dialog);
  /// Called once the window has ended (after the dialog's OnDestroy).
  void SetOnEnded(std::function<void()> onEnded) { onEnded_ = std::move(onEnded); }

  // IPlayerWindow
  media::IOwnerWindow* Owner() override { return this; }
  std::vector<MonitorInfo> Monitors() const override;
  ScreenRect Maximised() const override;
  void Place(const ScreenRect& rect, bool topMost) override;
  void Invalidate() override;
  void SetCaption(const std::u16string& caption) override;
  void BringToFront() override;
  void TakeFocus() override;
  void EndDialog() override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void UpdateCursor();
  /// The window menu with the about box.
  void ShowWindowMenu();

  CZRPlayerDlg* dialog_ = nullptr;
  std::function<void()> onEnded_;
  bool ended_ = false;
};
