#include "database/statements.h"

#include <deque>
#include <string>
#include <vector>

namespace sql {

namespace {

// Every statement defined below, listed by its own definition.
std::vector<const Sql*>& defined() {
  static std::vector<const Sql*> list;
  return list;
}
struct Listed {
  explicit Listed(const Sql& statement) { defined().push_back(&statement); }
};

}  // namespace

// A statement in each engine's text; null where that engine never runs it.
#define STATEMENT(name, file, server)  \
  const Sql name{#name, file, server}; \
  const Listed name##_listed { name }
#define SAME(name, text) STATEMENT(name, text, text)
#define FILE_ONLY(name, text) STATEMENT(name, text, nullptr)
#define SERVER_ONLY(name, text) STATEMENT(name, nullptr, text)

SAME(product_listing,
     "SELECT id, name, price, stock, category FROM products WHERE deleted=0 ORDER BY id");
STATEMENT(
    product_search,
    "SELECT id, name, price, stock, category FROM products "
    "WHERE deleted=0 AND (name LIKE ? OR category LIKE ?) ORDER BY id",
    "SELECT id, name, price, stock, category FROM products "
    "WHERE deleted=0 AND (name ILIKE $1 ESCAPE '' OR category ILIKE $2 ESCAPE '') ORDER BY id");
// The same with each product's barcodes, in the order they were kept, where a shop keeps them.
STATEMENT(
    product_listing_coded,
    "SELECT id, name, price, stock, category, (SELECT group_concat(code, ', ') FROM "
    "(SELECT code FROM barcodes WHERE product_id = products.id ORDER BY id)) "
    "FROM products WHERE deleted=0 ORDER BY id",
    "SELECT id, name, price, stock, category, (SELECT string_agg(code, ', ' ORDER BY id) "
    "FROM barcodes WHERE product_id = products.id) FROM products WHERE deleted=0 ORDER BY id");
STATEMENT(product_search_coded,
          "SELECT id, name, price, stock, category, (SELECT group_concat(code, ', ') FROM "
          "(SELECT code FROM barcodes WHERE product_id = products.id ORDER BY id)) "
          "FROM products WHERE deleted=0 AND (name LIKE ? OR category LIKE ?) ORDER BY id",
          "SELECT id, name, price, stock, category, (SELECT string_agg(code, ', ' ORDER BY id) "
          "FROM barcodes WHERE product_id = products.id) FROM products "
          "WHERE deleted=0 AND (name ILIKE $1 ESCAPE '' OR category ILIKE $2 ESCAPE '') "
          "ORDER BY id");
// Which product holds a code; a code added to a product, and taken from it.
STATEMENT(barcode_holder,
          "SELECT b.product_id, p.name FROM barcodes b LEFT JOIN products p ON p.id = "
          "b.product_id WHERE b.code = ?",
          "SELECT b.product_id, p.name FROM barcodes b LEFT JOIN products p ON p.id = "
          "b.product_id WHERE b.code = $1");
STATEMENT(barcode_add, "INSERT INTO barcodes (product_id, code) VALUES (?, ?)",
          "INSERT INTO barcodes (product_id, code) VALUES ($1, $2)");
STATEMENT(barcode_add_unless_held,
          "INSERT INTO barcodes (product_id, code) VALUES (?, ?) ON CONFLICT (code) DO NOTHING",
          "INSERT INTO barcodes (product_id, code) VALUES ($1, $2) ON CONFLICT (code) DO NOTHING");
STATEMENT(barcode_remove, "DELETE FROM barcodes WHERE product_id = ? AND code = ?",
          "DELETE FROM barcodes WHERE product_id = $1 AND code = $2");
SAME(product_categories, "SELECT DISTINCT category FROM products WHERE deleted=0");
STATEMENT(product_add, "INSERT INTO products (name, price, stock, category) VALUES (?,?,?,?)",
          "INSERT INTO products (name, price, stock, category) VALUES ($1,$2,$3,$4)");
// The form's stock replaces the stock it was selected with, never a sale made since.
STATEMENT(product_update,
          "UPDATE products SET name=?, price=?, stock=?, category=? "
          "WHERE id=? AND stock IS NOT DISTINCT FROM ?",
          "UPDATE products SET name=$1, price=$2, stock=$3, category=$4 "
          "WHERE id=$5 AND stock IS NOT DISTINCT FROM $6");
STATEMENT(product_exists, "SELECT 1 FROM products WHERE id=?",
          "SELECT 1 FROM products WHERE id=$1");
STATEMENT(stock_add, "UPDATE products SET stock = stock + ? WHERE id = ?",
          "UPDATE products SET stock = stock + $1 WHERE id = $2");
STATEMENT(product_delete, "UPDATE products SET deleted=1 WHERE id=?",
          "UPDATE products SET deleted=1 WHERE id=$1");
SAME(stock_lookup, "SELECT id, name, stock FROM products WHERE deleted=0 ORDER BY id");
STATEMENT(product_for_sale, "SELECT name, price FROM products WHERE id=? AND deleted=0",
          "SELECT name, price FROM products WHERE id=$1 AND deleted=0");
// A scanned code's product: the code itself, or a scale's price and weight prefixes.
STATEMENT(barcode_product,
          "SELECT b.code, p.id, p.name, p.price FROM barcodes b JOIN products p ON p.id = "
          "b.product_id WHERE b.code IN (?, ?, ?) AND p.deleted = 0 ORDER BY b.code",
          "SELECT b.code, p.id, p.name, p.price FROM barcodes b JOIN products p ON p.id = "
          "b.product_id WHERE b.code IN ($1, $2, $3) AND p.deleted = 0 ORDER BY b.code");
// Shelf labels: the next products in use after an id, up to a last id, a page at a time.
STATEMENT(label_products,
          "SELECT id, name, price FROM products "
          "WHERE deleted=0 AND id > ? AND id <= ? ORDER BY id LIMIT ?",
          "SELECT id, name, price FROM products "
          "WHERE deleted=0 AND id > $1 AND id <= $2 ORDER BY id LIMIT $3");
STATEMENT(label_products_in_category,
          "SELECT id, name, price FROM products "
          "WHERE deleted=0 AND id > ? AND id <= ? AND category = ? ORDER BY id LIMIT ?",
          "SELECT id, name, price FROM products "
          "WHERE deleted=0 AND id > $1 AND id <= $2 AND category = $3 ORDER BY id LIMIT $4");

// The same with each product's first maker's code (8 or 13 digits), where a shop keeps codes.
#define LABEL_CODE_FILE                                                                      \
  ", (SELECT code FROM barcodes WHERE product_id = products.id AND length(code) IN (8, 13) " \
  "AND code NOT GLOB '*[^0-9]*' ORDER BY barcodes.id LIMIT 1) FROM products "
#define LABEL_CODE_SERVER                                                                    \
  ", (SELECT code FROM barcodes WHERE product_id = products.id AND length(code) IN (8, 13) " \
  "AND code ~ '^[0-9]+$' ORDER BY barcodes.id LIMIT 1) FROM products "
STATEMENT(label_products_coded,
          "SELECT id, name, price" LABEL_CODE_FILE
          "WHERE deleted=0 AND id > ? AND id <= ? ORDER BY id LIMIT ?",
          "SELECT id, name, price" LABEL_CODE_SERVER
          "WHERE deleted=0 AND id > $1 AND id <= $2 ORDER BY id LIMIT $3");
STATEMENT(label_products_in_category_coded,
          "SELECT id, name, price" LABEL_CODE_FILE
          "WHERE deleted=0 AND id > ? AND id <= ? AND category = ? ORDER BY id LIMIT ?",
          "SELECT id, name, price" LABEL_CODE_SERVER
          "WHERE deleted=0 AND id > $1 AND id <= $2 AND category = $3 ORDER BY id LIMIT $4");
#undef LABEL_CODE_FILE
#undef LABEL_CODE_SERVER

// The checkout on the file: one stock update and one insert per cart line, then the line's id.
FILE_ONLY(sale_stock_line, "UPDATE products SET stock = stock - ? WHERE id = ?");
FILE_ONLY(sale_insert_line,
          "INSERT INTO sales (product_id, qty, total_price, date) VALUES (?,?,?,?)");
FILE_ONLY(sale_line_id, "SELECT last_insert_rowid()");
// The checkout on the server: the cart's products locked in id order (so tills never wait on
// each other in a circle), then the whole cart as arrays in one update and one insert.
SERVER_ONLY(sale_lock_cart,
            "SELECT id FROM products WHERE id = ANY($1::bigint[]) ORDER BY id FOR UPDATE");
SERVER_ONLY(sale_stock_cart,
            "UPDATE products SET stock = products.stock - sold.qty FROM "
            "(SELECT id, SUM(qty)::bigint AS qty FROM unnest($1::bigint[], "
            "$2::bigint[]) AS line(id, qty) GROUP BY id) AS sold "
            "WHERE products.id = sold.id");
SERVER_ONLY(sale_insert_cart,
            "INSERT INTO sales (product_id, qty, total_price, date) "
            "SELECT id, qty, total, date FROM unnest($1::bigint[], $2::bigint[], $3::float8[], "
            "$4::text[]) WITH ORDINALITY AS line(id, qty, total, date, n) ORDER BY n RETURNING id");

#define SOLD_COLUMNS                                                          \
  "SELECT sales.id, products.name, sales.qty, sales.total_price, sales.date " \
  "FROM sales JOIN products ON sales.product_id = products.id"
#define SOLD_ORDER " ORDER BY sales.date DESC, sales.id"
SAME(sold_all, SOLD_COLUMNS SOLD_ORDER);
STATEMENT(sold_between,
          SOLD_COLUMNS " WHERE date(sales.date) BETWEEN date(?) AND date(?)" SOLD_ORDER,
          SOLD_COLUMNS
          " WHERE sqlite_date(sales.date) BETWEEN sqlite_date($1) AND sqlite_date($2)" SOLD_ORDER);
STATEMENT(sold_from, SOLD_COLUMNS " WHERE date(sales.date) >= date(?)" SOLD_ORDER,
          SOLD_COLUMNS " WHERE sqlite_date(sales.date) >= sqlite_date($1)" SOLD_ORDER);
STATEMENT(sold_to, SOLD_COLUMNS " WHERE date(sales.date) <= date(?)" SOLD_ORDER,
          SOLD_COLUMNS " WHERE sqlite_date(sales.date) <= sqlite_date($1)" SOLD_ORDER);
SAME(category_summary,
     "SELECT products.category, SUM(sales.qty), SUM(sales.total_price), '', '' "
     "FROM sales JOIN products ON sales.product_id = products.id GROUP BY products.category "
     "ORDER BY products.category NULLS FIRST");
STATEMENT(sale_delete, "DELETE FROM sales WHERE id=?", "DELETE FROM sales WHERE id=$1");

SAME(stock_sum, "SELECT SUM(stock) FROM products WHERE deleted=0");
SAME(revenue_sum, "SELECT SUM(total_price) FROM sales");
SAME(low_stock_count, "SELECT COUNT(*) FROM products WHERE stock < 10 AND deleted=0");

SAME(customer_listing, "SELECT id, name, phone, email FROM customers ORDER BY id");
STATEMENT(customer_add, "INSERT INTO customers (name, phone, email) VALUES (?, ?, ?)",
          "INSERT INTO customers (name, phone, email) VALUES ($1, $2, $3)");
STATEMENT(customer_update, "UPDATE customers SET name=?, phone=?, email=? WHERE id=?",
          "UPDATE customers SET name=$1, phone=$2, email=$3 WHERE id=$4");
STATEMENT(customer_delete, "DELETE FROM customers WHERE id=?", "DELETE FROM customers WHERE id=$1");

SAME(staff_listing, "SELECT id, username, role FROM users ORDER BY id");
STATEMENT(staff_search, "SELECT id, username, role FROM users WHERE username LIKE ? ORDER BY id",
          "SELECT id, username, role FROM users WHERE username ILIKE $1 ESCAPE '' ORDER BY id");
STATEMENT(staff_add, "INSERT INTO users (username, password, role) VALUES (?,?,?)",
          "INSERT INTO users (username, password, role) VALUES ($1,$2,$3)");
STATEMENT(staff_update_with_password, "UPDATE users SET username=?, password=?, role=? WHERE id=?",
          "UPDATE users SET username=$1, password=$2, role=$3 WHERE id=$4");
STATEMENT(staff_update, "UPDATE users SET username=?, role=? WHERE id=?",
          "UPDATE users SET username=$1, role=$2 WHERE id=$3");
STATEMENT(staff_username, "SELECT username FROM users WHERE id=?",
          "SELECT username FROM users WHERE id=$1");
STATEMENT(staff_delete, "DELETE FROM users WHERE id=?", "DELETE FROM users WHERE id=$1");
STATEMENT(login_role, "SELECT role FROM users WHERE username=? AND password=?",
          "SELECT role FROM users WHERE username=$1 AND password=$2");

SAME(banner_path, "SELECT banner_path FROM settings WHERE id=1");
SAME(logo_path, "SELECT logo_path FROM settings WHERE id=1");
STATEMENT(set_banner_path, "UPDATE settings SET banner_path=? WHERE id=1",
          "UPDATE settings SET banner_path=$1 WHERE id=1");
STATEMENT(set_logo_path, "UPDATE settings SET logo_path=? WHERE id=1",
          "UPDATE settings SET logo_path=$1 WHERE id=1");

// On the server several tills may seed at once: a row another till seeded is left as it is.
STATEMENT(admin_lookup, "SELECT 1 FROM users WHERE username=?",
          "SELECT 1 FROM users WHERE username=$1");
STATEMENT(admin_seed, "INSERT INTO users (username, password, role) VALUES (?,?,?)",
          "INSERT INTO users (username, password, role) VALUES ($1,$2,$3) "
          "ON CONFLICT (username) DO NOTHING");
SAME(settings_lookup, "SELECT 1 FROM settings WHERE id=1");
STATEMENT(settings_seed, "INSERT INTO settings (id, company_name) VALUES (1, ?)",
          "INSERT INTO settings (id, company_name) VALUES (1, $1) ON CONFLICT (id) DO NOTHING");

// An import holds its lock on the shop (this schema) from its first row to its commit; a till
// that starts meanwhile says so instead of waiting.
SERVER_ONLY(import_lock, "SELECT pg_advisory_xact_lock(7402916, hashtext(current_schema()))");
SERVER_ONLY(import_lock_free,
            "SELECT pg_try_advisory_xact_lock_shared(7402916, hashtext(current_schema()))");

// A server's write carries a token of its own, so that a COMMIT whose answer was lost can be
// looked up, on the same server or on a standby that took over. A session's first write also
// clears the tokens old enough that no till still asks about them, skipping those another till
// clears at the same time.
SERVER_ONLY(commit_token_add, "INSERT INTO till_commits (token) VALUES ($1)");
SERVER_ONLY(commit_token_add_clearing,
            "WITH old AS (DELETE FROM till_commits WHERE token IN (SELECT token FROM till_commits "
            "WHERE at < now() - interval '7 days' FOR UPDATE SKIP LOCKED)) "
            "INSERT INTO till_commits (token) VALUES ($1)");
SERVER_ONLY(commit_token_kept, "SELECT EXISTS (SELECT 1 FROM till_commits WHERE token = $1)");
// This program's own session that sent a change, if it still lingers on the server.
SERVER_ONLY(sent_change_session_end,
            "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
            "WHERE pid = $1 AND backend_start = $2::timestamptz");
// Whether this role keeps commit tokens, when the session began (which, with its process id,
// names it on the server), and whether its commits wait for a synchronous standby.
SERVER_ONLY(session_facts,
            "SELECT coalesce(has_table_privilege(to_regclass('till_commits'), 'INSERT') AND "
            "has_table_privilege(to_regclass('till_commits'), 'SELECT'), false), "
            "(SELECT backend_start FROM pg_stat_activity WHERE pid = pg_backend_pid())::text, "
            "current_setting('synchronous_standby_names') <> '' AND "
            "current_setting('synchronous_commit') IN ('on', 'remote_write', 'remote_apply')");
// With commit_token_add in one transaction: a write that leaves nothing, whose COMMIT, where
// commits wait for a synchronous standby, is answered once the standby has everything before it.
SERVER_ONLY(standby_check_remove, "DELETE FROM till_commits WHERE token = $1");
// A transaction that need not wait for the standby, sent while it is known not to confirm.
SERVER_ONLY(commit_locally, "SET LOCAL synchronous_commit TO local");
// Interrupts this program's own session where it waits for the standby's confirmation.
SERVER_ONLY(session_cancel, "SELECT pg_cancel_backend($1)");

// Setting up a server's schema: one till at a time (any fixed number names the lock), and only
// where the schema is incomplete or its owner starts on one made before the day index or the
// commit tokens.
SERVER_ONLY(set_up_lock, "SELECT pg_advisory_xact_lock(7402915)");
SERVER_ONLY(schema_complete,
            "SELECT (SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() AND "
            "tablename IN ('users', 'products', 'customers', 'sales', 'settings')) = 5 AND "
            "to_regprocedure('sqlite_date(text)') IS NOT NULL AND "
            "to_regprocedure('sqlite_date_full(text)') IS NOT NULL");
SERVER_ONLY(schema_owner_missing_index,
            "SELECT (to_regclass('sales_day') IS NULL OR to_regclass('till_commits') IS NULL) AND "
            "pg_has_role((SELECT tableowner FROM pg_tables "
            "WHERE schemaname = current_schema() AND tablename = 'sales'), 'USAGE')");
SERVER_ONLY(schema_tables_drop,
            "DROP TABLE IF EXISTS barcodes, till_commits, sales, customers, products, users, "
            "settings");
SERVER_ONLY(schema_functions_drop,
            "DROP FUNCTION IF EXISTS sqlite_date(text), sqlite_date_full(text)");

// An import: the shop's tables held whole, refused when the server's already hold a shop
// (anything beyond the first start's seed rows), the seed rows then giving way to the shop's.
SERVER_ONLY(import_tables_lock,
            "LOCK TABLE users, products, customers, sales, settings IN EXCLUSIVE MODE");
SERVER_ONLY(import_rows_found,
            "SELECT (SELECT COUNT(*) FROM products) + (SELECT COUNT(*) FROM customers) + "
            "(SELECT COUNT(*) FROM sales) + "
            "(SELECT COUNT(*) FROM users WHERE username <> 'admin')");
SERVER_ONLY(import_seed_users_clear, "DELETE FROM users");
SERVER_ONLY(import_seed_settings_clear, "DELETE FROM settings");
// A snapshot of the server into a new file: the last id the server gave out in a table, kept
// by the file's own counter so it is not given out again. The new file, which nobody else
// opens, is written without a journal and synced as a whole.
SERVER_ONLY(snapshot_last_id, "SELECT pg_sequence_last_value(pg_get_serial_sequence($1, 'id'))");
FILE_ONLY(snapshot_journal_off, "PRAGMA journal_mode=OFF");
FILE_ONLY(snapshot_sync_off, "PRAGMA synchronous=OFF");
FILE_ONLY(snapshot_counter_add,
          "INSERT INTO sqlite_sequence (name, seq) SELECT ?, 0 WHERE NOT EXISTS "
          "(SELECT 1 FROM sqlite_sequence WHERE name=?)");
FILE_ONLY(snapshot_counter_raise, "UPDATE sqlite_sequence SET seq=max(seq, ?) WHERE name=?");

#undef SAME
#undef SOLD_COLUMNS
#undef SOLD_ORDER
#undef STATEMENT
#undef FILE_ONLY
#undef SERVER_ONLY

// The shop's tables, each column with its declaration on each engine. Texts compare by
// character code on the server, as SQLite's do; keys are given by the server, or taken as given
// when a shop's file is imported.
#define KEY                                                   \
  {                                                           \
    "id", "INTEGER PRIMARY KEY AUTOINCREMENT",                \
        "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY" \
  }
#define TEXT(name) \
  { name, "TEXT", "TEXT COLLATE \"C\"" }
const Table tables[5] = {
    {"users",
     {KEY,
      {"username", "TEXT UNIQUE", "TEXT COLLATE \"C\" UNIQUE"},
      TEXT("password"),
      TEXT("role")}},
    {"products",
     {KEY,
      TEXT("name"),
      {"price", "REAL", "DOUBLE PRECISION"},
      {"stock", "INTEGER", "BIGINT"},
      TEXT("category"),
      {"deleted", "INTEGER DEFAULT 0", "BIGINT DEFAULT 0"}}},
    {"customers",
     {KEY,
      TEXT("name"),
      {"phone", "TEXT UNIQUE", "TEXT COLLATE \"C\" UNIQUE"},
      TEXT("email"),
      TEXT("address")}},
    {"sales",
     {KEY,
      {"product_id", "INTEGER", "BIGINT"},
      {"qty", "INTEGER", "BIGINT"},
      {"total_price", "REAL", "DOUBLE PRECISION"},
      TEXT("date")}},
    {"settings",
     {{"id", "INTEGER PRIMARY KEY", "BIGINT PRIMARY KEY"},
      TEXT("company_name"),
      TEXT("logo_path"),
      TEXT("banner_path")}},
};
const Table later_tables[1] = {
    // A product's codes besides its ID, each naming one product (README's Barcodes).
    {"barcodes",
     {KEY,
      {"product_id", "INTEGER NOT NULL", "BIGINT NOT NULL"},
      {"code", "TEXT NOT NULL UNIQUE", "TEXT COLLATE \"C\" NOT NULL UNIQUE"}},
     "barcodes_product ON barcodes (product_id)"},
};
#undef KEY
#undef TEXT

namespace {

// Texts made from the tables' columns, kept for the program's whole run.
const char* kept(std::string text) {
  static std::deque<std::string> texts;
  return texts.emplace_back(std::move(text)).c_str();
}

std::string column_list(const Table& t) {
  std::string list;
  for (const Column& c : t.columns) list += (list.empty() ? "" : ", ") + std::string(c.name);
  return list;
}

std::string markers(const Table& t, Engine engine) {
  std::string list;
  for (std::size_t i = 1; i <= t.columns.size(); ++i)
    list += (i > 1 ? "," : "") +
            (engine == Engine::server ? "$" + std::to_string(i) : std::string("?"));
  return list;
}

bool starts_with(const char* text, const char* start) {
  return std::string_view(text).substr(0, std::string_view(start).size()) == start;
}

}  // namespace

std::string create_table(const Table& t, Engine engine) {
  std::string columns;
  for (const Column& c : t.columns)
    columns += (columns.empty() ? "" : ", ") + std::string(c.name) + " " +
               (engine == Engine::file ? c.file : c.server);
  return "CREATE TABLE IF NOT EXISTS " + std::string(t.table) + " (" + columns + ")";
}

std::string create_index(const Table& t) {
  return t.index ? "CREATE INDEX IF NOT EXISTS " + std::string(t.index) : std::string();
}

std::span<const TableCopy> table_copies() {
  static const std::vector<TableCopy> copies = [] {
    std::vector<TableCopy> list;
    std::vector<const Table*> all_tables;
    for (const Table& t : tables) all_tables.push_back(&t);
    for (const Table& t : later_tables) all_tables.push_back(&t);
    for (const Table* table : all_tables) {
      const Table& t = *table;
      const bool later = table >= later_tables && table < later_tables + std::size(later_tables);
      const std::string name = t.table, columns = column_list(t);
      const std::string read = "SELECT " + columns + " FROM " + name + " WHERE id >= ";
      const std::string write = "INSERT INTO " + name + " (" + columns + ") VALUES (";
      const std::string count = "SELECT COUNT(*) FROM " + name;
      const std::string max_id = "(SELECT MAX(id) FROM " + name + ")";
      list.push_back(
          {&t,
           {kept(name + "_read"), kept(read + "? ORDER BY id LIMIT 5000"),
            kept(read + "$1 ORDER BY id LIMIT 5000")},
           {kept(name + "_write"), kept(write + markers(t, Engine::file) + ")"),
            kept(write + markers(t, Engine::server) + ")")},
           {kept(name + "_count"), kept(count), kept(count)},
           {kept(name + "_counter_follow"), nullptr,
            kept("SELECT setval(pg_get_serial_sequence('" + name + "', 'id'), GREATEST(" + max_id +
                 ", 1), " + max_id + " IS NOT NULL)")},
           later ? Sql{kept(name + "_exists"),
                       kept("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = '" +
                            name + "'"),
                       kept("SELECT COUNT(*) FROM pg_tables WHERE schemaname = current_schema() "
                            "AND tablename = '" +
                            name + "'")}
                 : Sql{}});
    }
    return list;
  }();
  return copies;
}

std::span<const ColumnCheck> column_checks() {
  static const std::vector<ColumnCheck> checks = [] {
    std::vector<ColumnCheck> list;
    for (const TableCopy& copy : table_copies())
      for (const Table& t = *copy.table; const Column& c : t.columns) {
        const std::string column = c.name, table = t.table;
        if (column == "id") continue;
        const std::string from = " FROM " + table + " WHERE ";
        const auto add = [&](ColumnCheck::Finds finds, const char* what, const std::string& text) {
          list.push_back({t.table,
                          c.name,
                          finds,
                          {kept(table + "_" + column + "_" + what), kept(text), nullptr}});
        };
        if (starts_with(c.file, "INTEGER") || starts_with(c.file, "REAL")) {
          const std::string allowed =
              starts_with(c.file, "REAL") ? "'real','integer','null'" : "'integer','null'";
          add(ColumnCheck::Finds::not_a_number, "not_a_number",
              "SELECT id, quote(" + column + ")" + from + "typeof(" + column + ") NOT IN (" +
                  allowed + ") ORDER BY id");
          // SQLite keeps an overflowing number as infinite; the server's columns take finite
          // ones.
          add(ColumnCheck::Finds::infinite, "infinite",
              "SELECT id" + from + "typeof(" + column + ")='real' AND abs(" + column +
                  ") > 1.7976931348623157e308 ORDER BY id");
        } else {
          add(ColumnCheck::Finds::nul, "nul",
              "SELECT id" + from + "instr(CAST(" + column + " AS BLOB), x'00') > 0 ORDER BY id");
          // Only texts with a byte beyond ASCII need reading as UTF-8.
          add(ColumnCheck::Finds::beyond_ascii, "beyond_ascii",
              "SELECT id, " + column + from + "typeof(" + column + ")='text' AND " + column +
                  " GLOB '*[^' || char(1) || '-' || char(127) || ']*' ORDER BY id");
        }
      }
    return list;
  }();
  return checks;
}

std::span<const Sql* const> all() {
  static const std::vector<const Sql*> statements = [] {
    std::vector<const Sql*> list = defined();
    for (const TableCopy& t : table_copies())
      for (const Sql* s : {&t.read, &t.write, &t.count, &t.counter_follow, &t.exists})
        if (s->file || s->server) list.push_back(s);
    for (const ColumnCheck& c : column_checks()) list.push_back(&c.sql);
    return list;
  }();
  return statements;
}

}  // namespace sql
