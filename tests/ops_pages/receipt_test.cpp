// The customer's receipt, where the installation asks for one: made from the cart as sold,
// after "Sale Recorded", never changing what the sale recorded.
#include "ops_pages/receipt.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <iostream>
#include <memory>

#include "database/schema.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/pos_page.h"
#include "support/child.h"
#include "support/command.h"
#include "support/fixtures.h"
#include "support/images.h"
#include "support/needs.h"
#include "support/pdf_reader.h"

namespace {

class Receipts : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    add_product(std::string("\nGreen Tea\n"), 2.5, std::int64_t{10}, std::string("Drinks"));
    add_product(std::string("Čaj z lípy"), 1.25, std::int64_t{10}, std::string("Drinks"));
  }
  void TearDown() override {
    page.reset();
    qunsetenv(kReceiptsVariable);
    WorkDirTest::TearDown();
  }

  // Sells two lines of the two products, typed as a cashier types them, on sam's till, which
  // stays open for what the receipt says later.
  void sell() {
    if (!page) {
      page = std::make_unique<POSPage>(nullptr, "sam");
      page->show();
    }
    for (const auto& [id, qty] : {std::pair{"1", "2"}, std::pair{"2", "4"}}) {
      child<QLineEdit>(page.get(), "p_id")->clear();
      QTest::keyClicks(child<QLineEdit>(page.get(), "p_id"), id);
      child<QLineEdit>(page.get(), "p_qty")->clear();
      QTest::keyClicks(child<QLineEdit>(page.get(), "p_qty"), qty);
      child<QPushButton>(page.get(), "add_btn")->click();
    }
    child<QPushButton>(page.get(), "checkout_btn")->click();
    cart_left = child<TableView>(page.get(), "cart_tree")->row_count();
  }

  std::int64_t sales() { return std::get<std::int64_t>(rows("SELECT COUNT(*) FROM sales")[0][0]); }

  std::unique_ptr<POSPage> page;
  int cart_left = -1;
};

// The lines of a PDF's pages from top to bottom, each its words left to right joined by
// spaces, the lines by newlines.
std::string lines_of(const QString& pdf) {
  std::string text;
  for (const PdfPage& page : read_pdf(pdf)) {
    std::vector<double> baselines;
    for (const PdfWord& word : page.words)
      if (std::none_of(baselines.begin(), baselines.end(),
                       [&](double b) { return std::abs(b - word.baseline) < 3; }))
        baselines.push_back(word.baseline);
    std::sort(baselines.rbegin(), baselines.rend());
    for (double baseline : baselines) {
      std::string line;
      for (const PdfWord& word : page.line(baseline)) line += (line.empty() ? "" : " ") + word.text;
      text += line + "\n";
    }
  }
  return text;
}

TEST_F(Receipts, AFolderKeepsEachSaleAsAPdfWithItsLinesTotalAndSeller) {
  QDir().mkdir("receipts");
  qputenv(kReceiptsVariable, QDir::current().filePath("receipts").toUtf8());
  sell();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(cart_left, 0);
  const auto stored = rows("SELECT id, date FROM sales ORDER BY id");
  ASSERT_EQ(stored.size(), 2u);
  const auto first = std::get<std::int64_t>(stored[0][0]);
  const QString receipt = QString("receipts/receipt-%1.pdf").arg(first);
  ASSERT_EQ(QDir("receipts").entryList(QDir::Files), QStringList{receipt.mid(9)});

  const auto pages = read_pdf(receipt);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].width, 80 / 25.4 * 72, 1.0);  // the 80 mm roll
  const std::string text = lines_of(receipt);
  for (const std::string& said :
       {std::string("RECEIPT\n"), std::get<std::string>(stored[0][1]) + "\n",
        "Sales " + std::to_string(first) + ", " + std::to_string(first + 1),
        std::string("\nGreen Tea\n"), std::string("2 x 2.50 5.00"), std::string("Čaj z lípy"),
        std::string("4 x 1.25 5.00"), std::string("\nTotal: $10.00\n"),
        std::string("\nServed by sam\n")})
    EXPECT_NE(text.find(said), std::string::npos) << said << " not in: " << text;
}

