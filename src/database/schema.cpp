#include "database/schema.h"

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "database/database.h"
#include "database/password.h"
#include "database/raw_sql.h"
#include "database/shop_file.h"
#include "database/staff.h"
#include "database/statements.h"

namespace {

// The sales of a day or a month are found through the day of their time, the expression the
// report's date filter names, instead of by reading every sale. SQLite refuses a row whose time
// is the text 'now' in such an index (its day changes); a shop holding one keeps its reports
// unindexed rather than fail to start.
constexpr const char* kFileIndexes[] = {
    "CREATE INDEX IF NOT EXISTS sales_day ON sales(date(date))",
};

// The server's own parts of the schema, after its tables.
constexpr const char* kServerSchema[] = {
    // SQLite's date(): the day of a time text, or null when the text is not one. The program's
    // own "YYYY-MM-DD HH:MM" (with or without seconds) takes the quick path; other forms the full
    // reading below.
    R"sql(CREATE OR REPLACE FUNCTION sqlite_date_full(t text) RETURNS text
LANGUAGE plpgsql IMMUTABLE AS $f$
DECLARE
  m text[];
  jd double precision;
  ts timestamp;
BEGIN
  IF t IS NULL THEN RETURN NULL; END IF;
  IF lower(t) = 'now' THEN RETURN to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD'); END IF;
  IF t ~ '^\s*[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\s*$' THEN
    jd := t::double precision;  -- a Julian day number
    IF jd < 0 OR jd >= 5373484.5 THEN RETURN NULL; END IF;
    RETURN to_char(to_date(floor(jd + 0.5)::bigint::text, 'J'), 'YYYY-MM-DD');
  END IF;
  m := regexp_match(t, '^(?:(\d{4})-(\d\d)-(\d\d)(?:[T\s]*$|[T\s]+(?=\d)))?(?:(\d\d):(\d\d)(?::(\d\d)(?:\.\d+)?)?\s*(?:([zZ])|([+-])(\d\d):(\d\d))?\s*)?$');
  IF m IS NULL OR (m[1] IS NULL AND m[4] IS NULL) THEN RETURN NULL; END IF;
  IF m[1] IS NOT NULL AND (m[2]::int NOT BETWEEN 1 AND 12 OR m[3]::int NOT BETWEEN 1 AND 31) THEN
    RETURN NULL;
  END IF;
  IF m[4] IS NOT NULL AND (m[4]::int > 24 OR m[5]::int > 59 OR coalesce(m[6], '0')::int > 59) THEN
    RETURN NULL;
  END IF;
  IF m[8] IS NOT NULL AND (m[9]::int > 14 OR m[10]::int > 59) THEN RETURN NULL; END IF;
  -- A day without a zone is kept as written (even the 30th of February); a time alone or a
  -- zone moves through the clock.
  IF m[8] IS NULL AND m[1] IS NOT NULL THEN RETURN m[1] || '-' || m[2] || '-' || m[3]; END IF;
  IF coalesce(m[1], '2000')::int < 1 THEN RETURN NULL; END IF;
  ts := make_date(coalesce(m[1], '2000')::int, coalesce(m[2], '1')::int, 1)::timestamp
        + make_interval(days => coalesce(m[3], '1')::int - 1, hours => m[4]::int,
                        mins => m[5]::int, secs => coalesce(m[6], '0')::int);
  IF m[8] IS NULL THEN
    NULL;
  ELSIF m[8] = '+' THEN
    ts := ts - make_interval(hours => m[9]::int, mins => m[10]::int);
  ELSE
    ts := ts + make_interval(hours => m[9]::int, mins => m[10]::int);
  END IF;
  RETURN to_char(ts, 'YYYY-MM-DD');
END
$f$)sql",
    R"sql(CREATE OR REPLACE FUNCTION sqlite_date(t text) RETURNS text
LANGUAGE sql IMMUTABLE AS $f$
SELECT CASE
  WHEN t ~ '^\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])([ T]([01]\d|2[0-3]):[0-5]\d(:[0-5]\d)?)?$'
  THEN left(t, 10)
  ELSE sqlite_date_full(t) END
$f$)sql",
    // The file's index of the sales' days. The day function is declared immutable so that an
    // index may hold it: it reads a text the same way every time, except 'now', which no till
    // stores (a sale is stamped with its time); the index keeps the day such a row was written.
    "CREATE INDEX IF NOT EXISTS sales_day ON sales (sqlite_date(date))",
    // Every write of a till leaves a token here in its own transaction: after a lost COMMIT
    // answer the token says whether the write was kept, also on a standby that took over.
    "CREATE TABLE IF NOT EXISTS till_commits (token TEXT COLLATE \"C\" PRIMARY KEY, "
    "at TIMESTAMPTZ NOT NULL DEFAULT now())",
};

// Whoever may write the sales (a role the owner gave INSERT on them) gets `privileges` on
// `table`: a table made after the owner's grants is usable by the same tills.
void grant_as_sales(Connection& conn, const std::string& table, const std::string& privileges) {
  RawSql::execute(conn, R"sql(DO $g$
DECLARE r record;
BEGIN
  FOR r IN SELECT DISTINCT a.grantee FROM pg_class c, aclexplode(c.relacl) a
           WHERE c.oid = 'sales'::regclass AND a.privilege_type = 'INSERT'
             AND a.grantee <> c.relowner LOOP
    EXECUTE format('GRANT )sql" +
                            privileges + " ON " + table +
                            R"sql( TO %s', CASE WHEN r.grantee = 0 THEN 'PUBLIC'
                                   ELSE r.grantee::regrole::text END);
  END LOOP;
END
$g$)sql");
}

