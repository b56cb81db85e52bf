#include "database/transfer.h"

#include <QDate>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <limits>
#include <stdexcept>
#include <vector>

#include "database/database.h"
#include "database/schema.h"
#include "database/shop_file.h"
#include "database/statements.h"

namespace {

using sql::TableCopy;

// Copies one table in pieces of a few thousand rows by id, so a million sales never sit in
// memory at once. Every id a table can hold is copied, the lowest and the highest too.
std::int64_t copy_table(Connection& from, Connection& to, const TableCopy& t) {
  std::int64_t copied = 0;
  Value next = std::numeric_limits<std::int64_t>::min();
  for (bool more = true; more;) {
    CellTable rows(t.columns());
    from.query_into(t.read, {next}, rows);
    if (rows.empty()) break;
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
      Row row = rows.row(r);
      try {
        to.execute(t.write, row);
      } catch (const DbError& e) {
        throw DbError(e.kind(),
                      std::string(t.name()) + " row " + display_text(row[0]) + ": " + e.what());
      }
      const auto id = std::get<std::int64_t>(row[0]);
      more = id != std::numeric_limits<std::int64_t>::max();
      next = id + (more ? 1 : 0);
    }
    copied += static_cast<std::int64_t>(rows.row_count());
  }
  return copied;
}

std::int64_t row_count(Connection& conn, const TableCopy& t) {
  return std::get<std::int64_t>(conn.query(t.count)[0][0]);
}

// A text the file holds as it was written, which the server takes only as UTF-8. Only texts
// with a byte beyond ASCII need reading.
bool is_utf8(const std::string& text) {
  QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  [[maybe_unused]] const QString decoded = decoder.decode(QByteArrayView(text));
  return !decoder.hasError();
}

void refuse_what_the_server_cannot_hold(Connection& file) {
  std::vector<std::string> found;
  std::int64_t count = 0;
  const auto add = [&](const sql::ColumnCheck& check, const Row& row, const std::string& what) {
    if (++count <= 20)
      found.push_back(std::string(check.table) + " row " + display_text(row[0]) + ": " +
                      check.column + " " + what);
  };
  using Finds = sql::ColumnCheck::Finds;
  std::vector<std::string> absent;
  for (const TableCopy& t : sql::table_copies())
    if (!shop_has(file, t)) absent.push_back(t.name());
  for (const sql::ColumnCheck& check : sql::column_checks()) {
    if (std::find(absent.begin(), absent.end(), check.table) != absent.end()) continue;
    for (const Row& row : file.query(check.sql)) {
      switch (check.finds) {
        case Finds::not_a_number:
          add(check, row, "is " + display_text(row[1]));
          break;
        case Finds::infinite:
          add(check, row, "is infinite, which the server cannot store");
          break;
        case Finds::nul:
          add(check, row, "holds a NUL character, which the server cannot store");
          break;
        case Finds::beyond_ascii:
          if (const auto* text = std::get_if<std::string>(&row[1]); text && !is_utf8(*text))
            add(check, row, "is no UTF-8 text, which the server cannot store");
          break;
      }
    }
  }
  if (found.empty()) return;
  std::string message = std::to_string(count) +
                        " values in the file cannot go onto the server; correct them in the "
                        "file (README's Several tills section shows how to find them), then "
                        "import again:";
  for (const std::string& line : found) message += "\n  " + line;
  if (count > 20) message += "\n  and " + std::to_string(count - 20) + " more";
  throw std::runtime_error(message);
}

std::int64_t server_sequence(Connection& server, const char* table) {
  const auto found = server.query(sql::snapshot_last_id, {std::string(table)});
  if (found.empty() || is_null(found[0][0])) return 0;
  return std::get<std::int64_t>(found[0][0]);
}

}  // namespace

