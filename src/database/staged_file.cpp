#include "database/staged_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

namespace {

std::string native(const QString& path) { return QFile::encodeName(path).toStdString(); }

std::string reason(int error) { return std::strerror(error); }

#ifdef Q_OS_UNIX
int write_some(int fd, const char* data, std::size_t size) {
  return static_cast<int>(::write(fd, data, size));
}
int sync_file(int fd) { return ::fsync(fd); }
int close_file(int fd) { return ::close(fd); }
#else
int write_some(int fd, const char* data, std::size_t size) {
  return ::_write(fd, data, static_cast<unsigned>(std::min<std::size_t>(size, 1u << 30)));
}
int sync_file(int fd) { return ::_commit(fd); }
int close_file(int fd) { return ::_close(fd); }
#endif

// A hidden name in `folder` that nothing has yet, made and opened for writing by the owner.
int open_hidden(const QString& folder, std::string& name) {
#ifdef Q_OS_UNIX
  // A short name, so that any legal target name still leaves room for it.
  std::string pattern = native(folder) + "/.kv-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) name = pattern;
  return fd;
#else
  QTemporaryFile reserve(folder + "/.kv-XXXXXX");
  reserve.setAutoRemove(false);
  if (!reserve.open()) {
    errno = EACCES;
    return -1;
  }
  name = native(reserve.fileName());
  reserve.close();
  return ::_open(name.c_str(), _O_WRONLY | _O_BINARY | _O_TRUNC);
#endif
}

#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
// Removes the hidden files in `folder` that a writer killed before it finished left behind:
// their names carry the process id, and that process no longer runs.
void remove_files_of_ended_writers(const QString& folder) {
  static const QRegularExpression pattern(QStringLiteral("^\\.kv-(\\d+)-\\d+$"));
  for (const QString& name : QDir(folder).entryList({QStringLiteral(".kv-*")},
                                                    QDir::Files | QDir::Hidden | QDir::System)) {
    const auto match = pattern.match(name);
    if (!match.hasMatch()) continue;
    const pid_t pid = match.captured(1).toInt();
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink(native(folder + QLatin1Char('/') + name).c_str());
  }
}
#endif

}  // namespace

StagedFile::StagedFile(const QString& target, Access access)
    : target_(QFileInfo(target).absoluteFilePath()), access_(access) {
  const QString folder = QFileInfo(target_).absolutePath();
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
  // Unnamed until it is complete; it gets a name through /proc, so both must be there.
  if (::access("/proc/self/fd", X_OK) == 0) {
    fd_ = ::open(native(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    unnamed_ = fd_ >= 0;
  }
#endif
  if (fd_ < 0) fd_ = open_hidden(folder, temp_);
  if (fd_ < 0)
    throw std::runtime_error("cannot write in " + folder.toStdString() + ": " + reason(errno));
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) close_file(fd_);
  if (!committed_ && !temp_.empty()) std::remove(temp_.c_str());
}

std::string StagedFile::write_path() const {
  if (unnamed_ && temp_.empty()) return "/proc/self/fd/" + std::to_string(fd_);
  return temp_;
}

const std::string& StagedFile::hidden_name() {
#if defined(Q_OS_LINUX) && defined(O_TMPFILE)
  if (unnamed_ && temp_.empty()) {
    remove_files_of_ended_writers(QFileInfo(target_).absolutePath());
    const std::string folder = native(QFileInfo(target_).absolutePath());
    const std::string from = write_path();
    for (int attempt = 0; temp_.empty(); ++attempt) {
      std::string name =
          folder + "/.kv-" + std::to_string(::getpid()) + "-" + std::to_string(attempt);
      if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        temp_ = std::move(name);
      else if (errno != EEXIST || attempt > 100)
        throw std::runtime_error("cannot save " + target_.toStdString() + ": " + reason(errno));
    }
  }
#endif
  return temp_;
}

void StagedFile::fail_write(int error) const {
  throw std::runtime_error("cannot write " + target_.toStdString() + ": " + reason(error));
}

void StagedFile::write(const char* data, std::size_t size) {
  while (size > 0) {
    const int n = write_some(fd_, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fail_write(errno);
    // A write that takes nothing at all only happens on a full device.
    if (n == 0) fail_write(ENOSPC);
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

void StagedFile::close_checked() {
  const int fd = fd_;
  fd_ = -1;
  if (close_file(fd) != 0) fail_write(errno);
}

void StagedFile::commit() {
  const std::string target = native(target_);
#ifdef Q_OS_UNIX
  // The file was made for the owner alone; an export gets what a new file of the user's would
  // get, or keeps the permissions of the file it replaces.
  mode_t mode = 0600;
  if (access_ == Access::Export) {
    struct stat existing;
    if (::stat(target.c_str(), &existing) == 0) {
      mode = existing.st_mode & 07777;
    } else {
      const mode_t mask = ::umask(0);
      ::umask(mask);
      mode = 0666 & ~mask;
    }
  }
  if (::fchmod(fd_, mode) != 0)
    throw std::runtime_error("cannot set the permissions of " + target_.toStdString() + ": " +
                             reason(errno));
#endif
  // The content reaches the disk before the name points at it, so a power cut leaves the old
  // file or the new one, never an empty one; a full disk found this late is still a failure.
  if (sync_file(fd_) != 0) fail_write(errno);
  // A name can only be given where none is: a fresh hidden one, at once renamed over the target.
  hidden_name();
  close_checked();
  std::error_code ec;
  std::filesystem::rename(temp_, target, ec);
  if (ec) throw std::runtime_error("cannot save " + target_.toStdString() + ": " + ec.message());
  committed_ = true;
  temp_.clear();
}
