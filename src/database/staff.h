#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "database/cell_table.h"
#include "database/value.h"

// Staff accounts and the login: each function is one action on a connection of its own,
// committed before it returns; failures throw DbError (a user name another account has:
// unique_violation). Passwords are stored as their digest only.

// The roles an account has, as the users table stores them and the staff page offers them.
inline constexpr const char* kAdminRole = "Admin";
inline constexpr const char* kManagerRole = "Manager";
inline constexpr const char* kSellerRole = "Seller";
inline constexpr const char* kRoles[] = {kAdminRole, kManagerRole, kSellerRole};

// What a role reaches beyond the till and the inventory, decided here only. The customer
// directory and the business tools: administrators and managers.
bool role_reaches_back_office(std::string_view role);
// Deleting products and customers, the settings and the staff accounts: administrators.
bool role_is_admin(std::string_view role);

// id, username, role of every account, by id.
void list_staff(CellTable& into);
// The accounts whose user name holds `text` (LIKE, % and _ as typed).
void search_staff(const std::string& text, CellTable& into);
void add_staff(const std::string& username, const std::string& password, const std::string& role);
// Replaces the account's name and role, and its password when one is given; returns the number
// of accounts changed (0 when the account no longer exists).
int update_staff(const Value& id, const std::string& username,
                 const std::optional<std::string>& password, const std::string& role);
// The account's user name as stored, or nothing when there is no such account.
std::optional<Value> staff_username(const Value& id);
void delete_staff(const Value& id);

// The role of the account with this user name and password, as stored (null included), or
// nothing when none matches.
std::optional<Value> login_role(const std::string& username, const std::string& password);
