/*
 * Makes throwaway shops, fills them with repeatable data, and times the program's work beside
 * plain SQLite calls or other bare work. make_shop moves the process into a new directory and
 * creates the database there, so it comes before add_sales, bare_query and bare_change. Window
 * timings share one application-wide event filter, which start_window_bench must install before
 * click_to_paint or act_to_paint is used. paired_ratios wraps both sides in ms_of and hands them
 * to paired_timings, which gathers the figures.
 */
#include "bench_support.h"

#include <sqlite3.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <iostream>
#include <random>

#include "database/database.h"
#include "database/raw_sql.h"
#include "database/schema.h"
#include "main/app.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"

void SilentDialogs::error(const QString& title, const QString& text) {
  // Goes to stderr, which keeps it out of the result tables printed on stdout.
  std::cerr << "unexpected error box: " << title.toStdString() << ": " << text.toStdString()
            << "\n";
}

namespace {
class NoProgress : public Progress {
 public:
  bool update(std::int64_t) override { return true; }
};
}  // namespace

std::unique_ptr<Progress> SilentDialogs::progress(const QString&, std::int64_t) {
  return std::make_unique<NoProgress>();
}

QString make_shop(std::int64_t products) {
  // A QTemporaryDir deletes its folder when destroyed. Holding them all in a static keeps every
  // earlier shop, and the working directory, in place until the program exits.
  static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
  dirs.push_back(std::make_unique<QTemporaryDir>());
  QDir::setCurrent(dirs.back()->path());
  create_tables();
  static const char* kWords[] = {"Green",      "Tea",    "Rice",  "Basmati",  "Jam",
                                 "Strawberry", "Coffee", "Beans", "Notebook", "Pencil",
                                 "Soap",       "Olive",  "Oil",   "Bread"};
  static const char* kCategories[] = {"Drinks",    "Food",   "Spreads", "Stationery",
                                      "Household", "Bakery", "Snacks",  "Dairy"};
  // The fixed seed gives the same build the same products on each run, so timings of different
  // runs meet equal data.
  std::mt19937_64 random(42);
  auto conn = get_connection();
  // One transaction for all the inserts spares a commit for each product.
  conn.begin();
  for (std::int64_t i = 0; i < products; ++i) {
    const std::string name = std::string(kWords[random() % 14]) + " " + kWords[random() % 14] +
                             " " + std::to_string(i % 997);
    // Prices run from 0.00 to 99.99 and stock from 0 to 499. Names may repeat, as the number in
    // them starts again at 0 after 996.
    RawSql::execute(
        conn, "INSERT INTO products (name, price, stock, category) VALUES (?,?,?,?)",
        {name, static_cast<double>(random() % 10000) / 100.0,
         static_cast<std::int64_t>(random() % 500), std::string(kCategories[random() % 8])});
  }
  conn.commit();
  return dirs.back()->path();
}

namespace {

double elapsed_ms(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Takes a copy because it sorts. The list must not be empty; an even count gives the upper of the
// two middle values, the third of four.
double median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

double median_ms(int runs, const std::function<void()>& work,
                 const std::function<void()>& prepare) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    prepare();
    times.push_back(elapsed_ms(work));
  }
  return median(std::move(times));
}

// prepare runs twice a round, untimed, so b does not start from what a left behind.
std::pair<double, double> paired_median_ms(int runs, const std::function<void()>& a,
                                           const std::function<void()>& b,
                                           const std::function<void()>& prepare) {
  std::vector<double> first, second;
  for (int i = 0; i < runs; ++i) {
    prepare();
    first.push_back(elapsed_ms(a));
    prepare();
    second.push_back(elapsed_ms(b));
  }
  return {median(std::move(first)), median(std::move(second))};
}

void add_sales(std::int64_t count, std::int64_t products) {
  auto conn = get_connection();
  conn.begin();
  // The first placeholder is the count, the second the number of products. With 10000 products, i
  // = 61 sells 2 of product 62 for 0.61 at 2026-02-06 13:01. Days stop at 28, so the date exists
  // in every month.
  RawSql::execute(
      conn,
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
      "INSERT INTO sales (product_id, qty, total_price, date) "
      "SELECT i % ? + 1, 1 + i % 5, (i % 10000) / 100.0, "
      "printf('2026-%02d-%02d %02d:%02d', 1 + i % 12, 1 + i % 28, i % 24, i % 60) FROM n",
      {count, products});
  conn.commit();
}

