// The shop's statements: each written for both engines, and each engine takes its own text
// against the shop's tables.
#include "database/statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "database/raw_sql.h"
#include "database/schema.h"
#include "support/fixtures.h"

namespace {

using Statements = WorkDirTest;

// The number of parameters a text takes: "?" on the file, "$n" on the server.
std::size_t parameters_of(const std::string& text) {
  if (text.find('$') == std::string::npos)
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '?'));
  std::size_t highest = 0;
  const std::regex marker(R"(\$(\d+))");
  for (std::sregex_iterator it(text.begin(), text.end(), marker), end; it != end; ++it)
    highest = std::max<std::size_t>(highest, std::stoul((*it)[1]));
  return highest;
}

TEST_F(Statements, EachEngineTakesItsTextAndBothTextsTakeTheSameParameters) {
  create_tables();
  auto conn = get_connection();
  conn.begin();
  for (const sql::Table& t : sql::later_tables) create_later_table(conn, t);
  conn.commit();
  std::set<std::string> names;
  std::vector<const Sql*> utility;
  for (const Sql* s : sql::all()) {
    SCOPED_TRACE(s->name);
    EXPECT_TRUE(names.insert(s->name).second) << "named twice";
    ASSERT_TRUE(s->file || s->server);
    // Where one name holds both texts, a caller passes the same values to either engine.
    if (s->file && s->server) {
      EXPECT_EQ(parameters_of(s->file), parameters_of(s->server));
    }
    const char* text = on_server() ? s->server : s->file;
    if (!text) continue;
    // Parsed, and checked against the tables, without being run; a server's statement that
    // PREPARE does not take (LOCK, DROP, SET) runs afterwards, inside a transaction that is
    // rolled back.
    try {
      if (!on_server()) {
        RawSql::query(conn, "EXPLAIN " + std::string(text),
                      std::vector<Value>(parameters_of(text)));
      } else if (std::regex_search(text, std::regex("^(LOCK|DROP|SET) "))) {
        utility.push_back(s);
      } else {
        RawSql::execute(conn, "PREPARE named_check AS " + std::string(text));
        RawSql::execute(conn, "DEALLOCATE named_check");
      }
    } catch (const DbError& e) {
      ADD_FAILURE() << s->name << ": " << e.what() << "\n" << text;
    }
  }
  // The locks first, then the drops: tables, then the functions their index uses.
  std::stable_partition(utility.begin(), utility.end(),
                        [](const Sql* s) { return std::string(s->server).rfind("LOCK", 0) == 0; });
  conn.begin();
  for (const Sql* s : utility) {
    try {
      conn.execute(*s);
    } catch (const DbError& e) {
      ADD_FAILURE() << s->name << ": " << e.what() << "\n" << s->server;
    }
  }
}

}  // namespace
