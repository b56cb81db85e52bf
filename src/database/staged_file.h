#pragma once

#include <QString>
#include <cstddef>
#include <string>

// A file written beside its target and given the target's name only once it is complete, so a
// failure never leaves a half-written file and never harms the old one. On Linux the file has
// no name at all until then, so not even a crash leaves it behind; elsewhere it is a short
// hidden name that the destructor removes.
class StagedFile {
 public:
  enum class Access {
    Export,   // the user's umask; a replaced file keeps its own permissions
    Private,  // the owner only (0600): databases and their backups
  };

  // Opens the file in the target's folder; throws when that folder is not writable.
  StagedFile(const QString& target, Access access);
  // Discards the file unless commit() succeeded.
  ~StagedFile();
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // A name under which a C library can open the file for writing (it reaches the same file).
  std::string write_path() const;
  // Gives the file its hidden name now, for a library that resolves the name it is given
  // before it opens it; a crash from here on may leave that hidden file behind, and the next
  // hidden name given in the folder removes it once its writer no longer runs.
  const std::string& hidden_name();
  // Appends bytes; throws with the system's reason ("No space left on device").
  void write(const char* data, std::size_t size);
  // Writes everything to the disk, sets the permissions and puts the file in place of the
  // target; throws with the system's reason on any failure, the old target then untouched.
  void commit();

 private:
  [[noreturn]] void fail_write(int error) const;
  void close_checked();

  QString target_;
  std::string temp_;  // the hidden name, while one exists
  int fd_ = -1;
  bool unnamed_ = false;
  Access access_;
  bool committed_ = false;
};
