#include "database/schema.h"

#include <cstdlib>

#include "database/connection.h"
#include "database/password.h"

namespace {

constexpr const char* kTables[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, username TEXT UNIQUE, password TEXT, role TEXT)",
    "CREATE TABLE IF NOT EXISTS products ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, price REAL, stock INTEGER, "
    "category TEXT, deleted INTEGER DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS customers ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, phone TEXT UNIQUE, email TEXT, "
    "address TEXT)",
    "CREATE TABLE IF NOT EXISTS sales ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, product_id INTEGER, qty INTEGER, "
    "total_price REAL, date TEXT)",
    "CREATE TABLE IF NOT EXISTS settings ("
    "id INTEGER PRIMARY KEY, company_name TEXT, logo_path TEXT, banner_path TEXT)",
};

}  // namespace

std::string initial_admin_password() {
  const char* configured = std::getenv(kInitialAdminPasswordVariable);
  if (configured && *configured) return configured;
  return kDefaultInitialAdminPassword;
}

void create_tables() {
  auto conn = get_connection();
  for (const char* ddl : kTables) conn.execute(ddl);

  if (conn.query("SELECT 1 FROM users WHERE username=?", {std::string("admin")}).empty()) {
    conn.execute(
        "INSERT INTO users (username, password, role) VALUES (?,?,?)",
        {std::string("admin"), hash_password(initial_admin_password()), std::string("Admin")});
  }
  if (conn.query("SELECT 1 FROM settings WHERE id=1").empty()) {
    conn.execute("INSERT INTO settings (id, company_name) VALUES (1, ?)",
                 {std::string("Professional Karvel")});
  }
  conn.commit();
}
