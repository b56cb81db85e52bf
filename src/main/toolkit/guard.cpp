#include "main/toolkit/guard.h"

#if defined(__GNUC__) || defined(__clang__)
#include <cxxabi.h>
#define KARVEL_HAS_CXXABI 1
#endif

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>

#include "database/connection.h"
#include "main/toolkit/dialogs.h"

namespace {

std::string type_name(const std::type_info& type) {
#ifdef KARVEL_HAS_CXXABI
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
#else
  return type.name();  // MSVC's names are readable already
#endif
}

}  // namespace

void report_failure(const char* action, std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::cerr << "Exception in " << action << ": " << type_name(typeid(e)) << ": " << e.what()
              << std::endl;
  } catch (...) {
#ifdef KARVEL_HAS_CXXABI
    const auto* type = abi::__cxa_current_exception_type();
    std::cerr << "Exception in " << action << ": " << (type ? type_name(*type) : "unknown")
              << std::endl;
#else
    std::cerr << "Exception in " << action << ": unknown" << std::endl;
#endif
  }
}

void tell_database_damage() noexcept {
  try {
    if (!take_database_damage()) return;
    if (database_setting().empty())
      dialogs().error("Error",
                      "The database file karvel_pro.db is damaged. Sales and changes may not be "
                      "saved. Close the program and restore the database from a backup copy.");
    else
      dialogs().error("Error",
                      "The database server reports damaged or failing storage. Sales and changes "
                      "may not be saved. Close the program and ask the server's administrator to "
                      "check the server and restore the database from a backup.");
  } catch (...) {
    report_failure("tell_database_damage", std::current_exception());
  }
}
