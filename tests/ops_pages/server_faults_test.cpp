// Tills on a link to the server that breaks: an answer lost after COMMIT, a server that stops
// answering, a session the server ended while it sat idle, a start that cannot reach it.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTime>
#include <chrono>
#include <functional>
#include <optional>

#include "database/pg_session.h"
#include "database/products.h"
#include "database/raw_sql.h"
#include "database/sales.h"
#include "database/schema.h"
#include "database/staff.h"
#include "database/waiting.h"
#include "main/app.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/pos_page.h"
#include "support/accessibility.h"
#include "support/case_name.h"
#include "support/child.h"
#include "support/fault_proxy.h"
#include "support/fixtures.h"
#include "support/needs.h"

namespace {

using Fault = FaultProxy::Fault;
using Clock = std::chrono::steady_clock;
constexpr auto kWait = std::chrono::seconds(2);

class ServerFaults : public WorkDirTest {
 protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    if (!on_server()) GTEST_SKIP() << "about the link to a database server";
    direct = database_in_use();
    create_tables();
    add_product(std::string("Tea"), 2.5, std::int64_t{10}, std::string("Drinks"));
    proxy = std::make_unique<FaultProxy>(direct.server);
    use_database({proxy->setting()});
    set_server_wait(kWait);
  }
  void TearDown() override {
    set_server_wait(std::chrono::milliseconds(kServerWaitMs));
    close_idle_server_sessions();
    proxy.reset();
    WorkDirTest::TearDown();
  }

  // What the server holds, asked past the proxy.
  std::int64_t on_server_now(const std::string& statement) {
    const DatabaseLocation through = database_in_use();
    use_database(direct);
    const auto value = std::get<std::int64_t>(rows(statement)[0][0]);
    use_database(through);
    return value;
  }
  std::int64_t sale_rows() { return on_server_now("SELECT COUNT(*) FROM sales"); }
  std::int64_t tea_stock() { return on_server_now("SELECT stock FROM products WHERE id = 1"); }

  static void add_two_teas(POSPage& page) {
    child<QLineEdit>(&page, "p_id")->setText("1");
    child<QLineEdit>(&page, "p_qty")->setText("2");
    child<QPushButton>(&page, "add_btn")->click();
  }
  static void sell_two_teas(POSPage& page) {
    add_two_teas(page);
    child<QPushButton>(&page, "checkout_btn")->click();
  }

  DatabaseLocation direct;
  std::unique_ptr<FaultProxy> proxy;
};

struct LostCommitCase {
  const char* name;
  Fault fault;
  Fault after;
  std::vector<Box> boxes;  // an empty text: any text
  int cart_lines;
  std::int64_t sale_rows;
  bool sold_before = false;  // a first sale went through on the same session
};
void PrintTo(const LostCommitCase& c, std::ostream* os) { *os << c.name; }

class LostCommit : public ServerFaults, public testing::WithParamInterface<LostCommitCase> {};

KARVEL_NEEDS(LostCommit, server_only);
TEST_P(LostCommit, TheTillTellsWhatTheServerKept) {
  const LostCommitCase& c = GetParam();
  POSPage page(nullptr);
  page.show();
  if (c.sold_before) {
    sell_two_teas(page);
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  }
  add_two_teas(page);
  proxy->set_fault(c.fault, c.after);
  const auto start = Clock::now();
  child<QPushButton>(&page, "checkout_btn")->click();
  // The longest a till waits: the COMMIT's answer, then a lookup of its own, whose last try to
  // connect may take libpq's connect timeout (3 s) past it.
  EXPECT_LT(Clock::now() - start,
            2 * kWait + std::chrono::seconds(3) + std::chrono::milliseconds(1500));
  auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].title, c.boxes[i].title);
    if (!c.boxes[i].text.empty()) {
      EXPECT_EQ(boxes[i].text, c.boxes[i].text);
    }
  }
  EXPECT_EQ(child<TableView>(&page, "cart_tree")->row_count(), c.cart_lines);
  EXPECT_EQ(sale_rows(), c.sale_rows);
  EXPECT_EQ(tea_stock(), 10 - 2 * c.sale_rows);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Checkouts, LostCommit, testing::Values(
    LostCommitCase{"answer lost after the server committed", Fault::drop_commit_answer,
                   Fault::none, {{"info", "Success", "Sale Recorded"}}, 0, 1},
    LostCommitCase{"link cut before commit reached the server", Fault::cut_before_commit,
                   Fault::none, {{"error", "Error", ""}}, 1, 0},
    LostCommitCase{"answer lost and the server out of reach", Fault::drop_commit_answer,
                   Fault::refuse, {{"error", "Error", kSaleUnconfirmed}}, 1, 1},
    LostCommitCase{"answer lost in silence on a server that answers again",
                   Fault::swallow_commit_answer, Fault::none,
                   {{"info", "Success", "Sale Recorded"}}, 0, 2, true},
    LostCommitCase{"server silent before the sale was sent", Fault::stall, Fault::none,
                   {{"error", "Error", "The server did not answer within 2 seconds."}}, 1, 0},
    LostCommitCase{"server silent after the sale was sent", Fault::stall, Fault::none,
                   {{"error", "Error", kSaleUnconfirmed}}, 1, 1, true}),
    CaseName());
