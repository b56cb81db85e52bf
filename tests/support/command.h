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
