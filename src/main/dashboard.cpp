#include <QLabel>
#include <QVBoxLayout>

#include "main/main_app.h"
#include "main/toolkit/theme.h"

void MainApp::show_dash() {
  clear_container();
  auto* layout = static_cast<QVBoxLayout*>(container->layout());
  layout->addSpacing(20);
  auto* welcome = theme::label(container, QStringLiteral("Welcome, %1").arg(username),
                               theme::arial(32, true), "#1f6aa5");
  welcome->setObjectName("welcome_label");
  auto* row = new QHBoxLayout;
  row->setContentsMargins(40, 0, 0, 0);
  row->addWidget(welcome, 0, Qt::AlignLeft);
  layout->addLayout(row);
  layout->addStretch(1);
}
