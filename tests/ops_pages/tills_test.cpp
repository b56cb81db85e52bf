// Several tills on one shop: concurrent checkouts, simultaneous first starts, a server that goes
// away, moving a shop file onto the server and back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <random>
#include <set>
#include <thread>

#include "admin_pages/settings_page.h"
#include "authy/login.h"
#include "database/pg_session.h"
#include "database/products.h"
#include "database/raw_sql.h"
#include "database/sales.h"
#include "database/schema.h"
#include "database/shop_file.h"
#include "database/standby.h"
#include "database/statements.h"
#include "database/transfer.h"
#include "main/app.h"
#include "main/main_app.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/pos_page.h"
#include "ops_pages/till_worker.h"
#include "support/accessibility.h"
#include "support/child.h"
#include "support/fault_proxy.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

constexpr int kProducts = kTillProducts;
constexpr std::int64_t kInitialStock = kTillInitialStock;
constexpr int kCheckoutsPerTill = 25;
constexpr int kLinesPerCart = kTillLinesPerCart;

// One till of the concurrency test, run as a process of its own by the test below: sells
// random 30-line carts on the database KARVEL_DATABASE names (or the file in its folder) and
// prints how many checkouts committed and failed.
KARVEL_NEEDS(TillWorker, helper);
TEST(TillWorker, SellsCarts) {
  const char* seed = std::getenv("KARVEL_TILL_WORKER");
  if (!seed) GTEST_SKIP() << "run by Tills.FourTillsSellAtOnceAndEveryUnitIsAccountedFor";
  use_database(database_location_from_environment());
  std::mt19937 random(static_cast<unsigned>(std::atoi(seed)));
  int committed = 0, failed = 0, unconfirmed = 0;
  const char* checkouts = std::getenv("KARVEL_TILL_CHECKOUTS");
  const int count = checkouts ? std::atoi(checkouts) : kCheckoutsPerTill;
  for (int i = 0; i < count; ++i) {
    std::vector<SaleLine> lines;
    for (int l = 0; l < kLinesPerCart; ++l) {
      const std::int64_t id = 1 + static_cast<std::int64_t>(random() % kProducts);
      const std::int64_t qty = 1 + static_cast<std::int64_t>(random() % 3);
      lines.push_back({id, qty, std::string(std::to_string(qty) + ".00")});
    }
    try {
      const RecordedSale sale = record_sale(lines);
      // A line per sale, for a test that waits until the till is selling.
      std::cout << "sold " << ++committed << std::endl;
      // What the cashier was told of it, and its first row, for the standby's test.
      if (std::getenv("KARVEL_TILL_TOLD") && !sale.ids.empty())
        std::cout << (sale.main_only ? "main-only " : "recorded ") << sale.ids.front() << std::endl;
    } catch (const DbError& e) {
      std::cerr << "checkout failed: " << e.what() << std::endl;
      ++(e.kind() == DbFailure::unconfirmed ? unconfirmed : failed);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));  // as a cashier would
    }
  }
  std::cout << "committed " << committed << " failed " << failed << " unconfirmed " << unconfirmed
            << std::endl;
}

// One first start of a till, run as a process of its own by the test of eight at once.
TEST(TillWorker, StartsOnce) {
  if (!std::getenv("KARVEL_FIRST_START"))
    GTEST_SKIP() << "run by Tills.EightTillsStartingAtOnceOnAnEmptyServerAllSucceed";
  use_database(database_location_from_environment());
  create_tables();
}

}  // namespace

std::unique_ptr<QProcess> start_worker(const char* test, const char* variable,
                                       const QString& value) {
  auto worker = std::make_unique<QProcess>();
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(variable, value);
  env.remove("KARVEL_TEST_SERVER");  // the worker uses this test's schema as it is
  if (database_in_use().server.empty())
    env.remove(kDatabaseVariable);
  else
    env.insert(kDatabaseVariable, QString::fromStdString(database_in_use().server));
  worker->setProcessEnvironment(env);
  worker->setWorkingDirectory(QDir::currentPath());
  worker->start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=") + test});
  return worker;
}

bool sold_at_least(QProcess& till, int sales, int limit_ms) {
  QString out;
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < limit_ms) {
    if (till.waitForReadyRead(100)) out += QString::fromUtf8(till.readAllStandardOutput());
    if (out.contains(QStringLiteral("sold %1\n").arg(sales))) return true;
    if (till.state() != QProcess::Running) return false;
  }
  return false;
}

