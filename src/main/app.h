#pragma once

#include <QString>

// Creates the tables, runs the login window and then the main window of the account that
// logged in. Returns when the program is to end. Throws when the database cannot be made
// ready; no window has been shown then.
void run_program();

class Login;
// Makes the database ready and builds the login window, not yet shown. Throws as run_program.
Login* start_login();

#include <QStringList>

// The command-line arguments the program was started with, before the toolkit took its own
// options out of them; Logout starts the new run with exactly these.
void set_program_arguments(const QStringList& arguments);
QStringList program_arguments();

// A request to end (SIGTERM, as a desktop session sends at logout) closes the open windows
// as their close buttons would, so the program ends the ordinary way. Does nothing where the
// platform has no such signal.
void close_windows_on_terminate();
