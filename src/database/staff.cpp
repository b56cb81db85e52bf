/*
 * Keeps the staff accounts in the users table and checks logins against it. Reads run on
 * get_connection and changes go through write_once, with passwords hashed here before they reach a
 * statement.
 */
#include "database/staff.h"

#include "database/database.h"
#include "database/password.h"
#include "database/statements.h"

void list_staff(CellTable& into) { get_connection().query_into(sql::staff_listing, {}, into); }

void search_staff(const std::string& text, CellTable& into) {
  // "ann" becomes "%ann%", which finds it anywhere in the name; an empty text matches every name
  // that is not null.
  get_connection().query_into(sql::staff_search, {"%" + text + "%"}, into);
}

void add_staff(const std::string& username, const std::string& password, const std::string& role) {
  write_once(sql::staff_add, {username, hash_password(password), role});
}

int update_staff(const Value& id, const std::string& username,
                 const std::optional<std::string>& password, const std::string& role) {
  // Without a password the other statement runs, leaving the stored digest as it is.
  if (password)
    return write_once(sql::staff_update_with_password,
                      {username, hash_password(*password), role, id});
  return write_once(sql::staff_update, {username, role, id});
}

std::optional<Value> staff_username(const Value& id) {
  const auto found = get_connection().query(sql::staff_username, {id});
  if (found.empty()) return std::nullopt;
  return found[0][0];
}

void delete_staff(const Value& id) { write_once(sql::staff_delete, {id}); }

std::optional<Value> login_role(const std::string& username, const std::string& password) {
  // Digests are compared for equality, so this must hash exactly as add_staff and update_staff do.
  const auto found = get_connection().query(sql::login_role, {username, hash_password(password)});
  if (found.empty()) return std::nullopt;
  return found[0][0];
}

bool role_reaches_back_office(std::string_view role) {
  return role == kAdminRole || role == kManagerRole;
}

bool role_is_admin(std::string_view role) { return role == kAdminRole; }
