// The customer's receipt, where the installation asks for one: made from the cart as sold,
// after "Sale Recorded", never changing what the sale recorded.
#include "ops_pages/receipt.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <memory>

#include "database/schema.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/pos_page.h"
#include "support/child.h"
#include "support/fixtures.h"
#include "support/images.h"
#include "support/pdf_reader.h"

namespace {

class Receipts : public WorkDirTest {
 protected:
  void SetUp() override {
    WorkDirTest::SetUp();
    create_tables();
    add_product(std::string("\nGreen Tea\n"), 2.5, std::int64_t{10}, std::string("Drinks"));
    add_product(std::string("Čaj z lípy"), 1.25, std::int64_t{10}, std::string("Drinks"));
  }
  void TearDown() override {
    qunsetenv(kReceiptsVariable);
    WorkDirTest::TearDown();
  }

  // Sells two lines of the two products, typed as a cashier types them, as `seller`.
  void sell(const QString& seller = "sam") {
    POSPage page(nullptr, seller);
    page.show();
    for (const auto& [id, qty] : {std::pair{"1", "2"}, std::pair{"2", "4"}}) {
      child<QLineEdit>(&page, "p_id")->clear();
      QTest::keyClicks(child<QLineEdit>(&page, "p_id"), id);
      child<QLineEdit>(&page, "p_qty")->clear();
      QTest::keyClicks(child<QLineEdit>(&page, "p_qty"), qty);
      child<QPushButton>(&page, "add_btn")->click();
    }
    child<QPushButton>(&page, "checkout_btn")->click();
    cart_left = child<TableView>(&page, "cart_tree")->row_count();
  }

  std::int64_t sales() { return std::get<std::int64_t>(rows("SELECT COUNT(*) FROM sales")[0][0]); }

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

// A CUPS server of the test's own, with one cups-pdf queue, "Receipts": what it prints lands
// as a PDF file in the PDF folder of the user's home.
class PdfQueue {
 public:
  PdfQueue() {
    const QString root = dir_.path();
    for (const char* sub : {"spool", "tmp", "cache", "state", "conf"}) QDir(root).mkdir(sub);
    // Filters run as the print system's own user and write their temporary files here.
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
    write_file(root + "/cups-files.conf", files.toUtf8());
    cupsd_.start("cupsd", {"-f", "-c", root + "/cupsd.conf", "-s", root + "/cups-files.conf"});
    for (int i = 0; i < 100 && !QFile::exists(socket_); ++i) QTest::qWait(50);
    qputenv("CUPS_SERVER", socket_.toUtf8());
    auto env = QProcessEnvironment::systemEnvironment();
    QProcess lpadmin;
    lpadmin.start("lpadmin", {"-p", "Receipts", "-E", "-v", "cups-pdf:/", "-P",
                              "/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd"});
    lpadmin.waitForFinished(10000);
    ready_ = lpadmin.exitCode() == 0;
  }
  ~PdfQueue() {
    if (testing::Test::HasFailure()) std::cout << read_file(dir_.path() + "/log").toStdString();
    qunsetenv("CUPS_SERVER");
    cupsd_.terminate();
    cupsd_.waitForFinished(5000);
  }
  bool ready() const { return ready_; }

 private:
  QTemporaryDir dir_;
  QString socket_;
  QProcess cupsd_;
  bool ready_ = false;
};

TEST_F(Receipts, APrinterQueueTakesTheReceiptWithoutKeepingTheTillWaiting) {
  if (on_server()) GTEST_SKIP() << "the queue is the same on either engine";
  if (QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/sbin"}).isEmpty() ||
      !QFile::exists("/usr/lib/cups/backend/cups-pdf"))
    GTEST_SKIP() << "needs cupsd and printer-driver-cups-pdf";
  if (::geteuid() != 0) GTEST_SKIP() << "the cups-pdf backend of a private server runs as root";
  PdfQueue queue;
  ASSERT_TRUE(queue.ready());
  QDir out(QDir::homePath() + "/PDF");
  const QStringList before = out.entryList({"Receipt*.pdf"}, QDir::Files);
  qputenv(kReceiptsVariable, "printer:Receipts");
  sell();
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"info", "Success", "Sale Recorded"}}));
  QStringList printed;
  for (int i = 0; i < 300 && printed.isEmpty(); ++i) {
    QTest::qWait(100);
    out.refresh();
    printed = out.entryList({"Receipt*.pdf"}, QDir::Files);
    for (const QString& old : before) printed.removeAll(old);
  }
  ASSERT_EQ(printed.size(), 1);
  const QString pdf = out.filePath(printed[0]);
  // The queue writes the file while the test looks: it is read once it is whole.
  std::vector<PdfPage> pages;
  for (int i = 0; i < 100 && pages.empty(); ++i) {
    QTest::qWait(100);
    try {
      pages = read_pdf(pdf);
    } catch (const std::exception&) {
    }
  }
  QFile::remove(pdf);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NEAR(pages[0].width, 80 / 25.4 * 72, 2.0);
}

}  // namespace