namespace {

using Tills = WorkDirTest;

TEST_F(Tills, FourTillsSellAtOnceAndEveryUnitIsAccountedFor) {
  create_tables();
  for (int p = 0; p < kProducts; ++p)
    add_product(std::string("p"), 1.0, kInitialStock, std::string("c"));
  std::vector<std::unique_ptr<QProcess>> tills;
  for (int t = 0; t < 4; ++t)
    tills.push_back(
        start_worker("TillWorker.SellsCarts", "KARVEL_TILL_WORKER", QString::number(t + 1)));
  int committed = 0;
  for (auto& till : tills) {
    ASSERT_TRUE(till->waitForFinished(50000));
    EXPECT_EQ(till->exitCode(), 0);
    const QString out = QString::fromUtf8(till->readAllStandardOutput());
    const QString err = QString::fromUtf8(till->readAllStandardError());
    const auto found = out.indexOf("committed ");
    ASSERT_GE(found, 0) << out.toStdString() << err.toStdString();
    const QStringList words = out.mid(found).split(' ');
    committed += words[1].toInt();
    EXPECT_EQ(words[3].trimmed().toInt(), 0) << err.toStdString();
  }
  EXPECT_EQ(committed, 4 * kCheckoutsPerTill);
  // Every sale row comes from a committed checkout, and every unit sold left the stock.
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales")[0][0],
            Value(std::int64_t{committed * kLinesPerCart}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products p WHERE p.stock + "
                 "(SELECT COALESCE(SUM(qty), 0) FROM sales s WHERE s.product_id = p.id) <> $1",
                 {kInitialStock})[0][0],
            Value(std::int64_t{0}));
}

TEST_F(Tills, EightTillsStartingAtOnceOnAnEmptyServerAllSucceed) {
  if (!on_server()) GTEST_SKIP() << "one file has one first start at a time";
  std::vector<std::unique_ptr<QProcess>> tills;
  for (int t = 0; t < 8; ++t)
    tills.push_back(start_worker("TillWorker.StartsOnce", "KARVEL_FIRST_START", "1"));
  for (auto& till : tills) {
    ASSERT_TRUE(till->waitForFinished(50000));
    EXPECT_EQ(till->exitCode(), 0) << till->readAllStandardOutput().toStdString()
                                   << till->readAllStandardError().toStdString();
  }
  EXPECT_EQ(rows("SELECT username, role FROM users"),
            (std::vector<Row>{{std::string("admin"), std::string("Admin")}}));
  EXPECT_EQ(rows("SELECT id, company_name FROM settings"),
            (std::vector<Row>{{std::int64_t{1}, std::string("Professional Karvel")}}));
}

TEST_F(Tills, AServerGoneInTheMiddleOfACheckoutRecordsNothingAndTheNextOneGoesThrough) {
  SERVER_MESSAGES_IN_ENGLISH();
  if (!on_server()) GTEST_SKIP() << "about a server connection";
  create_tables();
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("D"));
  add_product(std::string("Jam"), 5.0, std::int64_t{10}, std::string("F"));
  // The second sale row ends the session's server process, as a server stopped mid-sale does.
  sql("CREATE FUNCTION cut() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
      "IF (SELECT COUNT(*) FROM sales) >= 1 THEN PERFORM pg_terminate_backend(pg_backend_pid()); "
      "END IF; RETURN NEW; END $$");
  sql("CREATE TRIGGER cut BEFORE INSERT ON sales FOR EACH ROW EXECUTE FUNCTION cut()");
  POSPage page(nullptr);
  page.show();
  for (const char* id : {"1", "2"}) {
    child<QLineEdit>(&page, "p_id")->setText(id);
    child<QLineEdit>(&page, "p_qty")->setText("1");
    child<QPushButton>(&page, "add_btn")->click();
  }
  child<QPushButton>(&page, "checkout_btn")->click();
  auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_NE(boxes[0].text.find("terminating connection"), std::string::npos) << boxes[0].text;
  EXPECT_TRUE(rows("SELECT id FROM sales").empty());
  EXPECT_EQ(rows("SELECT stock FROM products ORDER BY id"),
            (std::vector<Row>{{std::int64_t{10}}, {std::int64_t{10}}}));
  EXPECT_EQ(child<TableView>(&page, "cart_tree")->row_count(), 2);

  sql("DROP TRIGGER cut ON sales");
  child<QPushButton>(&page, "checkout_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM sales")[0][0], Value(std::int64_t{2}));
}

