#include "database/statements.h"

#include <vector>

namespace sql {

// A statement both engines read alike.
#define SAME(name, text) \
  const Sql name { #name, text, text }

SAME(product_listing,
     "SELECT id, name, price, stock, category FROM products WHERE deleted=0 ORDER BY id");
const Sql product_search{
    "product_search",
    "SELECT id, name, price, stock, category FROM products "
    "WHERE deleted=0 AND (name LIKE ? OR category LIKE ?) ORDER BY id",
    "SELECT id, name, price, stock, category FROM products "
    "WHERE deleted=0 AND (name ILIKE $1 ESCAPE '' OR category ILIKE $2 ESCAPE '') ORDER BY id"};
SAME(product_categories, "SELECT DISTINCT category FROM products WHERE deleted=0");
const Sql product_add{"product_add",
                      "INSERT INTO products (name, price, stock, category) VALUES (?,?,?,?)",
                      "INSERT INTO products (name, price, stock, category) VALUES ($1,$2,$3,$4)"};
// The form's stock replaces the stock it was selected with, never a sale made since.
const Sql product_update{"product_update",
                         "UPDATE products SET name=?, price=?, stock=?, category=? "
                         "WHERE id=? AND stock IS NOT DISTINCT FROM ?",
                         "UPDATE products SET name=$1, price=$2, stock=$3, category=$4 "
                         "WHERE id=$5 AND stock IS NOT DISTINCT FROM $6"};
const Sql product_exists{"product_exists", "SELECT 1 FROM products WHERE id=?",
                         "SELECT 1 FROM products WHERE id=$1"};
const Sql stock_add{"stock_add", "UPDATE products SET stock = stock + ? WHERE id = ?",
                    "UPDATE products SET stock = stock + $1 WHERE id = $2"};
const Sql product_delete{"product_delete", "UPDATE products SET deleted=1 WHERE id=?",
                         "UPDATE products SET deleted=1 WHERE id=$1"};
SAME(stock_lookup, "SELECT id, name, stock FROM products WHERE deleted=0 ORDER BY id");
const Sql product_for_sale{"product_for_sale",
                           "SELECT name, price FROM products WHERE id=? AND deleted=0",
                           "SELECT name, price FROM products WHERE id=$1 AND deleted=0"};

const Sql sale_stock{"sale_stock", "UPDATE products SET stock = stock - ? WHERE id = ?",
                     "UPDATE products SET stock = products.stock - sold.qty FROM "
                     "(SELECT id, SUM(qty)::bigint AS qty FROM unnest($1::bigint[], "
                     "$2::bigint[]) AS line(id, qty) GROUP BY id) AS sold "
                     "WHERE products.id = sold.id"};
const Sql sale_insert{
    "sale_insert", "INSERT INTO sales (product_id, qty, total_price, date) VALUES (?,?,?,?)",
    "INSERT INTO sales (product_id, qty, total_price, date) "
    "SELECT id, qty, total, date FROM unnest($1::bigint[], $2::bigint[], $3::float8[], "
    "$4::text[]) WITH ORDINALITY AS line(id, qty, total, date, n) ORDER BY n RETURNING id"};
const Sql sale_lock{"sale_lock", nullptr,
                    "SELECT id FROM products WHERE id = ANY($1::bigint[]) ORDER BY id FOR UPDATE"};

#define SOLD_COLUMNS                                                          \
  "SELECT sales.id, products.name, sales.qty, sales.total_price, sales.date " \
  "FROM sales JOIN products ON sales.product_id = products.id"
#define SOLD_ORDER " ORDER BY sales.date DESC, sales.id"
SAME(sold_all, SOLD_COLUMNS SOLD_ORDER);
const Sql sold_between{
    "sold_between", SOLD_COLUMNS " WHERE date(sales.date) BETWEEN date(?) AND date(?)" SOLD_ORDER,
    SOLD_COLUMNS
    " WHERE sqlite_date(sales.date) BETWEEN sqlite_date($1) AND sqlite_date($2)" SOLD_ORDER};
const Sql sold_from{"sold_from", SOLD_COLUMNS " WHERE date(sales.date) >= date(?)" SOLD_ORDER,
                    SOLD_COLUMNS " WHERE sqlite_date(sales.date) >= sqlite_date($1)" SOLD_ORDER};
const Sql sold_to{"sold_to", SOLD_COLUMNS " WHERE date(sales.date) <= date(?)" SOLD_ORDER,
                  SOLD_COLUMNS " WHERE sqlite_date(sales.date) <= sqlite_date($1)" SOLD_ORDER};
SAME(category_summary,
     "SELECT products.category, SUM(sales.qty), SUM(sales.total_price), '', '' "
     "FROM sales JOIN products ON sales.product_id = products.id GROUP BY products.category "
     "ORDER BY products.category NULLS FIRST");
const Sql sale_delete{"sale_delete", "DELETE FROM sales WHERE id=?",
                      "DELETE FROM sales WHERE id=$1"};

SAME(stock_sum, "SELECT SUM(stock) FROM products WHERE deleted=0");
SAME(revenue_sum, "SELECT SUM(total_price) FROM sales");
SAME(low_stock_count, "SELECT COUNT(*) FROM products WHERE stock < 10 AND deleted=0");

SAME(customer_listing, "SELECT id, name, phone, email FROM customers ORDER BY id");
const Sql customer_add{"customer_add",
                       "INSERT INTO customers (name, phone, email) VALUES (?, ?, ?)",
                       "INSERT INTO customers (name, phone, email) VALUES ($1, $2, $3)"};
const Sql customer_update{"customer_update",
                          "UPDATE customers SET name=?, phone=?, email=? WHERE id=?",
                          "UPDATE customers SET name=$1, phone=$2, email=$3 WHERE id=$4"};
const Sql customer_delete{"customer_delete", "DELETE FROM customers WHERE id=?",
                          "DELETE FROM customers WHERE id=$1"};

SAME(staff_listing, "SELECT id, username, role FROM users ORDER BY id");
const Sql staff_search{
    "staff_search", "SELECT id, username, role FROM users WHERE username LIKE ? ORDER BY id",
    "SELECT id, username, role FROM users WHERE username ILIKE $1 ESCAPE '' ORDER BY id"};
const Sql staff_add{"staff_add", "INSERT INTO users (username, password, role) VALUES (?,?,?)",
                    "INSERT INTO users (username, password, role) VALUES ($1,$2,$3)"};
const Sql staff_update_with_password{
    "staff_update_with_password", "UPDATE users SET username=?, password=?, role=? WHERE id=?",
    "UPDATE users SET username=$1, password=$2, role=$3 WHERE id=$4"};
const Sql staff_update{"staff_update", "UPDATE users SET username=?, role=? WHERE id=?",
                       "UPDATE users SET username=$1, role=$2 WHERE id=$3"};
const Sql staff_username{"staff_username", "SELECT username FROM users WHERE id=?",
                         "SELECT username FROM users WHERE id=$1"};
const Sql staff_delete{"staff_delete", "DELETE FROM users WHERE id=?",
                       "DELETE FROM users WHERE id=$1"};
const Sql login_role{"login_role", "SELECT role FROM users WHERE username=? AND password=?",
                     "SELECT role FROM users WHERE username=$1 AND password=$2"};

SAME(banner_path, "SELECT banner_path FROM settings WHERE id=1");
SAME(logo_path, "SELECT logo_path FROM settings WHERE id=1");
const Sql set_banner_path{"set_banner_path", "UPDATE settings SET banner_path=? WHERE id=1",
                          "UPDATE settings SET banner_path=$1 WHERE id=1"};
const Sql set_logo_path{"set_logo_path", "UPDATE settings SET logo_path=? WHERE id=1",
                        "UPDATE settings SET logo_path=$1 WHERE id=1"};

// On the server several tills may seed at once: a row another till seeded is left as it is.
const Sql admin_lookup{"admin_lookup", "SELECT 1 FROM users WHERE username=?",
                       "SELECT 1 FROM users WHERE username=$1"};
const Sql admin_seed{"admin_seed", "INSERT INTO users (username, password, role) VALUES (?,?,?)",
                     "INSERT INTO users (username, password, role) VALUES ($1,$2,$3) "
                     "ON CONFLICT (username) DO NOTHING"};
SAME(settings_lookup, "SELECT 1 FROM settings WHERE id=1");
const Sql settings_seed{
    "settings_seed", "INSERT INTO settings (id, company_name) VALUES (1, ?)",
    "INSERT INTO settings (id, company_name) VALUES (1, $1) ON CONFLICT (id) DO NOTHING"};

// An import holds its lock on the shop (this schema) from its first row to its commit; a till
// that starts meanwhile says so instead of waiting.
const Sql import_lock{"import_lock", nullptr,
                      "SELECT pg_advisory_xact_lock(7402916, hashtext(current_schema()))"};
const Sql import_lock_free{
    "import_lock_free", nullptr,
    "SELECT pg_try_advisory_xact_lock_shared(7402916, hashtext(current_schema()))"};

// A server's write carries a token of its own, so that a COMMIT whose answer was lost can be
// looked up, on the same server or on a standby that took over. A session's first write also
// clears the tokens old enough that no till still asks about them, skipping those another till
// clears at the same time.
const Sql commit_token_add{"commit_token_add", nullptr,
                           "INSERT INTO till_commits (token) VALUES ($1)"};
const Sql commit_token_add_clearing{
    "commit_token_add_clearing", nullptr,
    "WITH old AS (DELETE FROM till_commits WHERE token IN (SELECT token FROM till_commits "
    "WHERE at < now() - interval '7 days' FOR UPDATE SKIP LOCKED)) "
    "INSERT INTO till_commits (token) VALUES ($1)"};
const Sql commit_token_kept{"commit_token_kept", nullptr,
                            "SELECT EXISTS (SELECT 1 FROM till_commits WHERE token = $1)"};
// This program's own session that sent a change, if it still lingers on the server.
const Sql sent_change_session_end{"sent_change_session_end", nullptr,
                                  "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                  "WHERE pid = $1 AND backend_start = $2::timestamptz"};
// Whether this role keeps commit tokens, and when the session began (which, with its process
// id, names it on the server).
const Sql session_facts{
    "session_facts", nullptr,
    "SELECT coalesce(has_table_privilege(to_regclass('till_commits'), 'INSERT') AND "
    "has_table_privilege(to_regclass('till_commits'), 'SELECT'), false), "
    "(SELECT backend_start FROM pg_stat_activity WHERE pid = pg_backend_pid())::text"};

#define COPY(table, columns, count, file_marks, server_marks)                                     \
  {                                                                                               \
    table, count,                                                                                 \
        {table "_read", "SELECT " columns " FROM " table " WHERE id >= ? ORDER BY id LIMIT 5000", \
         "SELECT " columns " FROM " table " WHERE id >= $1 ORDER BY id LIMIT 5000"},              \
        {table "_write", "INSERT INTO " table " (" columns ") VALUES (" file_marks ")",           \
         "INSERT INTO " table " (" columns ") VALUES (" server_marks ")"},                        \
  }
const TableCopy table_copies[5] = {
    COPY("users", "id, username, password, role", 4, "?,?,?,?", "$1,$2,$3,$4"),
    COPY("products", "id, name, price, stock, category, deleted", 6, "?,?,?,?,?,?",
         "$1,$2,$3,$4,$5,$6"),
    COPY("customers", "id, name, phone, email, address", 5, "?,?,?,?,?", "$1,$2,$3,$4,$5"),
    COPY("sales", "id, product_id, qty, total_price, date", 5, "?,?,?,?,?", "$1,$2,$3,$4,$5"),
    COPY("settings", "id, company_name, logo_path, banner_path", 4, "?,?,?,?", "$1,$2,$3,$4"),
};

#undef SAME
#undef SOLD_COLUMNS
#undef SOLD_ORDER
#undef COPY

std::span<const Sql* const> all() {
  static const std::vector<const Sql*> statements = [] {
    std::vector<const Sql*> list = {&product_listing,
                                    &product_search,
                                    &product_categories,
                                    &product_add,
                                    &product_update,
                                    &product_exists,
                                    &stock_add,
                                    &product_delete,
                                    &stock_lookup,
                                    &product_for_sale,
                                    &sale_stock,
                                    &sale_insert,
                                    &sale_lock,
                                    &sold_all,
                                    &sold_between,
                                    &sold_from,
                                    &sold_to,
                                    &category_summary,
                                    &sale_delete,
                                    &stock_sum,
                                    &revenue_sum,
                                    &low_stock_count,
                                    &customer_listing,
                                    &customer_add,
                                    &customer_update,
                                    &customer_delete,
                                    &staff_listing,
                                    &staff_search,
                                    &staff_add,
                                    &staff_update_with_password,
                                    &staff_update,
                                    &staff_username,
                                    &staff_delete,
                                    &login_role,
                                    &banner_path,
                                    &logo_path,
                                    &set_banner_path,
                                    &set_logo_path,
                                    &admin_lookup,
                                    &admin_seed,
                                    &settings_lookup,
                                    &settings_seed,
                                    &commit_token_add,
                                    &commit_token_add_clearing,
                                    &commit_token_kept,
                                    &sent_change_session_end,
                                    &session_facts,
                                    &import_lock,
                                    &import_lock_free};
    for (const TableCopy& t : table_copies) {
      list.push_back(&t.read);
      list.push_back(&t.write);
    }
    return list;
  }();
  return statements;
}

}  // namespace sql
