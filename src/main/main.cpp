#include <QApplication>
#include <exception>
#include <iostream>

#include "database/database.h"
#include "main/app.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/theme.h"

int main(int argc, char** argv) {
  set_up_memory();
  // Taken before the toolkit removes the options it reads: Logout restarts with exactly these.
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  QApplication app(argc, argv);
  app.setApplicationName("karvel_pro");
  theme::apply(app);
  close_windows_on_terminate();
  use_database(database_location_from_environment());
  return run_program_or_say_why(arguments);
}