TEST_F(Receipts, LongNamesBigAmountsAndABigLogoStayOnTheRollInASmallFile) {
  // A camera's picture as the logo: 6000 x 4000 of colours that do not compress away.
  QImage photo(6000, 4000, QImage::Format_RGB32);
  for (int y = 0; y < photo.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
    for (int x = 0; x < photo.width(); ++x)
      line[x] = qRgb((x * 7 + y) % 256, (x ^ y) % 256, (x * y / 97) % 256);
  }
  ASSERT_TRUE(photo.save("logo.jpg"));
  const QString word = QString("Rooibos").repeated(43).left(300);
  Receipt receipt{QDir::current().filePath("logo.jpg"),
                  "2026-12-17 10:00:00",
                  {7},
                  {{word, "999999", "123456789.99", "123456666533210.01"}},
                  "Total: $123456666533210.01",
                  "sam"};
  QDir().mkdir("receipts");
  issue_receipt(receipt, {ReceiptTarget::Kind::folder, QDir::current().filePath("receipts")},
                nullptr, [](const std::string& reason) { FAIL() << reason; });
  const QString pdf = "receipts/receipt-7.pdf";
  EXPECT_LT(QFileInfo(pdf).size(), 200 * 1024);
  const auto pages = read_pdf(pdf);
  ASSERT_EQ(pages.size(), 1u);
  for (const PdfWord& w : pages[0].words) {
    EXPECT_GE(w.x, 0) << w.text;
    EXPECT_LE(w.x + w.width, pages[0].width) << w.text;
  }
  std::string all = lines_of(pdf);
  std::erase_if(all, [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
  EXPECT_NE(all.find(word.toStdString()), std::string::npos) << all;
  // Quantity x price and the line total never meet.
  const auto at = [&](const std::string& text) {
    for (const PdfWord& w : pages[0].words)
      if (w.text == text) return w;
    ADD_FAILURE() << text << " not on the receipt";
    return PdfWord{};
  };
  const PdfWord price = at("123456789.99"), total = at("123456666533210.01");
  EXPECT_TRUE(std::abs(price.baseline - total.baseline) >= 3 || total.x > price.x + price.width);
}

TEST_F(Receipts, AReceiptAlreadyThereIsNeverReplaced) {
  // A restored shop gives its sale numbers again: the receipt of the lost sale 1 stays.
  QDir().mkdir("receipts");
  write_file("receipts/receipt-1.pdf", "the receipt of a sale before the restore");
  qputenv(kReceiptsVariable, QDir::current().filePath("receipts").toUtf8());
  sell();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  sell();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  EXPECT_EQ(read_file("receipts/receipt-1.pdf"), "the receipt of a sale before the restore");
  const QStringList kept = QDir("receipts").entryList(QDir::Files, QDir::Name);
  ASSERT_EQ(kept.size(), 3) << kept.join(' ').toStdString();
  EXPECT_TRUE(QRegularExpression("^receipt-1-\\d{8}-\\d{6}\\.pdf$").match(kept[0]).hasMatch())
      << kept[0].toStdString();
  EXPECT_EQ(kept[1], "receipt-1.pdf");
  EXPECT_EQ(kept[2], "receipt-3.pdf");
}

TEST_F(Receipts, AFolderThatCannotTakeItIsSaidOnceAndTheSaleStaysRecorded) {
  // A file where the folder should be: writing fails even for root.
  write_file("receipts", "not a folder");
  qputenv(kReceiptsVariable, QDir::current().filePath("receipts").toUtf8());
  sell();
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], (Box{"info", "Success", "Sale Recorded"}));
  EXPECT_EQ(boxes[1].kind, "error");
  EXPECT_EQ(boxes[1].title, "Error");
  EXPECT_EQ(boxes[1].text.rfind("Receipt not printed: cannot write ", 0), 0u) << boxes[1].text;
  EXPECT_NE(boxes[1].text.find("Not a directory. The sale is recorded."), std::string::npos)
      << boxes[1].text;
  EXPECT_EQ(cart_left, 0);
  EXPECT_EQ(sales(), 2);
}

