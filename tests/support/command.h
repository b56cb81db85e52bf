#pragma once

#include <QStringList>
#include <chrono>
#include <string>

struct CommandRun {
  int status;
  std::string out, err;  // each trimmed
  std::chrono::milliseconds took;
};

// Runs a command of the package in the test's folder, on its database, with `extra` settings
// ("NAME=value").
CommandRun run_command(const char* exe, const QStringList& args, const QStringList& extra = {});

// Where a program a test starts is installed: on the PATH, or in the system folders an ordinary
// account's PATH lacks (/usr/sbin holds cupsd and lpadmin). Empty when it is not installed; the
// test starts it by this path, never by a name that only root's PATH finds.
QString installed_program(const QString& name);
