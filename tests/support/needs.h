#pragma once

#include <string>
#include <vector>

// What a suite or a case needs of the run, said beside it; the test list's registration reads
// these (the binary's --karvel_needs), so a new suite is picked up with no list to edit. Without
// a word a case needs a database and runs twice: on the SQLite file and on the test server.
enum class Needs {
  nothing,       // no database: runs once, labelled unit
  server_only,   // only the server engine has what it tests
  waits,         // waits seconds by design: a test of its own, labelled slow
  c_locale_too,  // also on a server made with the C locale
  helper,        // a process other tests start, not a test
};

struct NeedsEntry {
  const char* pattern;  // "Suite" (any instantiation) or "Suite.Case" (any parameter)
  Needs needs;
};
std::vector<NeedsEntry>& needs_entries();

struct NeedsSaid {
  NeedsSaid(const char* pattern, Needs needs) { needs_entries().push_back({pattern, needs}); }
};

#define KARVEL_NEEDS_JOIN2(a, b) a##b
#define KARVEL_NEEDS_JOIN(a, b) KARVEL_NEEDS_JOIN2(a, b)
// KARVEL_NEEDS(DisplayText, nothing); KARVEL_NEEDS(LoginTest.LockedDatabaseFails..., waits);
#define KARVEL_NEEDS(pattern, needs) \
  static const NeedsSaid KARVEL_NEEDS_JOIN(karvel_needs_, __LINE__) { #pattern, Needs::needs }

// Writes "pattern needs" lines, one for each KARVEL_NEEDS, for the test list's registration.
void print_needs();
