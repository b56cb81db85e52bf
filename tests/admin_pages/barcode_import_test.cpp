// A catalogue's codes from a CSV file, as the owner adds them with karvel-pro-barcodes: all or
// nothing, every bad line named, or the good ones with --skip-bad.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "database/schema.h"
#include "support/command.h"
#include "support/fixtures.h"

namespace {

// Each test runs the real command as a separate process on a CSV file in the current directory,
// then checks its exit status, its output and the rows it left. Products 1 and 2 are on sale and
// product 3 is deleted, so the tests refer to them by these numbers.
class BarcodesCommand : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    add_product(std::string("Cola"), 1.2, std::int64_t{24}, std::string("Drinks"));
    add_product(std::string("Crackers"), 3.0, std::int64_t{10}, std::string("Food"));
    add_product(std::string("Gone"), 1.0, std::int64_t{1}, std::string("Food"));
    // The row stays and is only marked deleted, so an import naming ID 3 meets a product that
    // exists but is not on sale.
    sql("UPDATE products SET deleted = 1 WHERE id = 3");
  }
  // Returns void because ASSERT_TRUE needs it; a failed open ends this helper, not the calling
  // test. The file is closed, and so flushed, on return, before the command reads it.
  static void write(const QString& name, const QByteArray& text) {
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // Creates the table first so that the query also works when nothing has made it yet; rows
  // already there are kept. Ordering by id gives the order of insertion.
  std::vector<Row> codes() {
    create_barcodes_table();
    return rows("SELECT product_id, code FROM barcodes ORDER BY id");
  }
  std::string path(const char* name) { return QDir::current().filePath(name).toStdString(); }
};

TEST_F(BarcodesCommand, AddsACatalogueWithItsHeaderAndFormsInOneGo) {
  // Mixed line ends, a quoted comma, a blank line and spaces around a code are all accepted. The
  // 12-digit 012345678905 is stored with a leading zero, as 13 digits.
  write(
      "codes.csv",
      "product_id,code\r\n1,5449000000996\r\n2,012345678905\r\n2,\"SHOP,7\"\r\n\r\n1, 96385074 \n");
  const CommandRun run = run_command(KARVEL_BARCODES_EXE, {"import", "codes.csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "Added 4 barcodes from " + path("codes.csv") + ".");
  EXPECT_EQ(codes(), (std::vector<Row>{{std::int64_t{1}, std::string("5449000000996")},
                                       {std::int64_t{2}, std::string("0012345678905")},
                                       {std::int64_t{2}, std::string("SHOP,7")},
                                       {std::int64_t{1}, std::string("96385074")}}));
  // Again: each code is kept already, nothing is added twice.
  const CommandRun again = run_command(KARVEL_BARCODES_EXE, {"import", "codes.csv"});
  EXPECT_EQ(again.out, "Added 0 barcodes from " + path("codes.csv") + "; 4 were kept already.");
  EXPECT_EQ(codes().size(), 4u);
}

TEST_F(BarcodesCommand, NamesEveryBadLineAndAddsNothingOrTheGoodOnesWhenAsked) {
  create_barcodes_table();
  sql("INSERT INTO barcodes (product_id, code) VALUES (2, '4006381333931')");
  write("codes.csv",
        "1,5449000000996\n"  // good
        "1,5449000000997\n"  // a check digit that does not match
        "3,96385074\n"       // a deleted product
        "x1,96385074\n"      // no ID
        "1,4006381333931\n"  // held by another product
        "2,5449000000996\n"  // the file gave it to product 1 above
        "2\n"                // one column
        "2,SHOP-7\n");       // good
  const std::string at = "karvel-pro-barcodes: " + path("codes.csv") + " ";
  const std::string bad =
      at + "line 2: 5449000000997 is not a valid EAN-13: its check digit should be 6.\n" + at +
      "line 3: no product on sale has the ID 3\n" + at +
      "line 4: the product ID x1 is not a whole number\n" + at +
      "line 5: the barcode 4006381333931 belongs to Crackers (ID 2)\n" + at +
      "line 6: the barcode 5449000000996 is given to the product 1 on line 1\n" + at +
      "line 7: two columns are needed: the product's ID and its code";
  const CommandRun all_or_nothing = run_command(KARVEL_BARCODES_EXE, {"import", "codes.csv"});
  EXPECT_EQ(all_or_nothing.status, 1);
  EXPECT_EQ(all_or_nothing.err, bad + "\nkarvel-pro-barcodes: nothing was added");
  EXPECT_EQ(codes().size(), 1u);

  const CommandRun good_ones =
      run_command(KARVEL_BARCODES_EXE, {"import", "--skip-bad", "codes.csv"});
  // Skipped lines are still named on standard error, but the run counts as a success.
  EXPECT_EQ(good_ones.status, 0);
  EXPECT_EQ(good_ones.err, bad);
  EXPECT_EQ(good_ones.out,
            "Added 2 barcodes from " + path("codes.csv") + "; 6 bad lines were left out.");
  EXPECT_EQ(codes().size(), 3u);
}

TEST_F(BarcodesCommand, FailWithAReasonAndAStatus) {
  // Status 2 is a wrong command line, answered with the usage; status 1 is a proper command that
  // failed.
  for (const auto& [args, status] :
       std::vector<std::pair<QStringList, int>>{{{}, 2},
                                                {{"export", "x.csv"}, 2},
                                                {{"import"}, 2},
                                                {{"import", "--bogus", "x"}, 2},
                                                {{"import", "missing.csv"}, 1}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const CommandRun run = run_command(KARVEL_BARCODES_EXE, args);
    EXPECT_EQ(run.status, status);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(run.err.rfind(status == 2 ? "usage: " : "karvel-pro-barcodes: ", 0), 0u) << run.err;
  }
}

}  // namespace