const sql::TableCopy& barcodes_copy() {
  for (const sql::TableCopy& t : sql::table_copies())
    if (std::string(t.name()) == "barcodes") return t;
  throw std::logic_error("no barcodes' table in the lists");
}

bool server_says(Connection& conn, const Sql& question) {
  return std::get<std::int64_t>(conn.query(question)[0][0]) != 0;
}

}  // namespace

std::string initial_admin_password() {
  const char* configured = std::getenv(kInitialAdminPasswordVariable);
  if (configured && *configured) return configured;
  return kDefaultInitialAdminPassword;
}

void create_file_tables(Connection& file) {
  for (const sql::Table& t : sql::tables) RawSql::execute(file, sql::create_table(t, Engine::file));
}

void create_file_indexes(Connection& file) {
  for (const char* ddl : kFileIndexes) {
    try {
      RawSql::execute(file, ddl);
    } catch (const DbError& e) {
      if (std::string(e.what()).find("non-deterministic") == std::string::npos) throw;
    }
  }
}

namespace {

// Returns whether it created anything.
bool create_server_tables(Connection& conn, const std::vector<Value>& admin,
                          const std::vector<Value>& settings) {
  // Several tills may start at once on an empty database: one at a time creates and seeds,
  // and a row another till seeded meanwhile is left as it is.
  conn.begin();
  const auto free = conn.query(sql::import_lock_free);
  if (std::get<std::int64_t>(free.at(0).at(0)) == 0) throw DbError(DbFailure::moved, kBeingMoved);
  conn.query(sql::set_up_lock);
  // Only the owner creates: a till whose role may read and write the tables but not create
  // anything starts on a schema that is complete, and runs no DDL.
  const bool creating = !server_says(conn, sql::schema_complete) ||
                        server_says(conn, sql::schema_owner_missing_index);
  if (creating) {
    for (const sql::Table& t : sql::tables)
      RawSql::execute(conn, sql::create_table(t, Engine::server));
    for (const char* ddl : kServerSchema) RawSql::execute(conn, ddl);
    // A shop made before the tokens: whoever may write the sales may write the tokens.
    grant_as_sales(conn, "till_commits", "SELECT, INSERT, DELETE");
  }
  conn.execute(sql::admin_seed, admin);
  conn.execute(sql::settings_seed, settings);
  conn.commit();
  return creating;
}

}  // namespace

bool create_tables() {
  const std::vector<Value> admin = {std::string("admin"), hash_password(initial_admin_password()),
                                    std::string(kAdminRole)};
  const std::vector<Value> settings = {std::string("Professional Karvel")};
  bool created_on_server = false;
  {
    auto conn = get_connection();
    if (conn.engine() == Engine::server) {
      created_on_server = create_server_tables(conn, admin, settings);
    } else {
      create_file_tables(conn);
      create_file_indexes(conn);
      conn.begin();
      if (conn.query(sql::admin_lookup, {admin[0]}).empty()) conn.execute(sql::admin_seed, admin);
      if (conn.query(sql::settings_lookup).empty()) conn.execute(sql::settings_seed, settings);
      conn.commit();
    }
  }
  // A session learns when it connects whether it keeps commit tokens: none made before the
  // tables stays.
  if (created_on_server) close_idle_server_sessions();
  return created_on_server;
}

bool shop_has(Connection& conn, const sql::TableCopy& t) {
  return !t.later() || std::get<std::int64_t>(conn.query(t.exists)[0][0]) != 0;
}

void create_later_table(Connection& conn, const sql::Table& t) {
  const Engine engine = conn.engine();
  RawSql::execute(conn, sql::create_table(t, engine));
  if (t.index) RawSql::execute(conn, sql::create_index(t));
  if (engine == Engine::server) grant_as_sales(conn, t.table, "SELECT, INSERT, UPDATE, DELETE");
}

bool shop_has_barcodes(Connection& conn) { return shop_has(conn, barcodes_copy()); }

void make_barcodes_table(Connection& conn) {
  if (!shop_has_barcodes(conn)) create_later_table(conn, *barcodes_copy().table);
}

void create_barcodes_table() {
  auto conn = get_connection();
  if (shop_has_barcodes(conn)) return;
  conn.begin();
  make_barcodes_table(conn);
  conn.commit();
}

void drop_server_tables() {
  auto conn = get_connection();
  conn.begin();
  conn.execute(sql::schema_tables_drop);
  conn.execute(sql::schema_functions_drop);
  conn.commit();
}

void open_shop() {
  if (database_in_use().server.empty()) {
    if (const auto day = shop_moved_on(kDatabaseFile))
      throw DbError(DbFailure::moved, moved_message(*day));
    static std::unique_ptr<ShopFileHold> hold;
    hold.reset();
    hold = std::make_unique<ShopFileHold>(kDatabaseFile, false);
    create_tables();
    if (!hold->holds()) hold = std::make_unique<ShopFileHold>(kDatabaseFile, false);
    return;
  }
  create_tables();
}
