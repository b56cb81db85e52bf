#include <QApplication>
#include <exception>
#include <iostream>

#include "main/app.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/theme.h"

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  set_program_arguments(arguments);  // before the toolkit removes the options it reads
  QApplication app(argc, argv);
  app.setApplicationName("karvel_pro");
  theme::apply(app);
  close_windows_on_terminate();
  try {
    run_program();
  } catch (...) {
    report_failure("start-up", std::current_exception());
    return 1;
  }
  return 0;
}
