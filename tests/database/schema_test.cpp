#include "database/schema.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cstdlib>

#include "database/password.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

using Schema = WorkDirTest;

const Value kAdminDigest = hash_password("mango417");

TEST_F(Schema, FirstStartCreatesTablesAndSeedRowsAndSecondAddsNothing) {
  ASSERT_FALSE(QFile::exists("karvel_pro.db"));
  create_tables();
  ASSERT_EQ(QFile::exists("karvel_pro.db"), !on_server());
  // The server also keeps the tills' commit tokens, a table of its own.
  EXPECT_EQ(rows(on_server() ? "SELECT relname::text FROM pg_class WHERE relkind='r' AND "
                               "relnamespace = current_schema()::regnamespace AND "
                               "relname <> 'till_commits' ORDER BY oid"
                             : "SELECT name FROM sqlite_master WHERE type='table' AND name NOT "
                               "LIKE 'sqlite%' ORDER BY rowid"),
            (std::vector<Row>{{std::string("users")},
                              {std::string("products")},
                              {std::string("customers")},
                              {std::string("sales")},
                              {std::string("settings")}}));
  const std::vector<Row> users{
      {std::int64_t{1}, std::string("admin"), kAdminDigest, std::string("Admin")}};
  const std::vector<Row> settings{
      {std::int64_t{1}, std::string("Professional Karvel"), std::monostate{}, std::monostate{}}};
  EXPECT_EQ(rows("SELECT * FROM users"), users);
  EXPECT_EQ(rows("SELECT * FROM settings"), settings);

  create_tables();
  EXPECT_EQ(rows("SELECT * FROM users"), users);
  EXPECT_EQ(rows("SELECT * FROM settings"), settings);
}

TEST_F(Schema, TablesAreDeclaredWordForWord) {
  SQLITE_FILE_ONLY();
  create_tables();
  const auto declared = rows("SELECT sql FROM sqlite_master WHERE name='products'");
  EXPECT_EQ(declared[0][0],
            Value(std::string("CREATE TABLE products (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                              "name TEXT, price REAL, stock INTEGER, category TEXT, deleted "
                              "INTEGER DEFAULT 0)")));
}

TEST_F(Schema, AdminIsSeededAgainWhenRenamedOrRemovedButNotWhenOnlyTheCaseDiffers) {
  create_tables();
  sql("UPDATE users SET username='Admin' WHERE id=1");  // other letter case does not count
  sql("INSERT INTO users (username, password, role) VALUES ('clerk', 'x', 'Seller')");
  create_tables();
  EXPECT_EQ(rows("SELECT id, username, role FROM users WHERE username='admin'"),
            (std::vector<Row>{{std::int64_t{3}, std::string("admin"), std::string("Admin")}}));

  sql("DELETE FROM users WHERE id=3");
  create_tables();  // AUTOINCREMENT never hands out 3 again
  EXPECT_EQ(rows("SELECT id FROM users WHERE username='admin'")[0][0], Value(std::int64_t{4}));
}

TEST_F(Schema, ChangedAdminPasswordIsLeftAlone) {
  create_tables();
  sql("UPDATE users SET password=$1 WHERE username='admin'", {hash_password("new secret")});
  create_tables();
  EXPECT_EQ(rows("SELECT password FROM users")[0][0], Value(hash_password("new secret")));
}

TEST_F(Schema, InitialAdminPasswordComesFromTheInstallationSetting) {
  setenv(kInitialAdminPasswordVariable, "s3cret!", 1);
  create_tables();
  unsetenv(kInitialAdminPasswordVariable);
  EXPECT_EQ(rows("SELECT password FROM users")[0][0], Value(hash_password("s3cret!")));

  setenv(kInitialAdminPasswordVariable, "", 1);  // empty means unset
  EXPECT_EQ(initial_admin_password(), "mango417");
  unsetenv(kInitialAdminPasswordVariable);
}

