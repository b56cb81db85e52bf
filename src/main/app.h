#pragma once

#include <QString>
#include <QStringList>

// Creates the tables, runs the login window and then the main window of the account that
// logged in; Logout starts the program anew with `arguments`. Returns when the program is to
// end. Throws when the database cannot be made ready; no window has been shown then.
void run_program(const QStringList& arguments = {});

class Login;
// Makes the database ready and builds the login window, not yet shown. Throws as run_program.
Login* start_login();

// Once per run, after an action in which a statement met damaged storage, says so in an
// "Error" box beside whatever the action itself reported, so that no more sales go into it.
// Runs after every guarded action once start_login or run_program has begun.
void tell_database_damage() noexcept;

// A request to end (SIGTERM, as a desktop session sends at logout) closes the open windows
// as their close buttons would, so the program ends the ordinary way. Does nothing where the
// platform has no such signal.
void close_windows_on_terminate();