TEST_F(Receipts, NoSettingMakesNoReceiptAndNoOtherBox) {
  for (const char* setting : {static_cast<const char*>(nullptr), ""}) {
    if (setting) qputenv(kReceiptsVariable, setting);
    sell();
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
    EXPECT_EQ(cart_left, 0);
  }
  EXPECT_EQ(sales(), 4);
  EXPECT_EQ(files_in(), QStringList{});
}

KARVEL_NEEDS(ReceiptSetting, nothing);
TEST(ReceiptSetting, NamesAQueueTheDefaultPrinterOrAFolder) {
  struct Case {
    const char* setting;
    ReceiptTarget::Kind kind;
    const char* name;
  };
  for (const Case& c : {Case{"printer:Counter", ReceiptTarget::Kind::printer, "Counter"},
                        Case{"printer:", ReceiptTarget::Kind::printer, ""},
                        Case{"/srv/receipts", ReceiptTarget::Kind::folder, "/srv/receipts"},
                        Case{"", ReceiptTarget::Kind::none, ""}}) {
    qputenv(kReceiptsVariable, c.setting);
    const ReceiptTarget target = receipt_target_from_environment();
    EXPECT_EQ(target.kind, c.kind) << c.setting;
    EXPECT_EQ(target.name, c.name) << c.setting;
  }
  qunsetenv(kReceiptsVariable);
}

// A CUPS server of the test's own, reached through its socket, with one queue, "Receipts", that
// takes jobs and holds them: what the till printed stays in the spool folder as it was sent.
class PrintServer {
 public:
  PrintServer() {
    const QString root = dir_.path();
    for (const char* sub : {"spool", "tmp", "cache", "state", "conf"}) QDir(root).mkdir(sub);
    // Root's server runs its helpers as the print system's own user, which writes here.
    QFile::setPermissions(root, QFileDevice::Permissions(0x7755));
    QFile::setPermissions(root + "/tmp", QFileDevice::Permissions(0x7777));
    socket_ = root + "/cups.sock";
    write_file(root + "/cupsd.conf", ("Listen " + socket_ +
                                      "\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                                      "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                      "<Policy default>\n  <Limit All>\n    Order deny,allow\n"
                                      "  </Limit>\n</Policy>\n")
                                         .toUtf8());
    QString files;
    for (const auto& [key, sub] : {std::pair{"ServerRoot", "conf"},
                                   std::pair{"RequestRoot", "spool"}, std::pair{"TempDir", "tmp"},
                                   std::pair{"CacheDir", "cache"}, std::pair{"StateDir", "state"}})
      files += QString("%1 %2/%3\n").arg(key, root, sub);
    for (const char* log : {"ErrorLog", "AccessLog", "PageLog"})
      files += QString("%1 %2/%3\n").arg(log, root, "log");
    // An ordinary account's server runs as that account.
    if (::geteuid() != 0) {
      const passwd* user = ::getpwuid(::geteuid());
      const group* own = ::getgrgid(::getegid());
      if (user && own)
        files += QString("User %1\nGroup %2\nSystemGroup %2\n").arg(user->pw_name, own->gr_name);
    }
    write_file(root + "/cups-files.conf", files.toUtf8());
    cupsd_.start(installed_program("cupsd"),
                 {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    qputenv("CUPS_SERVER", socket_.toUtf8());
    // The socket appears before cupsd takes requests on it; on a busy machine the first ones
    // may be refused for a while. A queue that accepts jobs but is stopped keeps each job's
    // file in the spool.
    bool queue = false;
    QDeadlineTimer up(std::chrono::minutes(1));
    while (!queue && !up.hasExpired() && cupsd_.state() != QProcess::NotRunning) {
      queue = QFile::exists(socket_) &&
              run("lpadmin", {"-p", "Receipts", "-E", "-v", "file:///dev/null"});
      if (!queue) QTest::qWait(100);
    }
    ready_ = queue && run("cupsdisable", {"Receipts"});
  }
  ~PrintServer() {
    if (testing::Test::HasFailure()) std::cout << read_file(dir_.path() + "/log").toStdString();
    qunsetenv("CUPS_SERVER");
    thaw();
    cupsd_.terminate();
    cupsd_.waitForFinished(5000);
  }
  bool ready() const { return ready_; }
  // The server stops answering, as a print server on the network that hangs.
  void freeze() { ::kill(static_cast<pid_t>(cupsd_.processId()), SIGSTOP); }
  void thaw() { ::kill(static_cast<pid_t>(cupsd_.processId()), SIGCONT); }
  bool reject_jobs() { return run("cupsreject", {"Receipts"}); }
  // The files of the jobs the queue holds.
  QStringList jobs() const {
    QStringList files;
    for (const QString& name : QDir(dir_.path() + "/spool").entryList({"d*"}, QDir::Files))
      files << dir_.path() + "/spool/" + name;
    return files;
  }

 private:
  static bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(installed_program(program), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
  }

  QTemporaryDir dir_;
  QString socket_;
  QProcess cupsd_;
  bool ready_ = false;
};

bool print_system_missing() {
  for (const char* program : {"cupsd", "lpadmin", "cupsdisable", "cupsreject", "lp"})
    if (installed_program(program).isEmpty()) return true;
  return false;
}

TEST_F(Receipts, APrinterQueueGetsTheReceiptAsAPdfForTheRoll) {
  if (on_server()) GTEST_SKIP() << "the queue is the same on either engine";
  if (print_system_missing()) GTEST_SKIP() << "needs cupsd and lp (cups, cups-client)";
  PrintServer server;
  ASSERT_TRUE(server.ready());
  qputenv(kReceiptsVariable, "printer:Receipts");
  sell();
  QStringList jobs;
  for (int i = 0; i < 100 && jobs.isEmpty(); ++i) {
    QTest::qWait(100);
    jobs = server.jobs();
  }
  ASSERT_EQ(jobs.size(), 1);
  // The print command is gone once the queue has the job, and it said nothing more.
  EXPECT_TRUE(wait_until([&] { return page->findChildren<QProcess*>().isEmpty(); }, 10000));
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  const auto pages = read_pdf(jobs[0]);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].width, 80 / 25.4 * 72, 1.0);
  EXPECT_NE(lines_of(jobs[0]).find("\nTotal: $10.00\n"), std::string::npos);
}

