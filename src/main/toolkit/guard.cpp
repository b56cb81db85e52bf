#include "main/toolkit/guard.h"

#include <cxxabi.h>

#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <typeinfo>

#include "database/connection.h"
#include "main/toolkit/dialogs.h"

namespace {

std::string type_name(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(
      abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}

}  // namespace

void report_failure(const char* action, std::exception_ptr failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::cerr << "Exception in " << action << ": " << type_name(typeid(e)) << ": " << e.what()
              << std::endl;
  } catch (...) {
    const auto* type = abi::__cxa_current_exception_type();
    std::cerr << "Exception in " << action << ": " << (type ? type_name(*type) : "unknown")
              << std::endl;
  }
}

void tell_database_damage() noexcept {
  try {
    if (take_database_damage())
      dialogs().error("Error",
                      "The database file karvel_pro.db is damaged. Sales and changes may not be "
                      "saved. Close the program and restore the database from a backup copy.");
  } catch (...) {
    report_failure("tell_database_damage", std::current_exception());
  }
}
