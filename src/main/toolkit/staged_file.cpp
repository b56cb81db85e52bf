#include "main/toolkit/staged_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

StagedFile::StagedFile(const QString& target, Access access)
    : target_(QFileInfo(target).absoluteFilePath()), access_(access) {
  // A short name, so that any legal target name still leaves room for it.
  QTemporaryFile reserve(QFileInfo(target_).absolutePath() + "/.kv-XXXXXX");
  reserve.setAutoRemove(false);
  if (!reserve.open())
    throw std::runtime_error("cannot write in " + QFileInfo(target_).absolutePath().toStdString() +
                             ": " + reserve.errorString().toStdString());
  temp_path_ = reserve.fileName();
  reserve.close();
}

StagedFile::~StagedFile() {
  if (!committed_) QFile::remove(temp_path_);
}

std::string StagedFile::temp_path_native() const {
  return QFile::encodeName(temp_path_).toStdString();
}

void StagedFile::commit() {
  const std::string temp = temp_path_native();
  const std::string target = QFile::encodeName(target_).toStdString();
#ifdef Q_OS_UNIX
  // The temporary file was made for the owner alone; an export gets what a new file of the
  // user's would get, or keeps the permissions of the file it replaces.
  if (access_ == Access::Export) {
    mode_t mode;
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
    if (::chmod(temp.c_str(), mode) != 0)
      throw std::runtime_error("cannot set the permissions of " + target_.toStdString());
  } else {
    ::chmod(temp.c_str(), 0600);
  }
  // The content reaches the disk before the name points at it, so a power cut leaves the old
  // file or the new one, never an empty one.
  const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
#endif
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (ec) throw std::runtime_error("cannot save " + target_.toStdString() + ": " + ec.message());
  committed_ = true;
}