TEST_F(Tills, AnUnreachableServerFailsTheLoginWithinTheConnectTimeout) {
  if (!on_server()) GTEST_SKIP() << "about a server connection";
  create_tables();
  Login login;
  login.show();
  make_database_unreachable();
  CaptureStream err(std::cerr);
  const auto start = std::chrono::steady_clock::now();
  QTest::keyClicks(child<QLineEdit>(&login, "username_ent"), "admin");
  QTest::keyClicks(child<QLineEdit>(&login, "password_ent"), "mango417");
  QTest::mouseClick(child<QPushButton>(&login, "login_btn"), Qt::LeftButton);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_NE(err.text().find("Exception in login_action: DbError: "), std::string::npos)
      << err.text();
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, kServerUnreachable);
  // Which server, and what the client library said of it, is in the log.
  EXPECT_NE(err.text().find("/nonexistent-karvel-server"), std::string::npos) << err.text();
  EXPECT_FALSE(login.user_name.has_value());
  EXPECT_TRUE(login.isVisible());
}

// Runs karvel-pro-import on `file` against this test's server schema.
void run_import(QProcess& import, const QString& file) {
  auto env = QProcessEnvironment::systemEnvironment();
  env.insert(kDatabaseVariable, QString::fromStdString(database_in_use().server));
  import.setProcessEnvironment(env);
  import.start(KARVEL_IMPORT_EXE, {file});
  import.waitForFinished(30000);
}

TEST_F(Tills, AShopFileMovesOntoTheServerWholeAndComesBackAsABackup) {
  if (!on_server()) GTEST_SKIP() << "moves a file onto the server";
  const DatabaseLocation server = database_in_use();
  // A shop kept in a file, with gaps in its ids and a text the program stores as typed.
  use_database({});
  create_tables();
  sql("INSERT INTO products (name, price, stock, category) VALUES ('Tea', 2.5, 10, 'Drinks'), "
      "('Gone', 1, 1, 'X'), ('Jam', 4.25, -3, NULL)");
  sql("DELETE FROM products WHERE name='Gone'");
  sql("INSERT INTO customers (name, phone, email) VALUES ('Ann', '0123', 'a@x')");
  sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES "
      "(1, 2, 5.0, '2026-12-01 10:00:00'), (3, 1, 4.25, '2026-12-02 11:00:00')");
  sql("INSERT INTO users (username, password, role) VALUES ('sam', 'd', 'Seller')");
  // The barcodes a scanning till made its table for: a maker's code and a scale's prefix.
  create_barcodes_table();
  sql("INSERT INTO barcodes (product_id, code) VALUES (1, '5449000000996'), (3, 'w:2123456')");
  const char* const kQueries[] = {
      "SELECT * FROM users ORDER BY id",     "SELECT * FROM products ORDER BY id",
      "SELECT * FROM customers ORDER BY id", "SELECT * FROM sales ORDER BY id",
      "SELECT * FROM settings ORDER BY id",  "SELECT * FROM barcodes ORDER BY id",
  };
  std::vector<std::vector<Row>> shop;
  for (const char* q : kQueries) shop.push_back(rows(q));
  use_database(server);

  QProcess import;
  run_import(import, QDir::current().filePath(kDatabaseFile));
  EXPECT_EQ(import.exitCode(), 0) << import.readAllStandardError().toStdString();
  const std::string path = QDir::current().filePath(kDatabaseFile).toStdString();
  EXPECT_EQ(import.readAllStandardOutput().trimmed().toStdString(),
            "Imported 10 rows from " + path + ".\n" + path +
                " is marked as moved: the program no longer opens it.");
  for (std::size_t i = 0; i < std::size(kQueries); ++i) EXPECT_EQ(rows(kQueries[i]), shop[i]);
  // New rows continue after the highest id, never in a gap.
  sql("INSERT INTO products (name) VALUES ('New')");
  EXPECT_EQ(rows("SELECT MAX(id) FROM products")[0][0], Value(std::int64_t{4}));

  // A second import finds the file moved and changes nothing; the file with its mark removed
  // finds a shop on the server.
  const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
  QProcess again;
  run_import(again, QDir::current().filePath(kDatabaseFile));
  EXPECT_EQ(again.exitCode(), 1);
  EXPECT_EQ(again.readAllStandardError().trimmed().toStdString(),
            "karvel-pro-import: " + path + " was moved to a database server on " + today +
                " already; nothing was imported");
  {
    Connection file(kDatabaseFile);
    RawSql::execute(file, "PRAGMA application_id = 0");
  }
  QProcess third;
  run_import(third, QDir::current().filePath(kDatabaseFile));
  EXPECT_EQ(third.exitCode(), 1);
  EXPECT_EQ(third.readAllStandardError().trimmed().toStdString(),
            "karvel-pro-import: the server's database already holds a shop; nothing was imported");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{3}));

  // The server's backup is a shop file of its own, with the same rows.
  SettingsPage settings(nullptr);
  const QString backup = QDir::current().filePath("server-backup.db");
  dialogs->answer_path(backup);
  child<QPushButton>(&settings, "backup_btn")->click();
  EXPECT_EQ(dialogs->take().back().title, "Success");
  Connection copy(backup.toStdString());
  shop[1].push_back({std::int64_t{4}, std::string("New"), std::monostate{}, std::monostate{},
                     std::monostate{}, std::int64_t{0}});
  for (std::size_t i = 0; i < std::size(kQueries); ++i)
    EXPECT_EQ(RawSql::query(copy, kQueries[i]), shop[i]);
  EXPECT_EQ(RawSql::query(copy, "SELECT seq FROM sqlite_sequence WHERE name='products'")[0][0],
            Value(std::int64_t{4}));
}

