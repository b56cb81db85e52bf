#pragma once

#include <QString>
#include <string>

// A file written beside its target under a short temporary name and renamed over it once
// complete, so a failure never leaves a half-written file and never harms the old one.
class StagedFile {
 public:
  enum class Access {
    Export,   // the user's umask; a replaced file keeps its own permissions
    Private,  // the owner only (0600): databases and their backups
  };

  // Reserves the temporary file in the target's folder; throws when that folder is not writable.
  StagedFile(const QString& target, Access access);
  // Removes the temporary file unless commit() succeeded.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const QString& temp_path() const { return temp_path_; }
  // The temporary path in the file system's encoding, for C libraries.
  std::string temp_path_native() const;
  // Sets the permissions and renames the file into place; throws on failure.
  void commit();

 private:
  QString target_;
  QString temp_path_;
  Access access_;
  bool committed_ = false;
};
