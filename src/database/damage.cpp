/*
 * Two flags let damage be reported once: later damage stays silent until forget_database_damage
 * clears both.
 */
#include "database/damage.h"

namespace {
bool damage_seen = false;
bool damage_told = false;
}  // namespace

void note_database_damage() { damage_seen = true; }

bool take_database_damage() {
  if (!damage_seen || damage_told) return false;
  damage_told = true;
  return true;
}

void forget_database_damage() { damage_seen = damage_told = false; }