// clang-format on

// A change cut off at each message the program sends for it, on a session kept from an
// earlier action: whatever the till is told is what the server holds.
struct CutCase {
  const char* name;
  std::string count;                // what the change adds to, asked past the proxy
  std::function<void(int)> change;  // the n-th try of the change
};
void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }

class CutAtEveryMessage : public ServerFaults, public testing::WithParamInterface<CutCase> {};

TEST_P(CutAtEveryMessage, TellsWhatTheServerHolds) {
  const CutCase& c = GetParam();
  int told_kept = 0, told_lost = 0;
  for (int cut = 0; cut < 100; ++cut) {
    const std::int64_t before = on_server_now(c.count);
    rows("SELECT 1");  // leaves a session in the pool, taken again by the change
    proxy->cut_after_client_messages(cut);
    bool kept = false;
    try {
      c.change(cut);
      kept = true;
    } catch (const DbError& e) {
      EXPECT_NE(e.kind(), DbFailure::unconfirmed) << "cut after " << cut << ": " << e.what();
    }
    EXPECT_EQ(on_server_now(c.count) - before, kept ? 1 : 0) << "cut after " << cut;
    (kept ? told_kept : told_lost) += 1;
    if (proxy->cut_pending()) break;  // it went through before the cut: every message was cut at
  }
  proxy->cut_after_client_messages(-1);
  EXPECT_GT(told_lost, 0);
  EXPECT_GT(told_kept, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, CutAtEveryMessage,
    testing::Values(
        CutCase{"checkout", "SELECT COUNT(*) FROM sales",
                [](int) {
                  record_sale({{std::int64_t{1}, std::int64_t{1}, std::string("2.50")}});
                }},
        CutCase{"quick stock", "SELECT stock FROM products WHERE id = 1",
                [](int) { add_stock(std::int64_t{1}, 1); }},
        CutCase{"account add", "SELECT COUNT(*) FROM users",
                [](int n) { add_staff("till" + std::to_string(n), "pw", "Seller"); }}),
    CaseName());

// The server keeps a cart's key once: the same cart sent again is told as recorded before and
// recorded once, and another cart is another sale.
TEST_F(ServerFaults, TheSameCartSentAgainIsRecordedOnce) {
  const std::vector<SaleLine> cart{{std::int64_t{1}, std::int64_t{2}, std::string("5.00")}};
  const std::string key = new_cart_key();
  EXPECT_FALSE(record_sale(cart, key).already);
  const RecordedSale again = record_sale(cart, key);
  EXPECT_TRUE(again.already);
  EXPECT_TRUE(again.ids.empty());
  EXPECT_EQ(sale_rows(), 1);
  EXPECT_EQ(tea_stock(), 8);
  EXPECT_FALSE(record_sale(cart, new_cart_key()).already);
  EXPECT_EQ(sale_rows(), 2);
}

// A cart cut off at each message of its sending, then sent again with its key as a till
// retrying it does: recorded exactly once, whatever the first sending met and was told.
TEST_F(ServerFaults, ACartCutAtEveryMessageAndSentAgainIsRecordedOnce) {
  const std::vector<SaleLine> cart{{std::int64_t{1}, std::int64_t{1}, std::string("2.50")}};
  for (int cut = 0; cut < 100; ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut));
    const std::int64_t before = sale_rows();
    rows("SELECT 1");  // leaves a session in the pool, taken again by the sale
    proxy->cut_after_client_messages(cut);
    const std::string key = new_cart_key();
    try {
      record_sale(cart, key);
    } catch (const DbError& e) {
      EXPECT_NE(e.kind(), DbFailure::unconfirmed) << e.what();
    }
    const bool went_through = proxy->cut_pending();
    proxy->cut_after_client_messages(-1);
    std::optional<std::string> failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        record_sale(cart, key);
        failure.reset();
        break;
      } catch (const DbError& e) {
        failure = e.what();  // the cut session's rows may still be held a moment
      }
    }
    EXPECT_FALSE(failure) << *failure;
    EXPECT_EQ(sale_rows() - before, 1);
    if (went_through) break;  // it went through before the cut: every message was cut at
  }
}

