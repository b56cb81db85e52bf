// Shelf labels for a whole shop, as the owner waits for the command: its time from start to
// exit and its peak memory, for shops of growing size and for many copies of each product, next
// to the bare read of the products it labels.
// Usage: bench_labels [runs]   (default 3)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"

extern char** environ;

namespace {

struct CommandCost {
  double ms = 0;
  long peak_kb = 0;
};

// Runs karvel-pro-labels in the current folder and waits for it.
CommandCost run_labels(const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(KARVEL_LABELS_EXE)};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  // The path it prints goes nowhere; its errors stay on the terminal.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, KARVEL_LABELS_EXE, &quiet, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) std::exit(1);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench_labels: the command failed\n");
    std::exit(1);
  }
  return {ms, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  ::unsetenv("KARVEL_DATABASE");
  ::unsetenv("KARVEL_PRO_HOME");
  std::printf(
      "| products | copies | labels | layout | pages | command ms | peak MB | "
      "PDF MB | bare read ms |\n|---:|---:|---:|---|---:|---:|---:|---:|---:|\n");
  struct Case {
    std::int64_t products;
    int copies;
    const char* layout;
    int per_page;
  };
  for (const Case& c :
       {Case{1000, 1, "a4-3x8", 24}, Case{10000, 1, "a4-3x8", 24}, Case{10000, 1, "roll-50x30", 1},
        Case{10000, 10, "a4-3x8", 24}, Case{100000, 1, "a4-3x8", 24}}) {
    make_shop(c.products);
    const std::vector<std::string> args{"--all", "--copies", std::to_string(c.copies), "--layout",
                                        c.layout};
    std::vector<double> times;
    long peak = 0;
    for (int r = 0; r < runs; ++r) {
      const CommandCost cost = run_labels(args);
      times.push_back(cost.ms);
      peak = std::max(peak, cost.peak_kb);
    }
    std::sort(times.begin(), times.end());
    const double bare = median_ms(runs, [] {
      bare_query("SELECT id, name, price FROM products WHERE deleted=0 ORDER BY id");
    });
    const std::int64_t labels = c.products * c.copies;
    std::printf("| %lld | %d | %lld | %s | %lld | %.0f | %.1f | %.1f | %.1f |\n",
                static_cast<long long>(c.products), c.copies, static_cast<long long>(labels),
                c.layout, static_cast<long long>((labels + c.per_page - 1) / c.per_page),
                times[times.size() / 2], peak / 1024.0, QFileInfo("labels.pdf").size() / 1048576.0,
                bare);
    std::fflush(stdout);
  }
  return 0;
}
