// The splitter's window: pick a GIF and an output folder, choose the background of transparent
// areas, split. The work itself is done by the plain functions of app/splitter.h.
#pragma once

#include <QColor>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "framecut/gif/gif.h"
#include "framecut/ui/file_op.h"

namespace Ui {
class frmMain;
}

namespace zr::framecut {

class frmMain : public QWidget {
  Q_OBJECT

 public:
  /// What the window asks of the desktop; empty members take the real dialogs and browser.
  struct Desktop {
    std::unique_ptr<cFileOP> file_op;
    std::function<std::optional<QColor>(QWidget* owner)> choose_color;
    std::function<void(const QString& address)> open_address;
  };

  /// `site` is the address of the maker's site that the two link labels open pages of.
  explicit frmMain(Desktop desktop = {}, QString site = {}, QWidget* parent = nullptr);
  ~frmMain() override;

  const std::string& GifPath() const { return gif_path_; }
  const std::string& OutputFolder() const { return output_folder_; }
  RgbColor BackgroundColor() const;

  static bool IsChineseSystem();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnChooseGif();
  void OnChooseFolder();
  void UpdateAutoOutputFolder();
  void OnSingleBkColorClicked();
  void OnPickColor();
  void OnSplit();
  void OnAbout();
  void SetPickedColor(const QColor& color);
  void SetInputsEnabled(bool enabled);
  void SizeFromFontMetrics();

  std::unique_ptr<Ui::frmMain> ui_;
  Desktop desktop_;
  QString update_page_;
  QString more_page_;
  cGIF reader_;
  std::string gif_path_;
  std::string output_folder_;
  QColor picked_color_{Qt::black};
  bool splitting_ = false;
  bool close_after_split_ = false;
  std::vector<QWidget*> enabled_before_split_;
};

}  // namespace zr::framecut
