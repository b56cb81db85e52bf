/*
 * Prints a caught exception to standard error and holds the one process-wide hook that
 * after_action() calls. guard() in the header uses both: report_failure() first when an action
 * throws, then the hook, with a null pointer when the action completed.
 */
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

#include "database/failure.h"

namespace {

std::string type_name(const std::type_info& type) {
#ifdef KARVEL_HAS_CXXABI
  int status = 0;
  // __cxa_demangle returns a malloc'ed buffer, hence std::free as the deleter; on failure the raw
  // name is used.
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
    // Rethrowing restores the exception's own type, so the handlers below can pick what to print.
    std::rethrow_exception(failure);
  } catch (const DbError& e) {
    // The client library's own text is for whoever reads the log, not for the window.
    std::cerr << "Exception in " << action << ": " << type_name(typeid(e)) << ": " << e.what()
              << (e.detail().empty() ? "" : " (" + e.detail() + ")") << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "Exception in " << action << ": " << type_name(typeid(e)) << ": " << e.what()
              << std::endl;
  } catch (...) {
#ifdef KARVEL_HAS_CXXABI
    // A thrown value outside std::exception has no what(), so its type is all there is to print:
    // throwing 5 logs "int".
    const auto* type = abi::__cxa_current_exception_type();
    std::cerr << "Exception in " << action << ": " << (type ? type_name(*type) : "unknown")
              << std::endl;
#else
    std::cerr << "Exception in " << action << ": unknown" << std::endl;
#endif
  }
}

namespace {
AfterAction after_action_hook = nullptr;
}  // namespace

void set_after_action(AfterAction hook) { after_action_hook = hook; }

void after_action(std::exception_ptr failure) noexcept {
  if (after_action_hook) after_action_hook(failure);
}
