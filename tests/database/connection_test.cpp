#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <chrono>

#include "database/damage.h"
#include "database/raw_sql.h"
#include "database/schema.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

using ConnectionTest = WorkDirTest;

TEST_F(ConnectionTest, ReadsTakeNoLockAndAWriteRunsInTheTransactionItBegins) {
  create_tables();
  auto conn = get_connection();
  RawSql::query(conn, "SELECT * FROM products");
  EXPECT_FALSE(conn.in_transaction());
  conn.begin();
  EXPECT_TRUE(conn.in_transaction());
  // Whatever its first word, a statement after begin() belongs to the transaction.
  RawSql::execute(conn, "WITH n(x) AS (SELECT 'a') INSERT INTO products (name) SELECT x FROM n");
  RawSql::execute(conn, "INSERT INTO products (name) VALUES ('b')");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{0}));
  conn.commit();
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{2}));
}

TEST_F(ConnectionTest, UncommittedChangesAreDiscardedOnEveryPath) {
  create_tables();
  EXPECT_THROW(
      {
        auto conn = get_connection();
        conn.begin();
        RawSql::execute(conn, "INSERT INTO products (name) VALUES ('a')");
        RawSql::execute(conn, "INSERT INTO no_such_table VALUES (1)");
      },
      DbError);
  {
    auto conn = get_connection();
    conn.begin();
    RawSql::execute(conn, "INSERT INTO products (name) VALUES ('b')");
  }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{0}));
  // And nothing is left locked: a writer gets through at once.
  sql("INSERT INTO products (name) VALUES ('c')");
}

TEST_F(ConnectionTest, ErrorsCarrySqlitesMessageAndWrongBindingCountsFail) {
  SERVER_MESSAGES_IN_ENGLISH();
  create_tables();
  auto conn = get_connection();
  try {
    RawSql::query(conn, "SELECT nope FROM products");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(e.what(), engine_text("no such column: nope", "column \"nope\" does not exist"));
  }
  EXPECT_THROW(RawSql::query(conn, "SELECT * FROM products WHERE id=$1"), DbError);
}

KARVEL_NEEDS(ConnectionTest.AWriterWaitsForAnotherConnectionsLockThenFails, waits);
TEST_F(ConnectionTest, AWriterWaitsForAnotherConnectionsLockThenFails) {
  SERVER_MESSAGES_IN_ENGLISH();
  create_tables();
  sql("INSERT INTO products (name) VALUES ('free')");
  // The file's writer locks the whole file; the server's, the rows it changed.
  auto holder = get_connection();
  holder.begin();
  RawSql::execute(holder, "UPDATE products SET name='held' WHERE id=1");
  auto conn = get_connection();
  const auto start = std::chrono::steady_clock::now();
  try {
    conn.begin();
    RawSql::execute(conn, "UPDATE products SET name='waiting' WHERE id=1");
    FAIL() << "the write went through a held lock";
  } catch (const DbError& e) {
    EXPECT_EQ(e.what(),
              engine_text("database is locked", "canceling statement due to lock timeout"));
    EXPECT_EQ(e.kind(), DbFailure::busy);
  }
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(4500));
}

mode_t mode_of(const char* path) {
  struct stat st {};
  EXPECT_EQ(::stat(path, &st), 0) << path;
  return st.st_mode & 0777;
}

TEST_F(ConnectionTest, TheDatabaseAndItsJournalAreForTheOwnerOnly) {
  SQLITE_FILE_ONLY();
  const mode_t previous = ::umask(022);
  create_tables();
  {
    auto conn = get_connection();
    conn.begin();
    RawSql::execute(conn, "INSERT INTO products (name) VALUES ('a')");
    EXPECT_EQ(mode_of("karvel_pro.db-journal"), 0600u);
    conn.commit();
  }
  ::umask(previous);
  EXPECT_EQ(mode_of("karvel_pro.db"), 0600u);
}

TEST_F(ConnectionTest, DamageIsToldOncePerRun) {
  SQLITE_FILE_ONLY();
  forget_database_damage();
  create_tables();
  EXPECT_FALSE(take_database_damage());
  QFile file("karvel_pro.db");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray(8192, 'x'));
  file.close();
  EXPECT_THROW(rows("SELECT * FROM products"), DbError);
  EXPECT_TRUE(take_database_damage());
  EXPECT_THROW(rows("SELECT * FROM products"), DbError);
  EXPECT_FALSE(take_database_damage());
  forget_database_damage();
}

}  // namespace
