// The sales' day index: every form of the reports' date filter finds its rows through it, and
// finds exactly the rows that reading every sale finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "database/connection.h"
#include "database/raw_sql.h"
#include "database/sales.h"
#include "database/schema.h"
#include "database/statements.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

class SalesDay : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("Drinks"));
  }

  std::vector<Row> sold(const std::string& from, const std::string& to) {
    CellTable table(5);
    sold_products(from, to, table);
    std::vector<Row> out;
    for (std::size_t r = 0; r < table.row_count(); ++r) out.push_back(table.row(r));
    return out;
  }
};

KARVEL_NEEDS(SalesDay, c_locale_too);
TEST_F(SalesDay, EveryFormOfTheDateFilterSearchesTheIndex) {
  for (const Sql* filter : {&sql::sold_between, &sql::sold_from, &sql::sold_to}) {
    SCOPED_TRACE(filter->name);
    Connection conn = get_connection();
    std::string plan;
    if (conn.engine() == Engine::file) {
      const std::string text = filter->file;
      const std::vector<Value> days(
          static_cast<std::size_t>(std::count(text.begin(), text.end(), '?')),
          std::string("2024-03-01"));
      for (const Row& step : RawSql::query(conn, "EXPLAIN QUERY PLAN " + text, days))
        plan += display_text(step.back()) + "\n";
    } else {
      // A few rows are read fastest without an index; the plan shows that it can be used.
      conn.begin();
      RawSql::execute(conn, "SET LOCAL enable_seqscan = off");
      const std::string text =
          std::regex_replace(filter->server, std::regex(R"(\$\d)"), "'2024-03-01'");
      for (const Row& step : RawSql::query(conn, "EXPLAIN " + text))
        plan += display_text(step[0]) + "\n";
    }
    EXPECT_NE(plan.find("sales_day"), std::string::npos) << plan;
  }
}

TEST_F(SalesDay, FindsTheRowsThatReadingEverySaleFinds) {
  for (const char* date :
       {"2024-02-29 10:00", "2024-03-01", "2024-03-01 23:59:59", "2024-03-01T08:00:00Z",
        "2024-03-01 01:30+02:00", "2024-02-30 09:00", "a day in March", "", "12:30", "2024-3-1"})
    sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES (1, 1, 2.5, $1)",
        {std::string(date)});
  sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES (1, 1, 2.5, NULL)");
  const std::vector<std::pair<std::string, std::string>> filters = {
      {"2024-02-29", "2024-03-01"},
      {"2024-03-01", ""},
      {"", "2024-02-29"},
      {"2024-02-30", "2024-02-30"},
      {"2024-02-29 18:00", "2024-03-01 00:00:00"},
      {"2000-01-01", "2000-01-01"},
      {"a day in March", ""},
      {"", "2024-02-31"}};
  std::vector<std::vector<Row>> indexed;
  for (const auto& [from, to] : filters) indexed.push_back(sold(from, to));
  sql("DROP INDEX sales_day");
  for (std::size_t i = 0; i < filters.size(); ++i)
    EXPECT_EQ(sold(filters[i].first, filters[i].second), indexed[i])
        << filters[i].first << " to " << filters[i].second;
  EXPECT_EQ(indexed[0].size(), 6u);  // the 29th, the 1st four times, the 30th of February
}

TEST_F(SalesDay, AShopWithASaleAtNowStartsWithoutTheIndex) {
  SQLITE_FILE_ONLY();
  sql("DROP INDEX sales_day");
  sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES (1, 1, 2.5, 'now')");
  EXPECT_NO_THROW(create_tables());
  EXPECT_TRUE(rows("SELECT name FROM sqlite_master WHERE name = 'sales_day'").empty());
  EXPECT_EQ(sold("", "").size(), 1u);
}

}  // namespace