struct LaterCase {
  const char* name;
  Fault fault;          // how the sale's answer is lost; no lookup gets through then
  std::string outcome;  // the later box's end
  std::int64_t sale_rows;
};
void PrintTo(const LaterCase& c, std::ostream* os) { *os << c.name; }

class SettledLater : public ServerFaults, public testing::WithParamInterface<LaterCase> {};

TEST_P(SettledLater, TheNextCheckoutFirstTellsWhatBecameOfTheSale) {
  const LaterCase& c = GetParam();
  POSPage page(nullptr);
  page.show();
  add_two_teas(page);
  proxy->set_fault(c.fault, Fault::refuse);
  const auto now = [] { return QTime::currentTime().toString("HH:mm").toStdString(); };
  const std::string before = now();
  child<QPushButton>(&page, "checkout_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", kSaleUnconfirmed}}));
  const std::string after = now();
  const auto either = [&](const std::string& text,
                          const std::function<std::string(std::string)>& of) {
    return text == of(before) || text == of(after);
  };

  // Pressed again while the server still cannot be asked: the cart may be that very sale, so
  // nothing is sold, and the cashier is told why.
  child<QPushButton>(&page, "checkout_btn")->click();
  auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].kind, "error");
  EXPECT_TRUE(either(boxes[0].text, [](const std::string& time) {
    return "The sale of " + time + " for $5.00 could not be checked yet; nothing was sold.";
  })) << boxes[0].text;
  EXPECT_EQ(sale_rows(), c.sale_rows);

  // The server answers again: the cashier presses COMPLETE CHECKOUT for the cart still there.
  proxy->set_fault(Fault::none);
  child<QPushButton>(&page, "checkout_btn")->click();
  boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(either(boxes[0].text, [&](const std::string& time) {
    return "The sale of " + time + " for $5.00 that the server did not confirm " + c.outcome;
  })) << boxes[0].text;
  // Nothing more is sold until the cashier has seen it; the cart is theirs to keep or empty.
  EXPECT_EQ(sale_rows(), c.sale_rows);
  EXPECT_EQ(child<TableView>(&page, "cart_tree")->row_count(), 1);
  child<QPushButton>(&page, "checkout_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(sale_rows(), c.sale_rows + 1);
}

INSTANTIATE_TEST_SUITE_P(Lookups, SettledLater,
                         testing::Values(LaterCase{"kept while its answer was lost",
                                                   Fault::swallow_commit_answer, "was recorded.",
                                                   1},
                                         LaterCase{"commit held back and never arrived",
                                                   Fault::hold_commit, "was not recorded.", 0}),
                         CaseName());

