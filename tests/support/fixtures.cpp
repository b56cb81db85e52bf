#include "support/fixtures.h"

#include <QDir>
#include <sstream>

#include "database/schema.h"

void WorkDirTest::SetUp() {
  ASSERT_TRUE(dir.isValid());
  forget_database_damage();  // each test is a run of its own
  previous_dir_ = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  auto scripted = std::make_unique<ScriptedDialogs>();
  dialogs = scripted.get();
  previous_dialogs_ = set_dialogs(std::move(scripted));
}

void WorkDirTest::TearDown() {
  set_dialogs(std::move(previous_dialogs_));  // checks the script was used up
  dialogs = nullptr;
  QDir::setCurrent(previous_dir_);
}

void WorkDirTest::sql(const std::string& statement, const std::vector<Value>& params) {
  auto conn = get_connection();
  conn.execute(statement, params);
  conn.commit();
}

std::vector<Row> WorkDirTest::rows(const std::string& statement, const std::vector<Value>& params) {
  return get_connection().query(statement, params);
}

std::int64_t WorkDirTest::add_product(const Value& name, const Value& price, const Value& stock,
                                      const Value& category, std::int64_t deleted) {
  auto conn = get_connection();
  conn.execute("INSERT INTO products (name, price, stock, category, deleted) VALUES (?,?,?,?,?)",
               {name, price, stock, category, deleted});
  const auto id = std::get<std::int64_t>(conn.query("SELECT last_insert_rowid()")[0][0]);
  conn.commit();
  return id;
}

CaptureStream::CaptureStream(std::ostream& stream)
    : stream_(stream), buffer_(std::make_unique<std::stringstream>()) {
  previous_ = stream_.rdbuf(buffer_->rdbuf());
}

CaptureStream::~CaptureStream() { stream_.rdbuf(previous_); }

std::string CaptureStream::text() const { return buffer_->str(); }
