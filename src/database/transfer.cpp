#include "database/transfer.h"

#include <QFileInfo>
#include <stdexcept>
#include <vector>

#include "database/database.h"
#include "database/schema.h"
#include "database/statements.h"

namespace {

using sql::TableCopy;

// Copies one table in pieces of a few thousand rows by id, so a million sales never sit in
// memory at once.
std::int64_t copy_table(Connection& from, Connection& to, const TableCopy& t) {
  std::int64_t copied = 0;
  Value last = std::int64_t{-1} << 62;
  for (;;) {
    CellTable rows(t.columns);
    from.query_into(t.read, {last}, rows);
    if (rows.empty()) break;
    for (std::size_t r = 0; r < rows.row_count(); ++r) {
      Row row = rows.row(r);
      try {
        to.execute(t.write, row);
      } catch (const DbError& e) {
        throw DbError(e.kind(),
                      std::string(t.table) + " row " + display_text(row[0]) + ": " + e.what());
      }
      last = row[0];
    }
    copied += static_cast<std::int64_t>(rows.row_count());
  }
  return copied;
}

std::int64_t server_sequence(Connection& server, const char* table) {
  const auto found = server.query("SELECT pg_sequence_last_value(pg_get_serial_sequence($1, 'id'))",
                                  {std::string(table)});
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
  copy.execute("PRAGMA journal_mode=OFF");
  copy.execute("PRAGMA synchronous=OFF");
  create_file_tables(copy);
  copy.begin();
  for (const TableCopy& t : sql::table_copies) {
    copy_table(server, copy, t);
    // Ids the server gave out and then lost with their rows are not given out again.
    if (std::string(t.table) == "settings") continue;
    const std::int64_t given = server_sequence(server, t.table);
    copy.execute(
        "INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
        "(SELECT 1 FROM sqlite_sequence WHERE name=?)",
        {std::string(t.table), std::string(t.table)});
    copy.execute("UPDATE sqlite_sequence SET seq=max(seq, ?) WHERE name=?",
                 {given, std::string(t.table)});
  }
  copy.commit();
}

std::int64_t import_file_to_server(const std::string& file) {
  if (!QFileInfo(QString::fromStdString(file)).isFile())
    throw std::runtime_error(file + ": no such file");
  create_tables();
  Connection server = get_connection();
  if (server.engine() != Engine::server)
    throw std::runtime_error(std::string(kDatabaseVariable) + " names no server");
  server.begin();
  server.execute("LOCK TABLE users, products, customers, sales, settings IN EXCLUSIVE MODE");
  const auto count = [&](const char* statement) {
    return std::get<std::int64_t>(server.query(statement)[0][0]);
  };
  if (count("SELECT COUNT(*) FROM products") + count("SELECT COUNT(*) FROM customers") +
              count("SELECT COUNT(*) FROM sales") >
          0 ||
      count("SELECT COUNT(*) FROM users WHERE username <> 'admin'") > 0)
    throw std::runtime_error("the server's database already holds a shop; nothing was imported");
  // The first start's seed rows give way to the shop's own.
  server.execute("DELETE FROM users");
  server.execute("DELETE FROM settings");
  Connection source(file);
  std::int64_t copied = 0;
  for (const TableCopy& t : sql::table_copies) {
    copied += copy_table(source, server, t);
    if (std::string(t.table) == "settings") continue;
    server.query(std::string("SELECT setval(pg_get_serial_sequence('") + t.table +
                 "', 'id'), GREATEST((SELECT MAX(id) FROM " + t.table + "), 1), " +
                 "(SELECT MAX(id) FROM " + t.table + ") IS NOT NULL)");
  }
  // A shop file without its settings row still starts with one.
  server.execute(sql::settings_seed, {std::string("Professional Karvel")});
  server.commit();
  return copied;
}
