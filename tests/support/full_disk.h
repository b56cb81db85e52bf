#pragma once

#include <QString>
#include <string>

// Makes the current working directory a place where files can no longer grow: as root a small
// file system of its own, filled up to `free_bytes` (writes fail with "No space left on
// device"); otherwise the process's file-size limit (writes fail with "File too large").
// Files the test writes before fill() stay readable. The directory is left as it was.
class FullDisk {
 public:
  FullDisk();
  ~FullDisk();
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  // Takes the room away, leaving about `free_bytes`.
  void fill(long free_bytes = 0);
  // The system's words for the failure that a write now meets.
  std::string reason() const;

 private:
  QString folder_;
  QString previous_dir_;
  bool mounted_ = false;
  bool limited_ = false;
};
