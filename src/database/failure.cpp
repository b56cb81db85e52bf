/*
 * Words the failure for an unusable number, quoting display_text's rendering; its kind is other.
 */
#include "database/failure.h"

DbError not_a_number(const char* type, const Value& value) {
  return DbError(DbFailure::other, std::string("invalid input syntax for type ") + type + ": \"" +
                                       display_text(value) + "\"");
}
