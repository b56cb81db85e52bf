#pragma once

#include <string>

inline constexpr const char* kInitialAdminPasswordVariable = "KARVEL_INITIAL_ADMIN_PASSWORD";
inline constexpr const char* kDefaultInitialAdminPassword = "mango417";

// The password the "admin" account gets when it is (re)created: the installation's
// environment setting when given, the shipped default otherwise.
std::string initial_admin_password();

// Creates the tables that are missing and seeds the "admin" account and settings row 1.
void create_tables();

class Connection;
// Creates the file engine's tables, as a new shop file has them, on `file`.
void create_file_tables(Connection& file);
