#include "main/app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QPointer>
#include <QScreen>
#include <QSocketNotifier>
#include <stdexcept>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#ifdef Q_OS_UNIX
#include <signal.h>
#include <unistd.h>
#endif

#include "authy/login.h"
#include "database/damage.h"
#include "database/database.h"
#include "database/schema.h"
#include "database/waiting.h"
#include "main/main_app.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/widgets.h"
#include "ops_pages/pos_page.h"

void after_each_action(std::exception_ptr failure) noexcept {
  try {
    if (take_database_damage()) dialogs().error("Error", QString::fromStdString(damage_warning()));
    if (!failure) return;
    try {
      std::rethrow_exception(failure);
    } catch (const DbError& e) {
      // A till cut off from its server must know it, also where a page shows nothing.
      if (e.kind() == DbFailure::unreachable || e.kind() == DbFailure::no_answer ||
          e.kind() == DbFailure::unconfirmed)
        dialogs().error("Error", QString::fromUtf8(e.what()));
    } catch (...) {
    }
  } catch (...) {
    report_failure("after_each_action", std::current_exception());
  }
}

#ifdef Q_OS_UNIX
namespace {
int terminate_pipe[2] = {-1, -1};
void on_terminate(int) {
  const char byte = 1;
  [[maybe_unused]] auto written = ::write(terminate_pipe[1], &byte, 1);
}
}  // namespace

void close_windows_on_terminate() {
  if (terminate_pipe[0] >= 0 || ::pipe(terminate_pipe) != 0) return;
  auto* notifier = new QSocketNotifier(terminate_pipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char byte;
    [[maybe_unused]] auto read = ::read(terminate_pipe[0], &byte, 1);
    QApplication::closeAllWindows();
  });
  struct sigaction action {};
  action.sa_handler = on_terminate;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
}
#else
void close_windows_on_terminate() {}
#endif

namespace {

// The window at its own size where the screen holds it, else the screen's free area
// (maximised), so Logout and the window's buttons are always on the screen.
void fit_to_screen(QWidget* window) {
  const QScreen* screen = window->screen();
  if (!screen || !opens_maximised(window->size(), screen->availableGeometry())) return;
  window->setGeometry(screen->availableGeometry());
  window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

// Runs the event loop until the window is gone.
void run_until_destroyed(QWidget* window) {
  QEventLoop loop;
  QPointer<QWidget> alive(window);
  QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
  window->show();
  if (alive) loop.exec();
}

}  // namespace

bool opens_maximised(QSize size, QRect available) {
  constexpr int kTitleBar = 40;  // a desktop's title bar and frame, at most
  return size.width() > available.width() || size.height() + kTitleBar > available.height();
}

void show_long_wait(bool waiting) {
  if (!waiting) {
    QApplication::restoreOverrideCursor();
    return;
  }
  QApplication::setOverrideCursor(Qt::BusyCursor);
  QWidget* near = QApplication::focusWidget();
  if (!near) near = QApplication::activeWindow();
  for (QWidget* window : QApplication::topLevelWidgets())
    if (!near && window->isVisible()) near = window;
  if (!near) return;
  announce(near, QStringLiteral("Waiting for the server."));
  // Painted as it stands now, not as it was before the click: no events run meanwhile.
  near->window()->repaint();
}

Login* start_login() {
  set_after_action(after_each_action);
  set_long_wait_signal(show_long_wait);
  open_shop();
  // A till that scans finds products by their barcodes too: their table is made when first
  // needed, and a till that cannot make it scans IDs only, as before.
  if (scanner_enabled()) {
    try {
      create_barcodes_table();
    } catch (const std::exception&) {
      report_failure("making the barcodes' table", std::current_exception());
    }
  }
  return new Login();
}

int run_program_or_say_why(const QStringList& arguments) {
  try {
    run_program(arguments);
    return 0;
  } catch (...) {
    const auto failure = std::current_exception();
    report_failure("start-up", failure);
    if (const auto text = start_failure_text(failure))
      dialogs().error("Error", QString::fromStdString(*text));
    return 1;
  }
}

void run_program(const QStringList& arguments) {
  auto* login = start_login();
  std::optional<QString> user_name;
  std::optional<QString> user_role;
  QObject::connect(login, &Login::logged_in,
                   [&](const QString& name, const QString& role, bool role_is_null) {
                     user_name = name;
                     if (!role_is_null) user_role = role;
                   });
  run_until_destroyed(login);

  if (!user_name || !user_role || user_role->isEmpty()) return;
  auto* main_window = new MainApp(*user_name, *user_role, arguments);
  fit_to_screen(main_window);
  run_until_destroyed(main_window);
}

void set_up_memory() {
#ifdef __GLIBC__
  // A listing of a million rows takes a few hundred megabytes, and on a virtual machine the first
  // touch of each fresh 4 KiB page costs more than the row it holds. Big blocks come from the
  // heap instead of mappings of their own, and up to 512 MB freed stays with the process, so a
  // page opened again writes into memory that is already mapped.
  mallopt(M_MMAP_MAX, 0);
  mallopt(M_TRIM_THRESHOLD, 512 << 20);
#endif
}