void snapshot_server_to_file(const std::string& file) {
  Connection server = get_connection();
  if (server.engine() != Engine::server) throw std::logic_error("not connected to a server");
  server.begin_reading();
  Connection copy(file);
  // A new file nobody else opens: no journal while it is written; it is synced as a whole.
  copy.execute(sql::snapshot_journal_off);
  copy.execute(sql::snapshot_sync_off);
  create_file_tables(copy);
  copy.begin();
  for (const TableCopy& t : sql::table_copies()) {
    if (!shop_has(server, t)) continue;
    if (t.later()) create_later_table(copy, *t.table);
    copy_table(server, copy, t);
    // Ids the server gave out and then lost with their rows are not given out again.
    const std::string name = t.name();
    if (name == "settings") continue;
    const std::int64_t given = server_sequence(server, t.name());
    copy.execute(sql::snapshot_counter_add, {name, name});
    copy.execute(sql::snapshot_counter_raise, {given, name});
  }
  // Built once over the copied rows, not row by row.
  create_file_indexes(copy);
  copy.commit();
}

namespace {

// Copies every row in one transaction, which holds the import's lock until it ends.
std::int64_t copy_shop(Connection& source, Connection& server) {
  server.begin();
  server.query(sql::import_lock);
  server.execute(sql::import_tables_lock);
  if (std::get<std::int64_t>(server.query(sql::import_rows_found)[0][0]) > 0)
    throw std::runtime_error("the server's database already holds a shop; nothing was imported");
  // The first start's seed rows give way to the shop's own.
  server.execute(sql::import_seed_users_clear);
  server.execute(sql::import_seed_settings_clear);
  std::int64_t copied = 0;
  for (const TableCopy& t : sql::table_copies()) {
    if (!shop_has(source, t)) continue;
    if (t.later()) create_later_table(server, *t.table);
    copied += copy_table(source, server, t);
    const std::int64_t in_file = row_count(source, t);
    const std::int64_t on_server = row_count(server, t);
    if (in_file != on_server)
      throw std::runtime_error(std::string(t.name()) + ": " + std::to_string(in_file) +
                               " rows in the file but " + std::to_string(on_server) +
                               " copied; nothing was imported");
    if (std::string(t.name()) == "settings") continue;
    server.query(t.counter_follow);
  }
  // A shop file without its settings row still starts with one.
  server.execute(sql::settings_seed, {std::string("Professional Karvel")});
  server.commit();
  return copied;
}

void mark_moved(Connection& source, const std::string& file, const std::string& shop_state) {
  try {
    mark_shop_moved(source, QDate::currentDate().toString(Qt::ISODate).toStdString());
    source.commit();
  } catch (const std::exception& e) {
    throw std::runtime_error(shop_state + ", but " + file + " could not be marked as moved (" +
                             e.what() + "): do not start the program on it again");
  }
}

// The server's database as the import found it, where the server still answers.
void drop_what_was_created() noexcept {
  try {
    drop_server_tables();
  } catch (...) {
  }
}

}  // namespace

std::int64_t import_file_to_server(const std::string& file) {
  if (!QFileInfo(QString::fromStdString(file)).isFile())
    throw std::runtime_error(file + ": no such file");
  // No till may sell into the file while it is copied, nor start on it meanwhile.
  const ShopFileHold hold(file, true);
  if (const auto day = shop_moved_on(file))
    throw std::runtime_error(file + " was moved to a database server on " + *day +
                             " already; nothing was imported");
  // One snapshot of the file for every table: its write lock is held from the first row read
  // to the mark, so no sale falls between the copy and the mark.
  Connection source(file);
  source.begin();
  refuse_what_the_server_cannot_hold(source);

  const bool created = create_tables();
  std::int64_t copied = 0;
  try {
    Connection server = get_connection();
    if (server.engine() != Engine::server)
      throw std::runtime_error(std::string(kDatabaseVariable) + " names no server");
    copied = copy_shop(source, server);
  } catch (const DbError& e) {
    if (e.kind() != DbFailure::unconfirmed) {
      if (created) drop_what_was_created();
      throw;
    }
    // The server may hold the shop: the file must not be sold into as well.
    mark_moved(source, file, "the server did not confirm the import");
    throw std::runtime_error(
        "the server did not confirm the import. " + file +
        " is marked as moved, so that no till sells into it. If the server's database holds "
        "the shop (karvel-pro-import refuses to import again, saying so), the move is done. If "
        "not, unmark the file (sqlite3 " +
        file +
        " 'PRAGMA application_id = 0') and import "
        "again");
  } catch (...) {
    if (created) drop_what_was_created();
    throw;
  }
  mark_moved(source, file, "the shop is on the server now");
  return copied;
}
