/*
 * Stages output under the target's name plus ".part" and the process id, renames it over the
 * target on Commit, and lets the destructor delete the staged file unless Commit succeeded.
 */
#include "platform/system/staged_file.h"

#include <unistd.h>

#include <string>

namespace zr::system {

CStagedFile::CStagedFile(std::filesystem::path target)
    : target_(std::move(target)), staging_(target_.string() + ".part" + std::to_string(::getpid())) {}

CStagedFile::~CStagedFile() {
  std::error_code ignored;
  if (!committed_) std::filesystem::remove(staging_, ignored);
}

bool CStagedFile::Commit(std::error_code& error) {
  error.clear();
  std::filesystem::rename(staging_, target_, error);
  committed_ = !error;
  return committed_;
}

}  // namespace zr::system
