#include <gtest/gtest.h>

#include <QApplication>

#include "main/toolkit/theme.h"

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  theme::apply(app);
  return RUN_ALL_TESTS();
}
