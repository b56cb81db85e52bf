#pragma once

#include <span>
#include <string>
#include <vector>

#include "database/session.h"

// Every statement of the shop's operations, each written once for each engine, side by side in
// statements.cpp. The file's texts are the SQLite statements the pages have always run; the
// server's read the same data the same way in PostgreSQL's words: "$1"… for "?", ILIKE with no
// escape character for LIKE (ASCII letters folded, as SQLite folds them), and sqlite_date() for
// date(), a function of the server's schema that reads a date as SQLite does.
namespace sql {

extern const Sql product_listing, product_search, product_categories, product_add, product_update,
    product_exists, stock_add, product_delete, stock_lookup, product_for_sale, barcode_product,
    product_listing_coded, product_search_coded, barcode_holder, barcode_add,
    barcode_add_unless_held, barcode_remove, label_products, label_products_coded,
    label_products_in_category_coded, label_products_in_category;
// The checkout on the file: per cart line its stock update, its insert and its new id.
extern const Sql sale_stock_line, sale_insert_line, sale_line_id;
// The checkout on the server: the cart's products locked in id order, so tills never wait on
// each other in a circle (the file is locked whole when the checkout begins), then the whole
// cart as arrays in one stock update and one insert.
extern const Sql sale_lock_cart, sale_stock_cart, sale_insert_cart;
extern const Sql sold_all, sold_between, sold_from, sold_to, category_summary, sale_delete;
extern const Sql stock_sum, revenue_sum, low_stock_count;
extern const Sql customer_listing, customer_add, customer_update, customer_delete;
extern const Sql staff_listing, staff_search, staff_add, staff_update_with_password, staff_update,
    staff_username, staff_delete, login_role;
extern const Sql banner_path, logo_path, set_banner_path, set_logo_path;
extern const Sql admin_lookup, admin_seed, settings_lookup, settings_seed;
// The server's own: a write's commit token, and what a lookup of a lost COMMIT asks.
extern const Sql commit_token_add, commit_token_add_clearing, commit_token_kept,
    sent_change_session_end, session_facts, standby_check_remove, commit_locally, session_cancel;
// The server's own: an import's hold on the shop, and a start's look at it.
extern const Sql import_lock, import_lock_free;

// Setting up a server's schema, and removing it after a failed import.
extern const Sql set_up_lock, schema_complete, schema_owner_missing_index, schema_tables_drop,
    schema_functions_drop;
// An import onto the server, and a snapshot of the server into a file.
extern const Sql import_tables_lock, import_rows_found, import_seed_users_clear,
    import_seed_settings_clear, snapshot_last_id, snapshot_journal_off, snapshot_sync_off,
    snapshot_counter_add, snapshot_counter_raise;

// A table of the shop, each column with its declaration on each engine: written once, and
// read by the schema, the copies between the engines and the checks of a file's values.
struct Column {
  const char* name;
  const char* file;
  const char* server;
};
struct Table {
  const char* table;
  std::vector<Column> columns;
  // Its index beyond the key and UNIQUE columns, "name ON table (columns)" on both engines.
  const char* index = nullptr;
};
// Every table, in an order in which the rows can be copied.
extern const Table tables[5];
// The tables a feature beyond those adds, each made where it is first needed, so that a shop
// may lack them; copied after the first ones wherever a shop has them.
extern const Table later_tables[1];
// The table's CREATE TABLE IF NOT EXISTS statement for an engine, and its index's.
std::string create_table(const Table& t, Engine engine);
std::string create_index(const Table& t);

// One table as a copy between the file and the server reads and writes it: rows in pieces of a
// few thousand by id; its rows counted; on the server, its key's counter moved past its rows.
struct TableCopy {
  const Table* table;
  Sql read;
  Sql write;
  Sql count;
  Sql counter_follow;
  Sql exists;  // a later table's: whether the shop has it (1 or 0); null for the first ones
  bool later() const { return exists.file != nullptr; }
  const char* name() const { return table->table; }
  int columns() const { return static_cast<int>(table->columns.size()); }
};
std::span<const TableCopy> table_copies();

// What a server's column cannot take, looked for in a file before an import: a number column's
// value that is no number (or a fraction in a whole-number one) and an infinite one; a text
// holding a NUL character, and one with bytes beyond ASCII (which must then be read as UTF-8).
struct ColumnCheck {
  enum class Finds { not_a_number, infinite, nul, beyond_ascii };
  const char* table;
  const char* column;
  Finds finds;
  Sql sql;  // rows of the id and, but for `infinite` and `nul`, the value
};
std::span<const ColumnCheck> column_checks();

// Every statement above and those made from the tables, for the test that each engine takes
// its text: listed by the definitions themselves.
std::span<const Sql* const> all();

}  // namespace sql
