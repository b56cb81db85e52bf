/*
 * Moves the process into a new folder "disk" and, on fill(), takes away the room to write. Whether
 * the constructor could mount a tmpfs there decides how fill(), reason() and the destructor work.
 */
#include "support/full_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

namespace {
rlimit saved_limit{};
}

FullDisk::FullDisk() {
  previous_dir_ = QDir::currentPath();
  folder_ = QDir::current().filePath("disk");
  QDir().mkpath(folder_);
  const QByteArray where = QFile::encodeName(folder_);
  if (::geteuid() == 0 &&
      ::mount("tmpfs", where.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=2m,mode=0700") == 0)
    mounted_ = true;
  QDir::setCurrent(folder_);
}

FullDisk::~FullDisk() {
  if (limited_) ::setrlimit(RLIMIT_FSIZE, &saved_limit);
  QDir::setCurrent(previous_dir_);
  // Comes after leaving the folder and before removing it; MNT_DETACH lets it succeed even while
  // files there are open.
  if (mounted_) ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
  QDir(folder_).removeRecursively();
}

void FullDisk::fill(long free_bytes) {
  if (!mounted_) {
    // Growing a file past the limit raises SIGXFSZ, which would end the test run.
    std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &saved_limit);
    rlimit small = saved_limit;
    // Only the soft limit drops, so the destructor may raise it again without privileges. It holds
    // for each file, not for their sum.
    small.rlim_cur = static_cast<rlim_t>(free_bytes);
    ::setrlimit(RLIMIT_FSIZE, &small);
    limited_ = true;
    return;
  }
  const int fd = ::open(".filler", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<char> block(4096, 'x');
  for (;;) {
    struct statvfs fs {};
    ::fstatvfs(fd, &fs);
    // Checked before each block, so less than `free_bytes` may remain: for 10000, 12288 free bytes
    // become 8192.
    if (static_cast<long>(fs.f_bavail * fs.f_frsize) <= free_bytes) break;
    if (::write(fd, block.data(), block.size()) <= 0) break;
  }
  ::fsync(fd);
  ::close(fd);
}

std::string FullDisk::reason() const { return std::strerror(mounted_ ? ENOSPC : EFBIG); }
