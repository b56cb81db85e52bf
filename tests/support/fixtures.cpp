/*
 * Gives each test a working folder, scripted dialogs and a database of its own: the SQLite file,
 * or a new schema on the server whose address stands in the file that KARVEL_TEST_SERVER names.
 * The address is read once per process, and the helpers ask on_server() which engine's SQL to use.
 * Schemas are numbered by one process-wide counter, so TearDown() works out the names made since
 * SetUp() and drops them without keeping a list.
 */
#include "support/fixtures.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cstdlib>
#include <sstream>

#include "database/damage.h"
#include "database/database.h"
#include "database/raw_sql.h"
#include "database/schema.h"
#include "database/unconfirmed.h"
#include "main/app.h"
#include "main/toolkit/guard.h"

namespace {

// An unset variable, an unreadable file and a blank file all give an empty address, which
// on_server() takes to mean SQLite.
std::string read_server_address() {
  const char* file = std::getenv("KARVEL_TEST_SERVER");
  if (!file || !*file) return {};
  QFile f(QString::fromLocal8Bit(file));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().trimmed().toStdString();
}

}  // namespace

const std::string& test_server_address() {
  static const std::string address = read_server_address();
  return address;
}

bool on_server() { return !test_server_address().empty(); }

namespace {
int made = 0;
// The process id keeps test processes that share a server apart: process 4321 makes t4321_1, then
// t4321_2.
std::string schema_name(int n) {
  return "t" + std::to_string(::getpid()) + "_" + std::to_string(n);
}
}  // namespace

int schemas_made() { return made; }

std::vector<std::string> schemas_made_since(int first) {
  std::vector<std::string> names;
  // Numbers start at 1, so a `first` of 0 means that SetUp() made no schema, and the list stays
  // empty. With `first` 3 and `made` 4 it holds the names of 3 and 4.
  for (int n = first; first > 0 && n <= made; ++n) names.push_back(schema_name(n));
  return names;
}

std::string fresh_server_schema() {
  const std::string schema = schema_name(++made);
  // The schema is created over the plain address; only then does the setting with search_path make
  // unqualified table names land in it.
  use_database({test_server_address()});
  RawSql::execute(get_connection(), "CREATE SCHEMA " + schema);
  const std::string setting = test_server_address() + " options='-c search_path=" + schema + "'";
  use_database({setting});
  return setting;
}

QStringList files_in(const QString& folder) {
  QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  files.removeAll(QString::fromLatin1(kDatabaseFile));
  return files;
}

void add_refusal(const std::string& name, const std::string& event, const std::string& condition,
                 const std::string& message) {
  if (!on_server()) {
    WorkDirTest::sql_on_own_connection("CREATE TRIGGER " + name + " " + event + " WHEN " +
                                       condition + " BEGIN SELECT RAISE(ABORT, '" + message +
                                       "'); END");
    return;
  }
  // On the server a trigger calls a function, here of the same name. It must return the row, as a
  // null from a BEFORE trigger would skip that row silently; on DELETE there is only OLD to
  // return. `message` is pasted into a quoted literal, so it must hold no single quote, nor a
  // percent sign, which RAISE reads as a placeholder.
  WorkDirTest::sql_on_own_connection(
      "CREATE FUNCTION " + name + "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF " +
      condition + " THEN RAISE EXCEPTION '" + message +
      "'; END IF; RETURN CASE WHEN TG_OP = 'DELETE' THEN OLD ELSE NEW END; END $$");
  WorkDirTest::sql_on_own_connection("CREATE TRIGGER " + name + " " + event +
                                     " FOR EACH ROW EXECUTE FUNCTION " + name + "()");
}

void drop_refusal(const std::string& name, const std::string& table) {
  WorkDirTest::sql_on_own_connection("DROP TRIGGER " + name +
                                     (on_server() ? " ON " + table : std::string()));
}

void make_database_unreachable() {
  if (on_server()) {
    // libpq takes a host that begins with a slash as a socket folder, so this fails without a name
    // lookup.
    use_database({"host=/nonexistent-karvel-server connect_timeout=2"});
    return;
  }
  // The file goes first, because mkdir fails while the name is taken.
  QFile::remove(kDatabaseFile);
  QDir().mkdir(kDatabaseFile);
}

