// Several tills selling at once: checkouts per second and the median and 99th-percentile time of
// one checkout (30 lines over 1,000 products), for 1, 2, 4 and 8 till processes, on the SQLite
// file and on a PostgreSQL server over loopback TCP, in one run. The server is a throwaway
// cluster started here with its fsync on, as the file's commits are synced.
// Usage: bench_tills [checkouts per till] [--without-day-index | --cart-key-cost] (default: 200,
// with the sales' day index, which each checkout keeps up to date). --cart-key-cost sells from 8
// tills on the server only, in turns with and without the cart's own key (the till's checkout
// sends one; without, the commit token is a random one as before), and compares the two.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "database/database.h"
#include "database/raw_sql.h"
#include "database/sales.h"
#include "database/schema.h"
#include "ops_pages/pos_page.h"

namespace {

constexpr int kProducts = 1000;
constexpr int kLines = 30;

// The machine's busy and idle CPU seconds so far, from /proc/stat.
std::pair<double, double> machine_cpu() {
  QFile f("/proc/stat");
  if (!f.open(QIODevice::ReadOnly)) return {0, 0};
  const QList<QByteArray> fields = f.readLine().simplified().split(' ');
  double busy = 0, idle = 0;
  for (int i = 1; i < fields.size() && i <= 8; ++i)
    (i == 4 || i == 5 ? idle : busy) += fields[i].toDouble();
  const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
  return {busy / tick, idle / tick};
}

double children_cpu() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Outcome {
  double busy_share = 0;    // of the machine's CPU time during the run
  double tills_cpu_ms = 0;  // per checkout, in the till processes
  double other_cpu_ms = 0;  // per checkout, everything else (the engine: SQLite or the server)
  double seconds = 0;
  std::vector<double> latencies_ms;
  int failed = 0;
};

bool without_day_index = false;
bool cart_keys = true;

void make_shop() {
  create_tables();
  if (without_day_index) RawSql::execute(get_connection(), "DROP INDEX sales_day");
  auto conn = get_connection();
  conn.begin();
  for (int i = 0; i < kProducts; ++i)
    RawSql::execute(
        conn, "INSERT INTO products (name, price, stock, category) VALUES ($1, 2.5, 1000000, 'c')",
        {"Product " + std::to_string(i)});
  conn.commit();
}

// One till: `checkouts` carts, each timed from the click's statements to the commit.
void till(int seed, int checkouts, int out) {
  std::mt19937 random(static_cast<unsigned>(seed));
  for (int i = 0; i < checkouts; ++i) {
    std::vector<SaleLine> lines;
    for (int l = 0; l < kLines; ++l) {
      const std::int64_t qty = 1 + static_cast<std::int64_t>(random() % 3);
      lines.push_back({static_cast<std::int64_t>(1 + random() % kProducts), qty,
                       std::to_string(2.5 * static_cast<double>(qty))});
    }
    const auto start = std::chrono::steady_clock::now();
    double ms = -1;  // a failed checkout
    try {
      record_sale(lines, cart_keys ? new_cart_key() : std::string());
      ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
               .count();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "checkout failed: %s\n", e.what());
    }
    if (::write(out, &ms, sizeof ms) != sizeof ms) ::_exit(2);
  }
}

Outcome run(int tills, int checkouts) {
  close_idle_server_sessions();  // no server connection may be shared with a child
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const auto cpu_before = machine_cpu();
  const double tills_before = children_cpu();
  const auto start = std::chrono::steady_clock::now();
  std::vector<pid_t> children;
  for (int t = 0; t < tills; ++t) {
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      till(t + 1, checkouts, pipe_fds[1]);
      ::_exit(0);
    }
    children.push_back(child);
  }
  ::close(pipe_fds[1]);
  Outcome o;
  double ms;
  while (::read(pipe_fds[0], &ms, sizeof ms) == sizeof ms) {
    if (ms < 0)
      ++o.failed;
    else
      o.latencies_ms.push_back(ms);
  }
  ::close(pipe_fds[0]);
  for (pid_t c : children) ::waitpid(c, nullptr, 0);
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const auto cpu_after = machine_cpu();
  const double busy = cpu_after.first - cpu_before.first;
  const double idle = cpu_after.second - cpu_before.second;
  const double tills_cpu = children_cpu() - tills_before;
  const double done = static_cast<double>(std::max<std::size_t>(1, o.latencies_ms.size()));
  o.busy_share = busy / std::max(1e-9, busy + idle);
  o.tills_cpu_ms = 1000 * tills_cpu / done;
  o.other_cpu_ms = 1000 * std::max(0.0, busy - tills_cpu) / done;
  std::sort(o.latencies_ms.begin(), o.latencies_ms.end());
  return o;
}

double percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  const auto i = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}

std::string server_conninfo(const QString& state) {
  QFile f(state + "/conninfo");
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().trimmed().toStdString();
}

}  // namespace

// 8 tills on the server, five turns each with and without cart keys, alternating so that the
// machine's drift falls on both alike.
void cart_key_cost(const std::string& server, int checkouts) {
  std::printf("| turn | cart key | checkouts/s | median ms | p99 ms | failed |\n");
  std::printf("|---:|---|---:|---:|---:|---:|\n");
  std::vector<double> rates[2];
  for (int turn = 1; turn <= 5; ++turn) {
    for (const bool keyed : {true, false}) {
      cart_keys = keyed;
      use_database({server});
      RawSql::execute(get_connection(), "DROP SCHEMA public CASCADE");
      RawSql::execute(get_connection(), "CREATE SCHEMA public");
      close_idle_server_sessions();
      make_shop();
      const Outcome o = run(8, checkouts);
      const double rate = static_cast<double>(o.latencies_ms.size()) / o.seconds;
      rates[keyed ? 0 : 1].push_back(rate);
      std::printf("| %d | %s | %.0f | %.1f | %.1f | %d |\n", turn, keyed ? "yes" : "no", rate,
                  percentile(o.latencies_ms, 0.5), percentile(o.latencies_ms, 0.99), o.failed);
      std::fflush(stdout);
    }
  }
  for (auto& r : rates) std::sort(r.begin(), r.end());
  const double with = percentile(rates[0], 0.5), without = percentile(rates[1], 0.5);
  std::printf("\nmedian checkouts/s: with keys %.0f, without %.0f: a checkout costs %+.1f %%\n",
              with, without, 100 * (without / with - 1));
}

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int checkouts = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string mode = argc > 2 ? argv[2] : "";
  without_day_index = mode == "--without-day-index";
  QTemporaryDir state;
  const QString script = QStringLiteral(KARVEL_SOURCE_DIR "/tests/test_server.sh");
  const std::string start = "KARVEL_SERVER_DURABLE=1 KARVEL_SERVER_PORT=54329 " +
                            script.toStdString() + " start " + state.path().toStdString();
  if (std::system(start.c_str()) != 0) {
    std::fprintf(stderr, "could not start the server\n");
    return 1;
  }
  const std::string server = server_conninfo(state.path());
  if (mode == "--cart-key-cost") {
    cart_key_cost(server, checkouts);
    close_idle_server_sessions();
    return std::system((script.toStdString() + " stop " + state.path().toStdString()).c_str());
  }

  std::printf(
      "| tills | engine | checkouts/s | median ms | p99 ms | failed | CPU busy | "
      "CPU ms per checkout: tills / rest |\n");
  std::printf("|---:|---|---:|---:|---:|---:|---:|---:|\n");
  for (int tills : {1, 2, 4, 8}) {
    double file_rate = 0;
    for (const bool on_server : {false, true}) {
      QTemporaryDir folder;
      QDir::setCurrent(folder.path());
      if (on_server) {
        use_database({server});
        RawSql::execute(get_connection(), "DROP SCHEMA public CASCADE");
        RawSql::execute(get_connection(), "CREATE SCHEMA public");
        // A session knows from its start whether the commit tokens' table is there.
        close_idle_server_sessions();
      } else {
        use_database({});
      }
      make_shop();
      const Outcome o = run(tills, checkouts);
      const double rate = static_cast<double>(o.latencies_ms.size()) / o.seconds;
      if (!on_server) file_rate = rate;
      std::printf(
          "| %d | %s | %.0f%s | %.1f | %.1f | %d | %.0f %% | %.2f / %.2f |\n", tills,
          on_server ? "server" : "file", rate,
          on_server ? (" (" + std::to_string(rate / file_rate).substr(0, 4) + "x)").c_str() : "",
          percentile(o.latencies_ms, 0.5), percentile(o.latencies_ms, 0.99), o.failed,
          100 * o.busy_share, o.tills_cpu_ms, o.other_cpu_ms);
      std::fflush(stdout);
    }
  }
  close_idle_server_sessions();
  const std::string stop = script.toStdString() + " stop " + state.path().toStdString();
  return std::system(stop.c_str()) == 0 ? 0 : 1;
}