TEST_F(Schema, RemovedSettingsRowIsSeededAgainWithNullPaths) {
  create_tables();
  sql("UPDATE settings SET banner_path='assets/banner.png'");
  sql("DELETE FROM settings");
  create_tables();
  EXPECT_EQ(rows("SELECT * FROM settings"),
            (std::vector<Row>{{std::int64_t{1}, std::string("Professional Karvel"),
                               std::monostate{}, std::monostate{}}}));
}

TEST_F(Schema, ExistingTableWithOtherColumnsIsLeftUnchanged) {
  sql("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT)");
  create_tables();
  if (!on_server()) {
    EXPECT_EQ(rows("SELECT sql FROM sqlite_master WHERE name='products'")[0][0],
              Value(std::string("CREATE TABLE products (id INTEGER PRIMARY KEY, name TEXT)")));
  }
  EXPECT_THROW(rows("SELECT id FROM products WHERE deleted=0"), DbError);
}

// What the column types make of bound texts, which the pages show and count on.
struct AffinityCase {
  const char* column;
  std::string typed;
  Value stored;
};
void PrintTo(const AffinityCase& c, std::ostream* os) { *os << c.column << " " << c.typed; }

class Affinity : public WorkDirTest, public testing::WithParamInterface<AffinityCase> {};