TEST_F(Tills, ARoleThatMayOnlyReadAndWriteTheTablesStartsAndSells) {
  if (!on_server()) GTEST_SKIP() << "about the server's roles";
  if (rows("SELECT CASE WHEN rolsuper OR rolcreaterole THEN 1 ELSE 0 END FROM pg_roles "
           "WHERE rolname = current_user")[0][0] != Value(std::int64_t{1}))
    GTEST_SKIP() << "the server's role may not create roles (CREATEROLE)";
  create_tables();  // by the owner
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("Drinks"));
  const std::string role = "till_" + std::to_string(::getpid());
  const auto schema = std::get<std::string>(rows("SELECT current_schema()")[0][0]);
  sql("CREATE ROLE " + role + " LOGIN");
  for (const std::string& grant :
       {"USAGE ON SCHEMA " + schema,
        "SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA " + schema,
        "USAGE ON ALL SEQUENCES IN SCHEMA " + schema})
    sql("GRANT " + grant + " TO " + role);
  const DatabaseLocation owner = database_in_use();
  use_database({owner.server + " user=" + role});
  EXPECT_NO_THROW(open_shop());
  EXPECT_NO_THROW(record_sale({{std::int64_t{1}, std::int64_t{2}, std::string("5.00")}}));
  EXPECT_NO_THROW(add_stock(std::int64_t{1}, 3));
  EXPECT_EQ(rows("SELECT stock FROM products")[0][0], Value(std::int64_t{11}));
  // The barcodes' table: the till cannot make it; made later by the owner, the till may use it
  // as it uses the sales.
  EXPECT_THROW(create_barcodes_table(), DbError);
  use_database(owner);
  create_barcodes_table();
  use_database({owner.server + " user=" + role});
  close_idle_server_sessions();
  EXPECT_EQ(add_barcode(1, "5449000000996"), std::nullopt);
  remove_barcode(1, "5449000000996");
  EXPECT_EQ(add_barcode(1, "96385074"), std::nullopt);
  EXPECT_EQ(rows("SELECT code FROM barcodes"), (std::vector<Row>{{std::string("96385074")}}));
  use_database(owner);
  sql("DROP OWNED BY " + role);
  sql("DROP ROLE " + role);
}

// Runs tests/standby_pair.sh with `action` on the pair in `state`.
bool pair(const char* action, const QString& state) {
  return QProcess::execute(QStringLiteral(KARVEL_TESTS_DIR "/standby_pair.sh"),
                           {QString::fromLatin1(action), state}) == 0;
}

