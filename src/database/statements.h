#pragma once

#include <span>

#include "database/session.h"

// Every statement of the shop's operations, each written once for each engine, side by side in
// statements.cpp. The file's texts are the SQLite statements the pages have always run; the
// server's read the same data the same way in PostgreSQL's words: "$1"… for "?", ILIKE with no
// escape character for LIKE (ASCII letters folded, as SQLite folds them), and sqlite_date() for
// date(), a function of the server's schema that reads a date as SQLite does.
namespace sql {

extern const Sql product_listing, product_search, product_categories, product_add, product_update,
    product_exists, stock_add, product_delete, stock_lookup, product_for_sale;
// The checkout: on the file one stock update and one insert per cart line, on the server the
// whole cart as arrays in one update and one insert.
extern const Sql sale_stock, sale_insert;
// On the server the cart's products are locked in id order first, so tills never wait on each
// other in a circle; the file is locked whole when the checkout begins.
extern const Sql sale_lock;
extern const Sql sold_all, sold_between, sold_from, sold_to, category_summary, sale_delete;
extern const Sql stock_sum, revenue_sum, low_stock_count;
extern const Sql customer_listing, customer_add, customer_update, customer_delete;
extern const Sql staff_listing, staff_search, staff_add, staff_update_with_password, staff_update,
    staff_username, staff_delete, login_role;
extern const Sql banner_path, logo_path, set_banner_path, set_logo_path;
extern const Sql admin_lookup, admin_seed, settings_lookup, settings_seed;
// The server's own: a write's commit token, and what a lookup of a lost COMMIT asks.
extern const Sql commit_token_add, commit_token_add_clearing, commit_token_kept,
    sent_change_session_end, session_facts;
// The server's own: an import's hold on the shop, and a start's look at it.
extern const Sql import_lock, import_lock_free;

// One table of a shop, as a copy between the file and the server reads and writes it: rows in
// pieces of a few thousand by id.
struct TableCopy {
  const char* table;
  int columns;
  Sql read;
  Sql write;
};
// Every table, in an order in which the rows can be read back.
extern const TableCopy table_copies[5];

// Every statement above, for the test that each engine takes its text.
std::span<const Sql* const> all();

}  // namespace sql
