// Start-up as the user waits for it: from the start of a fresh process to the first paint of
// the login window (the program's theme, the database check of every start, the login window),
// against a fresh process that shows a bare window holding the login's widgets (a title, two
// entries and a button in a 350 x 350 window) without the theme. Pairs in turn, the first
// dropped. Usage: bench_startup [pairs] (default: 12)
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "authy/login.h"
#include "bench_support.h"
#include "main/app.h"
#include "main/toolkit/theme.h"

namespace {

int painted_fd = -1;

// Tells the parent and ends at the first paint of the watched window.
class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QWidget* window) : window_(window) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched == window_) {
      const char byte = 1;
      if (::write(painted_fd, &byte, 1) != 1) ::_exit(3);
      ::_exit(0);
    }
    return false;
  }

 private:
  QWidget* window_;
};

[[noreturn]] void child_start(const char* mode, int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QWidget* window;
  if (std::strcmp(mode, "program") == 0) {
    set_up_memory();
    theme::apply(app);
    window = start_login();
  } else {
    window = new QWidget;
    window->resize(350, 350);
    auto* layout = new QVBoxLayout(window);
    layout->addWidget(new QLabel("Login"));
    layout->addWidget(new QLineEdit);
    layout->addWidget(new QLineEdit);
    layout->addWidget(new QPushButton("Login"));
  }
  FirstPaint watch(window);
  app.installEventFilter(&watch);
  window->show();
  app.exec();
  ::_exit(2);
}

double start_ms(const char* mode, int argc, char** argv) {
  int fds[2];
  if (::pipe(fds) != 0) std::exit(1);
  QElapsedTimer timer;
  timer.start();
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(fds[0]);
    painted_fd = fds[1];
    child_start(mode, argc, argv);
  }
  ::close(fds[1]);
  char byte = 0;
  const bool painted = ::read(fds[0], &byte, 1) == 1;
  const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
  ::close(fds[0]);
  ::waitpid(child, nullptr, 0);
  if (!painted) {
    std::fprintf(stderr, "the %s window was never painted\n", mode);
    std::exit(1);
  }
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  const int pairs = argc > 1 ? std::atoi(argv[1]) : 12;
  QTemporaryDir folder;  // the program's database, made by the first start
  if (::chdir(folder.path().toLocal8Bit().constData()) != 0) return 1;
  const PairStats s = paired_timings(
      pairs, [&] { return start_ms("bare", argc, argv); },
      [&] { return start_ms("program", argc, argv); });
  std::printf("| start-up to login painted | %.1f | %.1f | %.2f / %.2f / %.2f |\n", s.program_ms,
              s.bare_ms, s.min_ratio, s.median_ratio, s.max_ratio);
  return 0;
}