TEST_F(Tills, AStandbyTakesOverAndEverySaleToldRecordedIsOnIt) {
  if (!on_server()) GTEST_SKIP() << "runs a primary and a standby of its own";
  const QString state = dir.filePath("pair");
  ASSERT_TRUE(pair("start", state));
  struct Stop {
    QString state;
    ~Stop() { pair("stop", state); }
  } stop{state};
  QFile conninfo(state + "/conninfo");
  ASSERT_TRUE(conninfo.open(QIODevice::ReadOnly));
  use_database({conninfo.readAll().trimmed().toStdString()});
  create_tables();
  for (int p = 0; p < kProducts; ++p)
    add_product(std::string("p"), 1.0, kInitialStock, std::string("c"));

  qputenv("KARVEL_TILL_CHECKOUTS", "400");
  auto till = start_worker("TillWorker.SellsCarts", "KARVEL_TILL_WORKER", "3");
  qunsetenv("KARVEL_TILL_CHECKOUTS");
  ASSERT_TRUE(sold_at_least(*till, 20, 30000)) << "the till did not sell";
  const auto before = std::get<std::int64_t>(rows("SELECT COUNT(*) FROM sales")[0][0]);
  close_idle_server_sessions();
  ASSERT_EQ(till->state(), QProcess::Running) << "the till finished before the takeover";
  ASSERT_TRUE(pair("kill-primary", state));
  QTest::qWait(300);
  ASSERT_TRUE(pair("promote", state));
  till->waitForFinished(60000);
  ASSERT_EQ(till->state(), QProcess::NotRunning);
  const QString out = QString::fromUtf8(till->readAllStandardOutput());
  const QStringList words = out.mid(out.indexOf("committed ")).section('\n', 0, 0).split(' ');
  ASSERT_EQ(words.size(), 6) << out.toStdString();
  const int committed = words[1].toInt(), unconfirmed = words[5].trimmed().toInt();

  // On the promoted standby: every sale told recorded, none twice, every unit accounted for.
  const auto sales = std::get<std::int64_t>(rows("SELECT COUNT(*) FROM sales")[0][0]);
  EXPECT_GT(sales, before) << "no sale after the takeover";
  EXPECT_GE(sales, std::int64_t{committed} * kLinesPerCart);
  EXPECT_LE(sales, std::int64_t{committed + unconfirmed} * kLinesPerCart);
  EXPECT_EQ(sales % kLinesPerCart, 0);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products p WHERE p.stock + "
                 "(SELECT COALESCE(SUM(qty), 0) FROM sales s WHERE s.product_id = p.id) <> $1",
                 {kInitialStock})[0][0],
            Value(std::int64_t{0}));
  std::cout << "takeover: " << words.join(' ').toStdString() << std::endl;
}

// A primary and its synchronous standby for a test, stopped when it ends.
class StandbyPair {
 public:
  explicit StandbyPair(const QString& state) : state_(state) { started_ = pair("start", state); }
  ~StandbyPair() { pair("stop", state_); }
  bool started() const { return started_; }
  std::string setting() const {
    QFile conninfo(state_ + "/conninfo");
    return conninfo.open(QIODevice::ReadOnly) ? conninfo.readAll().trimmed().toStdString()
                                              : std::string();
  }
  bool operator()(const char* action) const { return pair(action, state_); }

 private:
  QString state_;
  bool started_ = false;
};

// The lines of a till's output that begin with `word`, each's number.
std::vector<std::int64_t> told(const QString& out, const QString& word) {
  std::vector<std::int64_t> ids;
  for (const QString& line : out.split('\n'))
    if (line.startsWith(word + ' ')) ids.push_back(line.section(' ', 1).toLongLong());
  return ids;
}

