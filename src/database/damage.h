#pragma once

// Whether a statement of this run met damaged storage, so the program can say so once.

// Records that a statement met damaged storage.
void note_database_damage();
// True once per run, the first time after a statement met damaged storage.
bool take_database_damage();
// Forgets a damage seen so far, as a new run would.
void forget_database_damage();
