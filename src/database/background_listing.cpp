/*
 * Runs one query either on a thread started by the constructor or inside take(), with join() as
 * the only synchronisation for table_ and failure_.
 */
#include "database/background_listing.h"

#include <utility>

#include "database/connection.h"

BackgroundListing::BackgroundListing(std::string sql, std::vector<Value> params, int columns)
    : sql_(std::move(sql)), params_(std::move(params)), table_(columns) {
  if (database_setting().empty()) thread_ = std::thread([this] { read(true); });
}

BackgroundListing::~BackgroundListing() {
  // Destroying a joinable std::thread ends the program, so a listing that was never taken is
  // waited for here.
  if (thread_.joinable()) thread_.join();
}

void BackgroundListing::read(bool file) noexcept {
  try {
    auto conn = file ? Connection(kDatabaseFile) : get_connection();
    conn.query_into(sql_, params_, table_);
  } catch (...) {
    failure_ = std::current_exception();
  }
}

CellTable BackgroundListing::take() {
  if (thread_.joinable())
    thread_.join();
  else
    read(false);
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  // Moves the rows out, so take() is meant to be called once.
  return std::move(table_);
}