// The standby goes silent while tills sell (its processes stopped, as a cut link leaves it),
// then the primary dies and the standby takes over: every sale told "Sale Recorded" is on it.
// Those told "main server only" may be lost with the primary, as the cashier was told.
TEST_F(Tills, AStandbyCutOffWhileTillsSellLosesNoSaleToldRecorded) {
  if (!on_server()) GTEST_SKIP() << "runs a primary and a standby of its own";
  const int runs = std::max(1, qEnvironmentVariableIntValue("KARVEL_STANDBY_RUNS"));
  int lost_main_only = 0;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run + 1));
    const StandbyPair standby(dir.filePath(QString("pair%1").arg(run)));
    ASSERT_TRUE(standby.started());
    use_database({standby.setting()});
    create_tables();
    for (int p = 0; p < kProducts; ++p)
      add_product(std::string("p"), 1.0, kInitialStock, std::string("c"));
    close_idle_server_sessions();

    qputenv("KARVEL_TILL_CHECKOUTS", "100000");
    qputenv("KARVEL_TILL_TOLD", "1");
    std::vector<std::unique_ptr<QProcess>> tills;
    for (int t = 0; t < 2; ++t)
      tills.push_back(start_worker("TillWorker.SellsCarts", "KARVEL_TILL_WORKER",
                                   QString::number(run * 10 + t + 1)));
    qunsetenv("KARVEL_TILL_CHECKOUTS");
    qunsetenv("KARVEL_TILL_TOLD");
    // Every line the tills print is kept: each sale told recorded is looked for at the end.
    std::vector<QString> out(tills.size());
    const auto read = [&] {
      for (std::size_t t = 0; t < tills.size(); ++t)
        out[t] += QString::fromUtf8(tills[t]->readAllStandardOutput());
    };
    ASSERT_TRUE(wait_until([&] { return read(), out[0].contains("sold 3\n"); }, 30000))
        << "the till did not sell: " << tills[0]->readAllStandardError().right(1000).toStdString();

    ASSERT_TRUE(standby("freeze-standby"));
    // The tills find the standby silent within its wait and go on selling on the primary, for
    // more than the link to the standby holds on its way.
    const auto told_main_only = [&] {
      read();
      std::size_t count = 0;
      for (const QString& o : out) count += told(o, "main-only").size();
      return count >= 40;
    };
    ASSERT_TRUE(wait_until(told_main_only, 30000))
        << "no till said the standby was silent: "
        << tills[0]->readAllStandardError().right(1000).toStdString();

    ASSERT_TRUE(standby("kill-primary"));
    for (auto& till : tills) {
      till->kill();
      till->waitForFinished(10000);
    }
    ASSERT_TRUE(standby("thaw-standby"));
    ASSERT_TRUE(standby("promote"));
    std::set<std::int64_t> on_standby;
    for (const Row& row : rows("SELECT id FROM sales"))
      on_standby.insert(std::get<std::int64_t>(row[0]));
    int recorded = 0;
    read();
    for (std::size_t t = 0; t < tills.size(); ++t) {
      for (const std::int64_t id : told(out[t], "recorded")) {
        ++recorded;
        EXPECT_TRUE(on_standby.count(id)) << "sale row " << id << " was told recorded";
      }
      for (const std::int64_t id : told(out[t], "main-only"))
        lost_main_only += on_standby.count(id) ? 0 : 1;
    }
    EXPECT_GT(recorded, 0);
    close_idle_server_sessions();
    use_database({});
  }
  std::cout << runs << " runs; sales told main-server-only and lost: " << lost_main_only
            << std::endl;
}