TEST_P(Affinity, BoundTextIsStoredByTheColumnsAffinity) {
  create_tables();
  const std::string insert =
      std::string("INSERT INTO products (") + GetParam().column + ") VALUES ($1)";
  const std::string column = GetParam().column;
  const Value& stored = GetParam().stored;
  const bool columns_type =
      column == "name" || (column == "price" ? std::holds_alternative<double>(stored)
                                             : std::holds_alternative<std::int64_t>(stored));
  // A server column holds its own type only: what SQLite would keep as another type is refused.
  if (on_server() && !columns_type) {
    EXPECT_THROW(sql(insert, {GetParam().typed}), DbError);
    EXPECT_TRUE(rows("SELECT id FROM products").empty());
    return;
  }
  sql(insert, {GetParam().typed});
  EXPECT_EQ(rows(std::string("SELECT ") + GetParam().column + " FROM products")[0][0],
            GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, Affinity,
    testing::Values(AffinityCase{"price", "5", 5.0}, AffinityCase{"price", "5.50", 5.5},
                    AffinityCase{"price", "12,5", std::string("12,5")},
                    AffinityCase{"stock", "7", std::int64_t{7}},
                    AffinityCase{"stock", "7.0", std::int64_t{7}},
                    AffinityCase{"stock", "3.0e+2", std::int64_t{300}},
                    AffinityCase{"stock", " 7 ", std::int64_t{7}},
                    AffinityCase{"stock", "7.5", 7.5}, AffinityCase{"stock", "", std::string("")},
                    AffinityCase{"stock", "12 pcs", std::string("12 pcs")},
                    AffinityCase{"stock", "0x10", std::string("0x10")},
                    AffinityCase{"stock", "+5", std::int64_t{5}},
                    AffinityCase{"stock", "1e18", std::int64_t{1000000000000000000}},
                    AffinityCase{"price", "1e3", 1000.0}, AffinityCase{"price", ".5", 0.5},
                    AffinityCase{"price", "abc", std::string("abc")},
                    AffinityCase{"price", "inf", std::string("inf")},
                    AffinityCase{"price", "", std::string("")},
                    AffinityCase{"name", "007", std::string("007")}),
    CaseName());

KARVEL_NEEDS(Schema.ComparisonsAndSumsFollowTheStoredTypes, c_locale_too);
TEST_F(Schema, ComparisonsAndSumsFollowTheStoredTypes) {
  SQLITE_FILE_ONLY();  // texts in number columns
  create_tables();
  sql("INSERT INTO products (name, stock) VALUES ('half', $1), ('blank', $2), ('text', $3)",
      {std::string("7.5"), std::string(""), std::string("12 pcs")});
  // Every number is below every text; texts never count as low stock.
  EXPECT_EQ(rows("SELECT name FROM products WHERE stock < 10"),
            (std::vector<Row>{{std::string("half")}}));
  EXPECT_EQ(rows("SELECT SUM(stock) FROM products WHERE name IN ('half','blank')")[0][0],
            Value(7.5));
  EXPECT_EQ(rows("SELECT SUM(stock) FROM products WHERE name='text'")[0][0], Value(12.0));
  EXPECT_EQ(rows("SELECT SUM(stock) FROM products WHERE name='none'")[0][0], Value());
  // A bound ID text that reads as a number finds the integer key.
  EXPECT_EQ(rows("SELECT name FROM products WHERE id=$1", {std::string(" 1 ")}).size(), 1u);
  EXPECT_TRUE(rows("SELECT name FROM products WHERE id=$1", {std::string("one")}).empty());
  // LIKE ignores case for A to Z only.
  sql("INSERT INTO products (name) VALUES ('Green TEA'), ('É')");
  const std::string like =
      engine_text("SELECT COUNT(*) FROM products WHERE name LIKE $1",
                  "SELECT COUNT(*) FROM products WHERE name ILIKE $1 ESCAPE ''");
  EXPECT_EQ(rows(like, {std::string("%tea%")})[0][0], Value(std::int64_t{1}));
  EXPECT_EQ(rows(like, {std::string("é")})[0][0], Value(std::int64_t{0}));
}

TEST_F(Schema, SaleNumbersAreNeverReusedAndPhonesAreUnique) {
  create_tables();
  sql("INSERT INTO sales (qty) VALUES (1), (2)");
  sql("DELETE FROM sales WHERE id=2");
  sql("INSERT INTO sales (qty) VALUES (3)");
  EXPECT_EQ(rows("SELECT MAX(id) FROM sales")[0][0], Value(std::int64_t{3}));

  sql("INSERT INTO customers (name, phone) VALUES ('A', '0123')");
  EXPECT_THROW(sql("INSERT INTO customers (name, phone) VALUES ('B', '0123')"), DbError);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM customers")[0][0], Value(std::int64_t{1}));
}

KARVEL_NEEDS(PasswordDigest, nothing);
TEST(PasswordDigest, IsLowerCaseHexSha256OfTheUtf8Bytes) {
  EXPECT_EQ(hash_password("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(hash_password(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(hash_password("mango417"), hash_password("mango417"));
  EXPECT_NE(hash_password("Mango417"), hash_password("mango417"));
  EXPECT_EQ(hash_password("\xc3\xa9").size(), 64u);  // é as UTF-8
}

// Start-up that cannot make the database ready ends before any window, with the failure on
// standard error and a non-zero status.
class StartupFailure : public WorkDirTest {
 protected:
  // Runs `command` in a shell with the program's path as $1, and waits for the end.
  void run(QProcess& process, const QString& command) {
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    process.start("/bin/sh", {"-c", command, "sh", KARVEL_EXE});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);  // no crash, no core dump
    EXPECT_EQ(process.exitCode(), 1);
  }
};

TEST_F(StartupFailure, FileThatIsNotADatabase) {
  SQLITE_FILE_ONLY();
  QFile file("karvel_pro.db");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QByteArray(4096, 'x'));
  file.close();
  QProcess process;
  process.setWorkingDirectory(dir.path());
  run(process, "exec \"$1\"");
  EXPECT_TRUE(process.readAllStandardError().contains("file is not a database"));
}

TEST_F(StartupFailure, WorkingDirectoryThatCannotBeWritten) {
  SQLITE_FILE_ONLY();
  // A directory removed under the program cannot hold a new file, even for root.
  const QString gone = dir.path() + "/gone";
  ASSERT_TRUE(QDir().mkdir(gone));
  QProcess process;
  run(process, QString("cd '%1' && rmdir '%1' && exec \"$1\"").arg(gone));
  EXPECT_TRUE(process.readAllStandardError().contains("unable to open database file"));
}

}  // namespace
