/*
 * Collects what the static NeedsSaid objects register before main() and prints it.
 */
#include "support/needs.h"

#include <cstdio>

std::vector<NeedsEntry>& needs_entries() {
  // Local to the function, so it exists whichever file registers first.
  static std::vector<NeedsEntry> entries;
  return entries;
}

void print_needs() {
  // Indexed by the enum's value, so the order must match Needs.
  static const char* const names[] = {"nothing", "server_only", "waits", "c_locale_too", "helper"};
  for (const NeedsEntry& e : needs_entries())
    std::printf("%s %s\n", e.pattern, names[static_cast<int>(e.needs)]);
}
