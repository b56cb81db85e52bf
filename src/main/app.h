#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <exception>

// Creates the tables, runs the login window and then the main window of the account that
// logged in; Logout starts the program anew with `arguments`. Returns when the program is to
// end. Throws when the database cannot be made ready; no window has been shown then.
void run_program(const QStringList& arguments = {});

class Login;
// Makes the database ready and builds the login window, not yet shown. Throws as run_program.
Login* start_login();

// Runs after every guarded action once start_login or run_program has begun. Once per run,
// after an action in which a statement met damaged storage, says so in an "Error" box beside
// whatever the action itself reported, so that no more sales go into it. A failure that ended
// the action because the server was lost or did not answer is told in an "Error" box too: no
// page shows it, and a till cut off from its server must know.
void after_each_action(std::exception_ptr failure) noexcept;
// A wait for the database has lasted half a second (true), or ended (false): the pointer
// shows busy and a screen reader hears "Waiting for the server." until the answer or the
// deadline.
void show_long_wait(bool waiting);

// Whether a window of `size` opens maximised on a screen whose free area is `available`: when
// that area cannot hold it with its title bar.
bool opens_maximised(QSize size, QRect available);

// run_program, and the reason in an "Error" box when the program cannot start on a server or
// on a shop that moved (a desktop menu shows no standard error). Returns the exit status.
int run_program_or_say_why(const QStringList& arguments);

// A request to end (SIGTERM, as a desktop session sends at logout) closes the open windows
// as their close buttons would, so the program ends the ordinary way. Does nothing where the
// platform has no such signal.
void close_windows_on_terminate();

// Sets how the C library gives out memory, for the whole process; called first of all, before
// the big listings are made.
void set_up_memory();