KARVEL_NEEDS(ServerFaults, server_only);
TEST_F(ServerFaults, AWaitOfMoreThanHalfASecondShowsTheBusyPointerAndIsHeard) {
  AccessibilityRecorder heard;
  if (!heard.active()) GTEST_SKIP() << "no accessibility on this platform";
  set_long_wait_signal(show_long_wait);
  struct Unset {
    ~Unset() { set_long_wait_signal(nullptr); }
  } unset;
  POSPage page(nullptr);
  page.show();
  add_two_teas(page);
  // A cursor seen from inside the wait, as the window shows it then.
  static std::vector<bool> busy;
  busy.clear();
  set_long_wait_signal([](bool waiting) {
    show_long_wait(waiting);
    busy.push_back(QApplication::overrideCursor() &&
                   QApplication::overrideCursor()->shape() == Qt::BusyCursor);
  });
  heard.clear();
  proxy->set_fault(Fault::stall);
  child<QPushButton>(&page, "checkout_btn")->click();
  dialogs->take();
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  EXPECT_TRUE(heard.announcements().contains("Waiting for the server."))
      << heard.announcements().join("|").toStdString();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // An answer within half a second shows nothing.
  proxy->set_fault(Fault::none);
  busy.clear();
  close_idle_server_sessions();
  child<QPushButton>(&page, "checkout_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_TRUE(busy.empty());
}

TEST_F(ServerFaults, AReloadThatFailsAfterASaleAddsNoBoxToSaleRecorded) {
  POSPage page(nullptr);
  page.show();
  add_two_teas(page);
  // The COMMIT is answered, then the link goes and no new one is let in: both tries of the
  // lookup's reload fail.
  proxy->set_fault(Fault::close_after_commit, Fault::refuse);
  CaptureStream err(std::cerr);
  child<QPushButton>(&page, "checkout_btn")->click();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(child<TableView>(&page, "cart_tree")->row_count(), 0);
  EXPECT_EQ(sale_rows(), 1);
  EXPECT_NE(err.text().find("Exception in load_ref"), std::string::npos) << err.text();
}

TEST_F(ServerFaults, AChangeWhoseCommitAnswerWasLostIsKeptOnce) {
  POSPage page(nullptr);
  proxy->set_fault(Fault::drop_commit_answer);
  EXPECT_TRUE(add_stock(std::int64_t{1}, 5));
  EXPECT_EQ(tea_stock(), 15);
  proxy->set_fault(Fault::drop_commit_answer, Fault::refuse);
  try {
    add_stock(std::int64_t{1}, 5);
    ADD_FAILURE() << "an unconfirmed change was told as done";
  } catch (const DbError& e) {
    EXPECT_EQ(e.kind(), DbFailure::unconfirmed);
  }
  EXPECT_EQ(tea_stock(), 20);
}

TEST_F(ServerFaults, AStalledServerFreesTheWindowAndTheTillSellsWhenItAnswersAgain) {
  POSPage page(nullptr);
  page.show();
  proxy->set_fault(Fault::stall);
  // A read: the lookup's reload after a Quick Stock.
  child<QLineEdit>(&page, "p_id")->setText("1");
  child<QLineEdit>(&page, "p_qty")->setText("1");
  const auto start = Clock::now();
  child<QPushButton>(&page, "quick_stock_btn")->click();
  EXPECT_LT(Clock::now() - start, kWait + std::chrono::milliseconds(1500));
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"error", "Error", "Check ID/Qty"}}));
  // A page that shows nothing of a failure: the till's Add.
  close_idle_server_sessions();
  child<QPushButton>(&page, "add_btn")->click();
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text, kServerUnreachable);
  EXPECT_EQ(child<TableView>(&page, "cart_tree")->row_count(), 0);

  proxy->set_fault(Fault::none);
  sell_two_teas(page);
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(sale_rows(), 1);
}

TEST_F(ServerFaults, ATillStuckInATransactionFreesItsRowsForTheOtherTills) {
  // A till that stopped in the middle of a sale, holding Tea's row.
  auto stuck = std::make_unique<Connection>(get_connection());
  stuck->begin();
  RawSql::query(*stuck, "SELECT id FROM products WHERE id = 1 FOR UPDATE");
  proxy->set_fault(Fault::stall);
  // The other till waits for the row as long as a till does.
  set_server_wait(std::chrono::milliseconds(kServerWaitMs));
  use_database(direct);
  const auto start = Clock::now();
  bool sold = false;
  while (!sold && Clock::now() - start < std::chrono::seconds(15)) {
    try {
      record_sale({{std::int64_t{1}, std::int64_t{1}, std::string("2.50")}});
      sold = true;
    } catch (const DbError& e) {
      EXPECT_EQ(e.kind(), DbFailure::busy) << e.what();
    }
  }
  EXPECT_TRUE(sold);
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
  set_server_wait(kWait);
  stuck.reset();
}

TEST_F(ServerFaults, TheFirstListingAfterTheServerEndedAnIdleSessionListsTheProducts) {
  std::int64_t ended = 0;
  {
    // Two sessions in the pool; the one taken next is the one the server ends.
    auto other = std::make_unique<Connection>(get_connection());
    auto next = std::make_unique<Connection>(get_connection());
    ended = std::get<std::int64_t>(RawSql::query(*next, "SELECT pg_backend_pid()")[0][0]);
    RawSql::query(*other, "SELECT pg_terminate_backend($1)", {ended});
    other.reset();
    next.reset();
  }
  POSPage page(nullptr);
  EXPECT_EQ(child<TableView>(&page, "ref_tree")->row_count(), 1);
  EXPECT_TRUE(dialogs->take().empty());
}