void WorkDirTest::SetUp() {
  ASSERT_TRUE(dir.isValid());
  forget_database_damage();  // each test is a run of its own
  forget_unconfirmed_changes();
  set_after_action(after_each_action);
  use_database({});
  previous_dir_ = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  // Looks at the variable itself, so that a file without an address fails the test instead of
  // letting it run on SQLite unnoticed.
  if (const char* file = std::getenv("KARVEL_TEST_SERVER"); file && *file) {
    ASSERT_TRUE(on_server()) << "no test server address in " << file;
    // Noted before the first schema is made, so that those a test adds with fresh_server_schema()
    // are dropped too.
    first_schema_ = schemas_made() + 1;
    fresh_server_schema();
  }
  auto scripted = std::make_unique<ScriptedDialogs>();
  dialogs = scripted.get();
  previous_dialogs_ = set_dialogs(std::move(scripted));
}

void WorkDirTest::TearDown() {
  set_dialogs(std::move(previous_dialogs_));  // checks the script was used up
  // The scripted dialogs ended with the statement above, and this pointer never owned them.
  dialogs = nullptr;
  // `dir` removes its folder when the fixture is destroyed, so the process has to leave it before.
  QDir::setCurrent(previous_dir_);
  // The schemas the test made go with it: a server named from outside keeps nothing of the run.
  for (const std::string& schema : schemas_made_since(first_schema_)) {
    // Caught for each schema, so that one failed drop is reported and the rest are still tried.
    try {
      close_idle_server_sessions();
      use_database({test_server_address()});
      RawSql::execute(get_connection(), "DROP SCHEMA IF EXISTS " + schema + " CASCADE");
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the test's schema " << schema << " stays: " << e.what();
    }
  }
  use_database({});
}

bool WorkDirTest::server_messages_in_english() {
  if (!on_server()) return true;
  // Setting it for this statement alone asks the server whether the role may, and changes
  // nothing.
  try {
    RawSql::query(get_connection(), "SELECT set_config('lc_messages', 'C', true)");
  } catch (const std::exception&) {
    return false;
  }
  std::string setting = database_in_use().server;
  // The new option goes right after the opening quote, 9 characters on: options='-c
  // search_path=t1_1' becomes options='-c lc_messages=C -c search_path=t1_1'. A second options
  // entry would replace the first and lose the search_path.
  const auto options = setting.find("options='");
  if (options == std::string::npos)
    setting += " options='-c lc_messages=C'";
  else
    setting.insert(options + 9, "-c lc_messages=C ");
  use_database({setting});
  return true;
}

// Static and public because add_refusal() and drop_refusal() call it without a fixture.
void WorkDirTest::sql_on_own_connection(const std::string& statement,
                                        const std::vector<Value>& params) {
  auto conn = get_connection();
  conn.begin();
  RawSql::execute(conn, statement, params);
  conn.commit();
}

std::vector<Row> WorkDirTest::rows(const std::string& statement, const std::vector<Value>& params) {
  return RawSql::query(get_connection(), statement, params);
}

std::int64_t WorkDirTest::add_product(const Value& name, const Value& price, const Value& stock,
                                      const Value& category, std::int64_t deleted) {
  auto conn = get_connection();
  conn.begin();
  const auto id = std::get<std::int64_t>(
      RawSql::query(conn,
                    "INSERT INTO products (name, price, stock, category, deleted) "
                    "VALUES ($1,$2,$3,$4,$5) "
                    "RETURNING id",
                    {name, price, stock, category, deleted})[0][0]);
  conn.commit();
  return id;
}

CaptureStream::CaptureStream(std::ostream& stream)
    : stream_(stream), buffer_(std::make_unique<std::stringstream>()) {
  previous_ = stream_.rdbuf(buffer_->rdbuf());
}

// Runs before buffer_ is destroyed, so the stream never points at a freed buffer. Nested captures
// of one stream must end in reverse order.
CaptureStream::~CaptureStream() { stream_.rdbuf(previous_); }

std::string CaptureStream::text() const { return buffer_->str(); }

void ShopTest::SetUp() {
  // The base comes first: it chooses the folder and database in which the tables are made.
  WorkDirTest::SetUp();
  create_tables();
}