// Every till shows and says that its server's standby is silent, and when it confirms again;
// a sale meanwhile is told as kept on the main server only, without waiting for the standby.
TEST_F(Tills, EveryTillShowsAndSaysWhileTheStandbyIsSilent) {
  if (!on_server()) GTEST_SKIP() << "runs a primary and a standby of its own";
  AccessibilityRecorder heard;
  if (!heard.active()) GTEST_SKIP() << "no accessibility on this platform";
  const StandbyPair standby(dir.filePath("pair"));
  ASSERT_TRUE(standby.started());
  use_database({standby.setting()});
  create_tables();
  add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("Drinks"));
  MainApp app("sam", "Seller");
  app.show();
  auto* status = child<QLabel>(&app, "standby_status");
  QTest::qWait(1500);  // the first check has had its answer
  EXPECT_TRUE(status->isHidden());
  const auto sell = [&] {
    POSPage page(nullptr, "sam");
    child<QLineEdit>(&page, "p_id")->setText("1");
    child<QLineEdit>(&page, "p_qty")->setText("1");
    child<QPushButton>(&page, "add_btn")->click();
    child<QPushButton>(&page, "checkout_btn")->click();
    return dialogs->take();
  };
  EXPECT_EQ(sell(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));

  ASSERT_TRUE(standby("freeze-standby"));
  heard.clear();
  ASSERT_TRUE(wait_until([&] { return !status->isHidden(); }, 20000));
  EXPECT_EQ(status->text(), kStandbyStatus);
  EXPECT_TRUE(heard.announcements().contains(kStandbyStatus))
      << heard.announcements().join('|').toStdString();
  QElapsedTimer took;
  took.start();
  EXPECT_EQ(sell(), (std::vector<Box>{{"warning", "Sale Recorded", kMainServerOnly}}));
  EXPECT_LT(took.elapsed(), 1000) << "the sale waited for the silent standby";

  ASSERT_TRUE(standby("thaw-standby"));
  heard.clear();
  ASSERT_TRUE(wait_until([&] { return status->isHidden(); }, 20000));
  EXPECT_TRUE(heard.announcements().contains(kStandbyBack));
  EXPECT_EQ(sell(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  close_idle_server_sessions();
  use_database({});
}

// A shop file with rows the server cannot take, a till holding it, or a writer selling in it.
class Import : public Tills {
 protected:
  void SetUp() override {
    Tills::SetUp();
    if (!on_server()) GTEST_SKIP() << "moves a file onto the server";
    server = database_in_use();
    create_tables();  // the server's first start: its tables, the admin account
    use_database({});
    create_tables();
  }
  // Runs the import of this folder's shop file; its exit code and standard error.
  std::pair<int, std::string> import_file() {
    use_database(server);
    QProcess import;
    run_import(import, QDir::current().filePath(kDatabaseFile));
    return {import.exitCode(), import.readAllStandardError().toStdString()};
  }
  std::int64_t server_count(const char* table) {
    use_database(server);
    return std::get<std::int64_t>(rows(std::string("SELECT COUNT(*) FROM ") + table)[0][0]);
  }
  DatabaseLocation server;
};

KARVEL_NEEDS(Import, server_only);
TEST_F(Import, RefusesWhatTheServerCannotHoldNamingEveryRow) {
  sql("INSERT INTO products (id, name, price, stock, category) VALUES "
      "(1, 'Null' || char(0) || 'Hiddn', 1.0, 1, 'A'), (2, 'Box', '', '12 pcs', 'A'), "
      "(3, 'Cup', 2.0, 7.5, 'A'), (4, 'Fine', 2.0, 3, 'A')");
  sql("INSERT INTO products (id, name, price, stock, category) VALUES "
      "(5, 'Endless', 1e999, 1, 'A'), (6, CAST(x'ff41' AS TEXT), 1.0, 1, 'A'), "
      "(7, 'Čaj z lípy', -1e999, 1, 'Nápoje')");
  sql("INSERT INTO users (username, password, role) VALUES ('sam', 'abc' || char(0) || 'de', "
      "'Seller')");
  const auto [code, err] = import_file();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("8 values in the file cannot go onto the server"), std::string::npos) << err;
  for (const char* line :
       {"users row 2: password holds a NUL character", "products row 1: name holds a NUL",
        "products row 2: price is ''", "products row 2: stock is '12 pcs'",
        "products row 3: stock is 7.5", "products row 5: price is infinite",
        "products row 7: price is infinite", "products row 6: name is no UTF-8 text"})
    EXPECT_NE(err.find(line), std::string::npos) << line << "\n" << err;
  EXPECT_EQ(server_count("products"), 0);
  EXPECT_FALSE(shop_moved_on(kDatabaseFile).has_value());
}

TEST_F(Import, CopiesTheLowestAndHighestIdsAndTheProgramThenRefusesTheFile) {
  sql("INSERT INTO products (id, name, price, stock, category) VALUES "
      "(-9223372036854775808, 'Lowest', 1.0, 1, 'A'), (-4611686018427387904, 'Low', 1.0, 1, 'A'), "
      "(0, 'Zero', 1.0, 1, 'A'), (9223372036854775807, 'Highest', 1.0, 1, 'A')");
  const auto [code, err] = import_file();
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(rows("SELECT id FROM products ORDER BY id"),
            (std::vector<Row>{{std::numeric_limits<std::int64_t>::min()},
                              {std::int64_t{-4611686018427387904}},
                              {std::int64_t{0}},
                              {std::numeric_limits<std::int64_t>::max()}}));

  // The moved file: the program says where the shop went and leaves the file as it is.
  use_database({});
  QFile file(kDatabaseFile);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();
  CaptureStream err_stream(std::cerr);
  EXPECT_EQ(run_program_or_say_why({}), 1);
  const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"error", "Error",
                               "This shop's data moved to a database server on " + today +
                                   ". Set KARVEL_DATABASE as README's Several tills section "
                                   "shows."}}));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
}

