#pragma once

#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "database/cell_table.h"
#include "database/value.h"

// Reads a listing on a thread of its own, on a connection of its own, while the caller builds
// the widgets that will show it; take() waits for the rows, or throws what the read threw. On
// the server the process keeps its sessions for one thread, so there the read runs in take().
class BackgroundListing {
 public:
  BackgroundListing(std::string sql, std::vector<Value> params, int columns);
  ~BackgroundListing();
  BackgroundListing(const BackgroundListing&) = delete;
  BackgroundListing& operator=(const BackgroundListing&) = delete;

  CellTable take();

 private:
  void read(bool file) noexcept;

  std::string sql_;
  std::vector<Value> params_;
  CellTable table_;
  std::exception_ptr failure_;
  std::thread thread_;
};