std::size_t bare_query(const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(kDatabaseFile, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  const int columns = sqlite3_column_count(stmt);
  std::size_t checksum = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < columns; ++c) {
      // Each value is read in its stored type, so SQLite converts nothing. NULLs and blobs add
      // nothing to the sum.
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
          checksum += static_cast<std::size_t>(sqlite3_column_int64(stmt, c));
          break;
        case SQLITE_FLOAT:
          checksum += static_cast<std::size_t>(sqlite3_column_double(stmt, c));
          break;
        case SQLITE_TEXT:
          checksum += static_cast<std::size_t>(sqlite3_column_bytes(stmt, c));
          // Touches the text itself and not just its length; an empty text yields its terminating
          // zero.
          checksum += reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))[0];
          break;
        default:
          break;
      }
    }
  }
  // sqlite3_close refuses a connection that still has an unfinalized statement, so the order
  // matters.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return checksum;
}

void bare_change(const std::vector<std::string>& statements) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(kDatabaseFile, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // Takes the write lock at once, waiting up to the busy timeout if another connection holds it,
  // and not halfway through at the first change.
  sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  for (const auto& sql : statements) sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

namespace {

class PaintWatch : public QObject {
 public:
  void arm() { seen_ = false; }
  bool seen() const { return seen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && !seen_) {
      // A scroll area paints its rows on a viewport, which is its child, so the table is
      // recognised as the painted widget's parent.
      const QObject* parent = watched->parent();
      if ((parent && qobject_cast<const TableView*>(parent)) ||
          watched->objectName() == "card_value")
        seen_ = true;
    }
    // Lets the event go on to its widget. The flag is set just before the widget paints, but
    // act_to_paint tests it only once the events have been handled, so the painting falls within
    // the measured time.
    return false;
  }

 private:
  bool seen_ = false;
};

PaintWatch* paint_watch = nullptr;

}  // namespace

void start_window_bench(QApplication& app) {
  set_up_memory();
  theme::apply(app);
  set_dialogs(std::make_unique<SilentDialogs>());
  // A second call sets the theme and dialogs again but must not install a second filter.
  if (paint_watch) return;
  paint_watch = new PaintWatch;
  app.installEventFilter(paint_watch);
}

// An empty text accepts any button of that name. With no match the program exits, so callers never
// get null.
QPushButton* find_button(const QWidget* window, const char* name, const QString& text) {
  for (auto* b : window->findChildren<QPushButton*>(QString::fromLatin1(name)))
    if (text.isEmpty() || b->text() == text) return b;
  std::cerr << "no button " << name << " \"" << text.toStdString() << "\"\n";
  std::exit(1);
}

void click_to_paint(QPushButton* b) {
  act_to_paint([b] { b->click(); });
}

void act_to_paint(const std::function<void()>& act) {
  // Armed before the act, so a paint that happens during the act itself counts too.
  paint_watch->arm();
  act();
  QElapsedTimer limit;
  limit.start();
  // The wait ends after 60 seconds even without a paint, so a time near 60000 ms means that none
  // was seen.
  while (!paint_watch->seen() && limit.elapsed() < 60000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

double ms_of(const std::function<void()>& work) {
  QElapsedTimer t;
  t.start();
  work();
  return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

PairStats paired_ratios(int pairs, const std::function<void()>& bare,
                        const std::function<void()>& program,
                        const std::function<void()>& prepare) {
  return paired_timings(
      pairs,
      [&] {
        // Runs once a pair, outside the timer and before the bare side only; the program side
        // follows on from the state the bare side leaves.
        prepare();
        return ms_of(bare);
      },
      [&] { return ms_of(program); });
}

// Needs at least two pairs, since the first is dropped and the results are read from what remains.
PairStats paired_timings(int pairs, const std::function<double()>& bare_side,
                         const std::function<double()>& program_side) {
  std::vector<double> a, b, r;
  for (int p = 0; p < pairs; ++p) {
    const double bare_ms = bare_side();
    const double program_ms = program_side();
    if (p == 0) continue;  // the first pair meets cold caches
    a.push_back(program_ms);
    b.push_back(bare_ms);
    r.push_back(program_ms / bare_ms);
  }
  // The ratios were taken pair by pair before this sorting, so the median ratio need not be the
  // quotient of the medians. Program over bare times of 10/5, 12/4 and 30/20 give a median ratio
  // of 2, while the medians 12 and 5 would give 2.4.
  std::sort(a.begin(), a.end());
  std::sort(b.begin(), b.end());
  std::sort(r.begin(), r.end());
  return {a[a.size() / 2], b[b.size() / 2], r.front(), r[r.size() / 2], r.back()};
}
