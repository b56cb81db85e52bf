#pragma once

#include <string_view>
#include <vector>

#include "database/connection.h"

// A statement in the engine's own text, run as it is: for the database layer's own work that no
// statement name covers (the schema's definitions, the file's marks) and for tests. This header
// is not among the layer's public ones, so the pages cannot run SQL of their own.
struct RawSql {
  static std::vector<Row> query(Connection& c, std::string_view sql,
                                const std::vector<Value>& params = {}) {
    return c.query(sql, params);
  }
  static void query_into(Connection& c, std::string_view sql, const std::vector<Value>& params,
                         CellTable& table) {
    c.query_into(sql, params, table);
  }
  static int execute(Connection& c, std::string_view sql, const std::vector<Value>& params = {}) {
    return c.execute(sql, params);
  }
  // On a connection of its own, for this one statement.
  static std::vector<Row> query(Connection&& c, std::string_view sql,
                                const std::vector<Value>& params = {}) {
    return c.query(sql, params);
  }
  static int execute(Connection&& c, std::string_view sql, const std::vector<Value>& params = {}) {
    return c.execute(sql, params);
  }
};
