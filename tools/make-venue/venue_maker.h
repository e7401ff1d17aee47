// Making a new venue folder, step by step, as the installer does on the venue PCs. A step that
// fails ends the run with a message, and everything the earlier steps made is taken away again,
// so a failed run leaves nothing behind that would block the next one.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace zr::tools {

class CVenueMaker {
 public:
  /// The venue folder to make, as given on the command line (any bytes).
  explicit CVenueMaker(std::filesystem::path venue);
  ~CVenueMaker();
  CVenueMaker(const CVenueMaker&) = delete;
  CVenueMaker& operator=(const CVenueMaker&) = delete;

  /// A step of a caller's after the venue's own: it fills the new venue, calls OnFailure for
  /// what it makes and ends with Fail(message) when it cannot go on.
  using ExtraStep = std::function<bool(CVenueMaker&)>;

  /// Runs every step in order, then `extra` when given. True when the venue is complete;
  /// otherwise Error() says why and what was made is gone.
  bool Run(const ExtraStep& extra = {});
  const std::string& Error() const { return error_; }
  /// The venue folder, absolute and normalised (after Run has begun).
  const std::filesystem::path& Venue() const { return venue_; }
  /// The venue's database password, deciphered (after the venue's own steps).
  const std::string& Password() const { return password_; }
  /// The recording folder stored in the venue's settings (after the venue's own steps).
  const std::u16string& RecordingFolder() const { return recording_folder_; }

  /// Ends the run: records `message` and takes away what was made. Returns false.
  bool Fail(std::string message);
  /// Makes `folder` when it is missing and remembers to remove it should a later step fail.
  bool MakeFolder(const std::filesystem::path& folder);
  /// Remembers `undo` to run, latest first, should a later step fail.
  void OnFailure(std::function<void()> undo) { undo_.push_back(std::move(undo)); }

 private:
  // The steps, in the order Run takes them. A new step is a member here and a line in Run.
  bool CheckVenueName();
  bool CheckNothingInTheWay();
  bool MakeFolders();
  bool MakeDatabase();
  bool MakeDefaultSkin();
  bool MakeSounds();
  bool RecordInstalledFolder();

  void Undo();

  std::filesystem::path venue_;
  std::string password_;  // the venue's database password, deciphered
  std::u16string recording_folder_;
  std::string error_;
  std::vector<std::function<void()>> undo_;
  bool done_ = false;
};

}  // namespace zr::tools
