#pragma once

#include <string>

inline constexpr const char* kInitialAdminPasswordVariable = "KARVEL_INITIAL_ADMIN_PASSWORD";
inline constexpr const char* kDefaultInitialAdminPassword = "mango417";

// The password the "admin" account gets when it is (re)created: the installation's
// environment setting when given, the shipped default otherwise.
std::string initial_admin_password();

// Makes the shop's database ready for a run of the program: refuses a shop file that moved to
// a server (DbFailure::moved) or is being moved, creates what is missing, and holds the file
// for the run so it is not moved while this till uses it.
void open_shop();

// Creates the tables that are missing and seeds the "admin" account and settings row 1.
void create_tables();

class Connection;
// Creates the file engine's tables, as a new shop file has them, on `file`.
void create_file_tables(Connection& file);
// The file's indexes, which change no stored value: made once, skipped where the rows cannot
// be indexed.
void create_file_indexes(Connection& file);
