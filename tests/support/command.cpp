/*
 * Runs a command with a controlled environment and returns its status, output and time taken, and
 * looks up programs that may lie outside the ordinary PATH.
 */
#include "support/command.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "database/database.h"

CommandRun run_command(const char* exe, const QStringList& args, const QStringList& extra) {
  QProcess command;
  auto env = QProcessEnvironment::systemEnvironment();
  env.remove("KARVEL_TEST_SERVER");
  // The variable is removed when no server is set, so that a value inherited from the test's own
  // environment does not reach the command.
  if (database_in_use().server.empty())
    env.remove(kDatabaseVariable);
  else
    env.insert(kDatabaseVariable, QString::fromStdString(database_in_use().server));
  // These come last and so override the rest. Only the first "=" splits: "A=b=c" sets A to "b=c".
  for (const QString& setting : extra)
    env.insert(setting.section('=', 0, 0), setting.section('=', 1));
  command.setProcessEnvironment(env);
  command.setWorkingDirectory(QDir::currentPath());
  const auto start = std::chrono::steady_clock::now();
  command.start(QString::fromLatin1(exe), args);
  command.waitForFinished(60000);
  return {command.exitCode(), command.readAllStandardOutput().trimmed().toStdString(),
          command.readAllStandardError().trimmed().toStdString(),
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                start)};
}

QString installed_program(const QString& name) {
  const QString found = QStandardPaths::findExecutable(name);
  if (!found.isEmpty()) return found;
  return QStandardPaths::findExecutable(name, {"/usr/local/sbin", "/usr/sbin", "/sbin"});
}
