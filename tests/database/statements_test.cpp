// The shop's statements: each written for both engines, and each engine takes its own text
// against the shop's tables.
#include "database/statements.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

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

TEST_F(Statements, EveryStatementHasBothTextsAndItsEngineTakesIt) {
  create_tables();
  auto conn = get_connection();
  for (const Sql* s : sql::all()) {
    SCOPED_TRACE(s->name);
    ASSERT_NE(s->server, nullptr);
    // Only the checkout's row lock (the file locks itself whole) and the lookup of a COMMIT
    // whose answer was lost (the file's answer is never lost) are the server's alone.
    if (!s->file) {
      const std::string name = s->name;
      EXPECT_TRUE(name == "sale_lock" || name == "commit_token_add" ||
                  name == "commit_token_add_clearing" || name == "commit_token_kept" ||
                  name == "sent_change_session_end" || name == "session_facts" ||
                  name == "import_lock" || name == "import_lock_free")
          << name;
      if (!on_server()) continue;
    }
    const std::string text = on_server() ? s->server : s->file;
    // Parsed, and checked against the tables, without being run.
    try {
      if (on_server()) {
        conn.execute("PREPARE named_check AS " + text);
        conn.execute("DEALLOCATE named_check");
      } else {
        conn.query("EXPLAIN " + text, std::vector<Value>(parameters_of(text)));
      }
    } catch (const DbError& e) {
      ADD_FAILURE() << s->name << ": " << e.what() << "\n" << text;
    }
  }
}

}  // namespace
