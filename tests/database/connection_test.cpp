#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <QFile>
#include <chrono>

#include "database/background_listing.h"
#include "database/schema.h"
#include "support/fixtures.h"

namespace {

using ConnectionTest = WorkDirTest;

TEST_F(ConnectionTest, ReadsTakeNoLockAndTheFirstChangeBeginsOneTransaction) {
  create_tables();
  auto conn = get_connection();
  conn.query("SELECT * FROM products");
  EXPECT_FALSE(conn.in_transaction());
  conn.execute("INSERT INTO products (name) VALUES ('a')");
  conn.execute("INSERT INTO products (name) VALUES ('b')");
  EXPECT_TRUE(conn.in_transaction());
  conn.commit();
  EXPECT_FALSE(conn.in_transaction());
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{2}));
}

TEST_F(ConnectionTest, UncommittedChangesAreDiscardedOnEveryPath) {
  create_tables();
  EXPECT_THROW(
      {
        auto conn = get_connection();
        conn.execute("INSERT INTO products (name) VALUES ('a')");
        conn.execute("INSERT INTO no_such_table VALUES (1)");
      },
      DbError);
  { get_connection().execute("INSERT INTO products (name) VALUES ('b')"); }
  EXPECT_EQ(rows("SELECT COUNT(*) FROM products")[0][0], Value(std::int64_t{0}));
  // And nothing is left locked: a writer gets through at once.
  sql("INSERT INTO products (name) VALUES ('c')");
}

TEST_F(ConnectionTest, ErrorsCarrySqlitesMessageAndWrongBindingCountsFail) {
  create_tables();
  auto conn = get_connection();
  try {
    conn.query("SELECT nope FROM products");
    FAIL();
  } catch (const DbError& e) {
    EXPECT_EQ(e.what(), engine_text("no such column: nope", "column \"nope\" does not exist"));
  }
  EXPECT_THROW(conn.query("SELECT * FROM products WHERE id=?"), DbError);
}

TEST_F(ConnectionTest, AWriterWaitsForAnotherConnectionsLockThenFails) {
  create_tables();
  sql("INSERT INTO products (name) VALUES ('free')");
  // The file's writer locks the whole file; the server's, the rows it changed.
  auto holder = get_connection();
  holder.execute("UPDATE products SET name='held' WHERE id=1");
  auto conn = get_connection();
  const auto start = std::chrono::steady_clock::now();
  try {
    conn.execute("UPDATE products SET name='waiting' WHERE id=1");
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
    conn.execute("INSERT INTO products (name) VALUES ('a')");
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

TEST_F(ConnectionTest, AListingReadInTheBackgroundGivesItsRowsOrThrowsItsFailureWhenTaken) {
  create_tables();
  sql("INSERT INTO products (name, price, stock, category) VALUES ('Tea', 2.5, 3, 'Drinks'), "
      "('Jam', 1.0, NULL, NULL)");
  BackgroundListing listing(
      "SELECT id, name, price, stock, category FROM products WHERE stock IS NULL OR stock > ? "
      "ORDER BY id",
      {std::int64_t{1}}, 5);
  EXPECT_EQ(listing.take().row(1),
            (Row{std::int64_t{2}, std::string("Jam"), 1.0, std::monostate{}, std::monostate{}}));
  BackgroundListing missing("SELECT id FROM no_such_table", {}, 1);
  EXPECT_THROW(missing.take(), DbError);
}

TEST_F(ConnectionTest, DamageMetByABackgroundReadIsToldOnce) {
  SQLITE_FILE_ONLY();
  forget_database_damage();
  create_tables();
  QFile file("karvel_pro.db");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(QByteArray(8192, 'x'));
  file.close();
  BackgroundListing listing("SELECT id FROM products", {}, 1);
  EXPECT_THROW(listing.take(), DbError);
  EXPECT_TRUE(take_database_damage());
  EXPECT_FALSE(take_database_damage());
  forget_database_damage();
}

}  // namespace
