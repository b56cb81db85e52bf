#include "database/shop_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "database/connection.h"
#include "database/failure.h"
#include "database/raw_sql.h"

namespace {

// "KPmv" in the header's application id; the header's user version holds the day, YYYYMMDD.
constexpr std::uint32_t kMovedMark = 0x4B506D76;

std::uint32_t big_endian(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
}

}  // namespace

std::optional<std::string> shop_moved_on(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  unsigned char header[100];
  const bool whole = ::pread(fd, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
  ::close(fd);
  if (!whole || big_endian(header + 68) != kMovedMark) return std::nullopt;
  const std::uint32_t day = big_endian(header + 60);
  char text[16];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u", day / 10000, day / 100 % 100, day % 100);
  return std::string(text);
}

void mark_shop_moved(Connection& file, const std::string& day) {
  const std::string digits = day.substr(0, 4) + day.substr(5, 2) + day.substr(8, 2);
  RawSql::execute(file, "PRAGMA application_id = " + std::to_string(kMovedMark));
  RawSql::execute(file, "PRAGMA user_version = " + std::to_string(std::stoul(digits)));
}

std::string moved_message(const std::string& day) {
  return "This shop's data moved to a database server on " + day +
         ". Set KARVEL_DATABASE as README's Several tills section shows.";
}

ShopFileHold::ShopFileHold(const std::string& path, bool exclusive) {
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return;  // no file yet: nobody can hold it
  // flock() locks are apart from SQLite's own byte-range locks on the same file.
  if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) return;
  ::close(fd_);
  fd_ = -1;
  if (exclusive)
    throw DbError(DbFailure::other, path +
                                        " is open in a running Karvel Pro: close every till "
                                        "that uses it, then import again");
  throw DbError(DbFailure::moved,
                "This shop is being moved to a database server. Start the program again when "
                "the move has finished, with KARVEL_DATABASE set as README's Several tills "
                "section shows.");
}

ShopFileHold::~ShopFileHold() {
  // Closing a descriptor of the file drops the process's SQLite locks on it too, so a hold
  // goes only when no connection to the file is open.
  if (fd_ >= 0) ::close(fd_);
}