TEST_F(Receipts, APrintServerThatHangsOrRefusesNeverHoldsTheTillAndIsSaid) {
  if (on_server()) GTEST_SKIP() << "the queue is the same on either engine";
  if (print_system_missing()) GTEST_SKIP() << "needs cupsd and lp (cups, cups-client)";
  struct Case {
    const char* name;
    std::function<bool(PrintServer&)> trouble;
    const char* said;  // in the box between "Receipt not printed: " and ". The sale is..."
  };
  for (const Case& c :
       {Case{"stops_answering", [](PrintServer& s) { return s.freeze(), true; },
             "the printer did not answer"},
        // CUPS says why in the machine's language; the queue's name is in every one.
        Case{"refuses_jobs", [](PrintServer& s) { return s.reject_jobs(); }, "Receipts"}}) {
    SCOPED_TRACE(c.name);
    PrintServer server;
    ASSERT_TRUE(server.ready());
    ASSERT_TRUE(c.trouble(server));
    qputenv(kReceiptsVariable, "printer:Receipts");
    sell();
    // The checkout came back before the print system answered.
    EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
    EXPECT_EQ(cart_left, 0);
    std::vector<Box> boxes;
    for (int i = 0; i < 100 && boxes.empty(); ++i) {
      QTest::qWait(100);
      boxes = dialogs->take();
    }
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].kind, "error");
    EXPECT_EQ(boxes[0].title, "Error");
    EXPECT_EQ(boxes[0].text.rfind("Receipt not printed: ", 0), 0u) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(c.said), std::string::npos) << boxes[0].text;
    EXPECT_TRUE(QString::fromStdString(boxes[0].text).endsWith(". The sale is recorded."))
        << boxes[0].text;
    EXPECT_TRUE(server.jobs().isEmpty());
    EXPECT_TRUE(wait_until([&] { return page->findChildren<QProcess*>().isEmpty(); }, 5000));
    page.reset();
  }
  EXPECT_EQ(sales(), 4);
}

}  // namespace
