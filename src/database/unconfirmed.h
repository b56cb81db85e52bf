#pragma once

#include <string>
#include <vector>

// Changes the database could not confirm (DbFailure::unconfirmed) are remembered and looked up
// again later, so that the user learns what became of them. Only a server leaves a change
// unconfirmed; on the file there is never one.

// Names the change just told as unconfirmed, as the later message will: "The sale of 10:02
// for $8.20".
void name_unconfirmed_change(std::string what);

struct SettledChange {
  std::string what;
  bool kept;        // the server has it
  bool main_only;   // and its standby has not confirmed it
  bool unknowable;  // the server refuses to be asked (a role that may no longer read)
  std::string key;  // the key it was sent with
};
// Looks up each remembered change, as far as the server answers now (waiting no longer than an
// action does); returns those whose outcome is known, oldest first, and forgets them.
std::vector<SettledChange> settle_unconfirmed_changes();

// Forgets every remembered change, as a new run of the program starts without them.
void forget_unconfirmed_changes();

// The changes whose outcome is still unknown after the last lookup, oldest first, by name.
std::vector<std::string> unsettled_changes();
