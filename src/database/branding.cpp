/*
 * Reads and stores two image paths: the banner is read on the caller's connection, within its
 * transaction if one is open, while every other call opens its own.
 */
#include "database/branding.h"

#include "database/database.h"
#include "database/statements.h"

namespace {

Value first_value(const std::vector<Row>& rows) { return rows.empty() ? Value() : rows[0][0]; }

}  // namespace

Value banner_path(Connection& conn) { return first_value(conn.query(sql::banner_path)); }

Value logo_path() { return first_value(get_connection().query(sql::logo_path)); }

void set_banner_path(const std::string& path) { write_once(sql::set_banner_path, {path}); }

void set_logo_path(const std::string& path) { write_once(sql::set_logo_path, {path}); }
