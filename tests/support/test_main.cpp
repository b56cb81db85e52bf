#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QEvent>
#include <cstring>

#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "support/needs.h"

namespace {

// Every table view a test shows gets Qt's model tester on its model, so a model that breaks
// the item model's rules (a wrong signal, a row count that disagrees with its data) fails the
// test that showed it.
class ModelChecks : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish) {
      if (auto* view = qobject_cast<TableView*>(watched);
          view && view->model() && !view->model()->property(kChecked).isValid()) {
        view->model()->setProperty(kChecked, true);
        new QAbstractItemModelTester(
            view->model(), QAbstractItemModelTester::FailureReportingMode::Warning, view->model());
      }
    }
    return false;
  }

 private:
  static constexpr const char* kChecked = "karvel_model_tester";
};

QtMessageHandler previous_handler = nullptr;

void fail_on_model_test_warnings(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && context.category &&
      QLatin1String(context.category) == QLatin1String("qt.modeltest"))
    ADD_FAILURE() << "model tester: " << message.toStdString();
  if (previous_handler) previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--karvel_needs") == 0) {
    print_needs();
    return 0;
  }
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  theme::apply(app);
  ModelChecks model_checks;
  app.installEventFilter(&model_checks);
  previous_handler = qInstallMessageHandler(fail_on_model_test_warnings);
  return RUN_ALL_TESTS();
}