struct StartCase {
  const char* name;
  std::string setting_change;  // appended to the setting, or "refuse": the proxy refuses
  std::string words;           // how the box's text begins: the program's words
  std::string reason;          // a piece of the box's text below them
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartFailure : public ServerFaults, public testing::WithParamInterface<StartCase> {};

KARVEL_NEEDS(StartFailure, server_only);
TEST_P(StartFailure, IsToldInABoxBeforeTheProgramEnds) {
  const StartCase& c = GetParam();
  close_idle_server_sessions();
  if (c.setting_change == "refuse")
    proxy->set_fault(Fault::refuse);
  else
    use_database({proxy->setting() + " " + c.setting_change});
  CaptureStream err(std::cerr);
  EXPECT_EQ(run_program_or_say_why({}), 1);
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  EXPECT_EQ(boxes[0].text.rfind(c.words, 0), 0u) << boxes[0].text;
  EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
  // The client library's own words are for the log only.
  for (const char* client : {"failed:", "Connection refused", "session is read-only"})
    EXPECT_EQ(boxes[0].text.find(client), std::string::npos) << boxes[0].text;
  EXPECT_NE(err.text().find("Exception in start-up"), std::string::npos);
  // No message shows a password, and no core file could hold one.
  EXPECT_EQ(boxes[0].text.find("secret"), std::string::npos) << boxes[0].text;
  EXPECT_EQ(err.text().find("secret"), std::string::npos) << err.text();
  rlimit core{};
  ::getrlimit(RLIMIT_CORE, &core);
  EXPECT_EQ(core.rlim_cur, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, StartFailure,
    testing::Values(
        StartCase{"server closes every link", "refuse", kServerUnreachable, ""},
        StartCase{"nothing listens", "port=1", kServerUnreachable, ""},
        StartCase{"database that does not exist", "dbname=no_such_shop_db",
                  std::string(kServerRefused) + "\n", "no_such_shop_db"},
        StartCase{"role that does not exist", "user=no_such_till",
                  std::string(kServerRefused) + "\n", "no_such_till"},
        StartCase{"server that takes no changes",
                  "options='-c default_transaction_read_only=on' target_session_attrs=read-write",
                  kServerTakesNoChanges, ""},
        StartCase{"setting that cannot be read", "password=PW-secret-1 oops",
                  "The database server cannot be used: ", "connection setting cannot be read"}),
    CaseName());

// Settings whose password is written in every form libpq reads, each wrong in some other way:
// no message, box or line shows any piece of the password.
struct SecretCase {
  const char* name;
  const char* setting;
};
void PrintTo(const SecretCase& c, std::ostream* os) { *os << c.name; }

class SecretSetting : public WorkDirTest, public testing::WithParamInterface<SecretCase> {};

TEST_P(SecretSetting, IsShownNowhere) {
  use_database({GetParam().setting});
  CaptureStream err(std::cerr);
  EXPECT_EQ(run_program_or_say_why({}), 1);
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].title, "Error");
  for (const char* piece : {"LEAK", "444", "%zz"}) {
    EXPECT_EQ(boxes[0].text.find(piece), std::string::npos) << boxes[0].text;
    EXPECT_EQ(err.text().find(piece), std::string::npos) << err.text();
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Settings, SecretSetting, testing::Values(
    SecretCase{"uri password with a quote and a bad escape",
               R"(postgresql://karvel:ab"cd%zzLEAK444@localhost/db)"},
    SecretCase{"uri password percent encoded", "postgresql://karvel:LEAK%34%344@%2Fno-such-dir/db"},
    SecretCase{"uri password in the query", "postgresql:///db?host=/no-such-dir&password=LEAK444"},
    SecretCase{"uri query with an unknown key after the password",
               R"(postgresql:///db?password=LEAK444&bogus="x")"},
    SecretCase{"uri with an unclosed address", R"(postgresql://ka"rvel:LEAK444@[::1/db)"},
    SecretCase{"keyword password quoted with spaces", "host=/no-such-dir password='LEAK 444'"},
    SecretCase{"keyword password with an escaped quote, unterminated",
               R"(host=/no-such-dir password='LE\'AK444)"},
    SecretCase{"keyword password followed by a stray word", "host=/no-such-dir password=LEAK444 oops"},
    SecretCase{"password given again as another key's value",
               "host=/no-such-dir password=LEAK444 sslmode=LEAK444"}),
    CaseName());
// clang-format on

}  // namespace
