#pragma once

#include <optional>
#include <string>

class Connection;

// The shop file's own marks, outside its tables: that the shop moved to a server, and that a
// running program has it open.

// The day (YYYY-MM-DD) the shop in `path` was copied onto a server and marked as moved, or
// nothing when it was not (or there is no such file). Reads the file's header only.
std::optional<std::string> shop_moved_on(const std::string& path);
// Marks the shop file open on `file` as moved on `day` (YYYY-MM-DD), inside the transaction
// that is open on it; no table changes.
void mark_shop_moved(Connection& file, const std::string& day);
// What the program says when it is started on a moved shop file.
std::string moved_message(const std::string& day);

// Held by every running program on its shop file, and exclusively by the import: a shop is
// never copied while a till uses it, and no till starts during the copy. Released with the
// process, or when the holder goes.
class ShopFileHold {
 public:
  // Throws DbError when the other side holds the file.
  ShopFileHold(const std::string& path, bool exclusive);
  ~ShopFileHold();
  ShopFileHold(const ShopFileHold&) = delete;
  ShopFileHold& operator=(const ShopFileHold&) = delete;
  // False when there was no file to hold yet.
  bool holds() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};