TEST_F(Import, IsRefusedWhileARunningTillHoldsTheFile) {
  open_shop();  // as the program does at its start, for its whole run
  const auto [code, err] = import_file();
  EXPECT_EQ(code, 1);
  EXPECT_NE(err.find("is open in a running Karvel Pro"), std::string::npos) << err;
  EXPECT_EQ(server_count("users"), 1);
}

TEST_F(Import, OfAFileInUseCopiesOneMomentOfIt) {
  for (int p = 0; p < kProducts; ++p)
    add_product(std::string("p"), 1.0, kInitialStock, std::string("c"));
  // A writer that sells without the program's hold on the file, as another tool might.
  qputenv("KARVEL_TILL_CHECKOUTS", "300");
  auto till = start_worker("TillWorker.SellsCarts", "KARVEL_TILL_WORKER", "7");
  qunsetenv("KARVEL_TILL_CHECKOUTS");
  ASSERT_TRUE(sold_at_least(*till, 5, 30000)) << "the writer did not sell";
  const auto [code, err] = import_file();
  EXPECT_EQ(till->state(), QProcess::Running) << "the import did not meet the writer";
  till->waitForFinished(60000);
  ASSERT_EQ(code, 0) << err;
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products p WHERE p.stock + "
                 "(SELECT COALESCE(SUM(qty), 0) FROM sales s WHERE s.product_id = p.id) <> $1",
                 {kInitialStock})[0][0],
            Value(std::int64_t{0}));
}

// An import over a link that breaks: it never leaves two shops, nor half of one.
class ImportOnABadLink : public Import {
 protected:
  void SetUp() override {
    Import::SetUp();
    if (IsSkipped()) return;
    for (int p = 0; p < 300; ++p)
      add_product(std::string("p"), 1.0, std::int64_t{5}, std::string("c"));
    proxy = std::make_unique<FaultProxy>(server.server);
    set_server_wait(std::chrono::seconds(2));
  }
  void TearDown() override {
    set_server_wait(std::chrono::milliseconds(kServerWaitMs));
    close_idle_server_sessions();
    proxy.reset();
    Import::TearDown();
  }
  // The import, in this process, through the proxy: what it said, or nothing.
  std::string import_here() {
    use_database({proxy->setting()});
    try {
      import_file_to_server(kDatabaseFile);
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  std::unique_ptr<FaultProxy> proxy;
};

TEST_F(ImportOnABadLink, ACommitAnswerLostIsLookedUpAndTheFileMarked) {
  // The first COMMIT is the start's seed rows; the second, the shop's rows.
  proxy->set_fault(FaultProxy::Fault::swallow_commit_answer, FaultProxy::Fault::none, 1);
  EXPECT_EQ(import_here(), "");
  EXPECT_TRUE(shop_moved_on(kDatabaseFile).has_value());
  EXPECT_EQ(server_count("products"), 300);
}

TEST_F(ImportOnABadLink, ACommitThatCannotBeLookedUpLeavesTheFileMarkedAndSaysWhatToCheck) {
  proxy->set_fault(FaultProxy::Fault::swallow_commit_answer, FaultProxy::Fault::refuse, 1);
  const std::string said = import_here();
  EXPECT_EQ(said.rfind("the server did not confirm the import", 0), 0u) << said;
  EXPECT_NE(said.find("PRAGMA application_id = 0"), std::string::npos) << said;
  EXPECT_TRUE(shop_moved_on(kDatabaseFile).has_value());
  EXPECT_EQ(server_count("products"), 300);  // it was kept: one shop, on the server
}

TEST_F(ImportOnABadLink, ALinkCutDuringTheCopyLeavesTheDatabaseAsItWasFound) {
  use_database(server);
  drop_server_tables();
  proxy->cut_after_client_messages(600);  // in the middle of the products
  EXPECT_NE(import_here(), "");
  EXPECT_FALSE(proxy->cut_pending());
  EXPECT_FALSE(shop_moved_on(kDatabaseFile).has_value());
  use_database(server);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM pg_class WHERE relnamespace = "
                 "current_schema()::regnamespace")[0][0],
            Value(std::int64_t{0}));
}

TEST_F(ImportOnABadLink, ATillStartedMeanwhileSaysTheShopIsBeingMoved) {
  use_database(server);
  Connection import = get_connection();
  import.begin();
  import.query(sql::import_lock);
  try {
    open_shop();
    ADD_FAILURE() << "a till started during an import";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbFailure::moved);
    EXPECT_STREQ(e.what(), kBeingMoved);
  }
}

}  // namespace
