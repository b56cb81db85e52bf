// Shelf labels as a scanner reads them: every label rendered at 300 dpi and decoded by zbar
// back to its product's ID on every layout, long and right-to-left names kept inside their
// labels, the products chosen, and the command's output, statuses and refusals.
#include "admin_pages/shelf_labels.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>

#include "database/barcodes.h"
#include "database/database.h"
#include "database/schema.h"
#include "main/toolkit/table_view.h"
#include "ops_pages/pos_page.h"
#include "support/case_name.h"
#include "support/command.h"
#include "support/fixtures.h"
#include "support/needs.h"
#include "support/pdf_reader.h"

namespace {

// The sheets as their makers give them, in millimetres: label size, columns and rows, the
// first label's corner and the distance from one label to the next.
struct Sheet {
  const char* name;
  LabelLayout layout;
  double width, height;
  int columns, rows;
  double left, top, pitch_x, pitch_y;
};
void PrintTo(const Sheet& s, std::ostream* os) { *os << s.name; }

const Sheet kSheets[] = {
    {"a4_3x8", LabelLayout::a4_3x8, 70, 37, 3, 8, 0, 0.5, 70, 37},
    {"letter_3x10", LabelLayout::letter_3x10, 66.675, 25.4, 3, 10, 4.7625, 12.7, 69.85, 25.4},
    {"roll_50x30", LabelLayout::roll_50x30, 50, 30, 1, 1, 0, 0, 50, 30},
};

constexpr int kDpi = 300;
int dots(double mm) { return static_cast<int>(mm * kDpi / 25.4 + 0.5); }

// Label `slot` of a page at 300 dpi, shrunk by `inset` millimetres on every side.
QRect label_rect(const Sheet& s, int slot, double inset = 0) {
  const double x = s.left + (slot % s.columns) * s.pitch_x + inset;
  const double y = s.top + (slot / s.columns) * s.pitch_y + inset;
  return QRect(QPoint(dots(x), dots(y)),
               QPoint(dots(x + s.width - 2 * inset) - 1, dots(y + s.height - 2 * inset) - 1));
}

// The pages of a PDF as pdftoppm draws them at 300 dpi.
std::vector<QImage> pages_at_300_dpi(const QString& pdf) {
  QDir().mkpath("pages");
  EXPECT_EQ(QProcess::execute(installed_program("pdftoppm"),
                              {"-r", QString::number(kDpi), "-png", pdf, "pages/p"}),
            0);
  std::vector<QImage> pages;
  for (const QString& file : QDir("pages").entryList({"p-*.png"}, QDir::Files, QDir::Name))
    pages.emplace_back("pages/" + file);
  QDir("pages").removeRecursively();
  return pages;
}

// What zbarimg reads in each image: its symbols' data joined by "+", "" for none.
std::vector<std::string> decoded(const QStringList& images) {
  QProcess zbar;
  zbar.start(installed_program("zbarimg"), QStringList{"--xml", "--nodbus", "-q"} + images);
  zbar.waitForFinished(120000);
  std::vector<std::string> read(static_cast<std::size_t>(images.size()));
  QXmlStreamReader xml(zbar.readAllStandardOutput());
  int source = -1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"source") {
      source = static_cast<int>(images.indexOf(xml.attributes().value("href").toString()));
    } else if (xml.name() == u"data" && source >= 0) {
      std::string& text = read[static_cast<std::size_t>(source)];
      if (!text.empty()) text += "+";
      text += xml.readElementText().toStdString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return read;
}

// Each label of each page, in order, as zbar reads it ("" where a label holds no barcode).
std::vector<std::string> scanned_labels(const QString& pdf, const Sheet& s) {
  QStringList crops;
  for (const QImage& page : pages_at_300_dpi(pdf))
    for (int slot = 0; slot < s.columns * s.rows; ++slot) {
      crops << QString("label-%1.png").arg(crops.size(), 4, 10, QChar('0'));
      EXPECT_TRUE(page.copy(label_rect(s, slot)).save(crops.back()));
    }
  std::vector<std::string> read = decoded(crops);
  for (const QString& crop : crops) QFile::remove(crop);
  while (!read.empty() && read.back().empty()) read.pop_back();
  return read;
}

class ShelfLabelSheets : public ShopTest, public testing::WithParamInterface<Sheet> {
 protected:
  void add(std::int64_t id, const std::string& name, double price = 1.5) {
    sql("INSERT INTO products (id, name, price, stock, category) VALUES ($1, $2, $3, 5, 'Shelf')",
        {id, name, price});
  }
};

TEST_P(ShelfLabelSheets, EveryLabelScansBackAsItsId) {
  const Sheet& s = GetParam();
  const std::int64_t ids[] = {1,
                              2,
                              9,
                              10,
                              99,
                              100,
                              12345,
                              2147483647,
                              2147483648,
                              4294967297,
                              1000000000007,
                              9007199254740991,
                              9007199254740992};
  std::vector<std::string> expected;
  for (std::int64_t id : ids) {
    add(id, "Item " + std::to_string(id));
    // Two of each, so the sheets run onto a second page.
    expected.insert(expected.end(), 2, std::to_string(id));
  }
  const LabelsWritten written = write_shelf_labels("labels.pdf", {.copies = 2, .layout = s.layout});
  EXPECT_EQ(written.labels, 26);
  EXPECT_EQ(scanned_labels("labels.pdf", s), expected);
}

TEST_P(ShelfLabelSheets, LongAndRightToLeftNamesStayInsideTheirLabels) {
  const Sheet& s = GetParam();
  std::string words;
  while (words.size() < 200) words += "Organic Darjeeling ";
  words.resize(200);
  const std::string unbroken(200, 'W');
  std::string hebrew;  // "fresh milk from the farm", over and over
  while (QString::fromStdString(hebrew).size() < 200) hebrew += "חלב טרי מהמשק ";
  add(1, words);
  add(2, unbroken);
  add(3, hebrew);
  add(4, "خبز عربي طازج", 2.25);
  add(5, "Tea", 12345678.9);
  write_shelf_labels("labels.pdf", {.layout = s.layout});

  const std::vector<QImage> pages = pages_at_300_dpi("labels.pdf");
  const int per_page = s.columns * s.rows;
  ASSERT_EQ(pages.size(), static_cast<std::size_t>((5 + per_page - 1) / per_page));
  for (int label = 0; label < 5; ++label) {
    SCOPED_TRACE(label + 1);
    const QImage& page = pages[static_cast<std::size_t>(label / per_page)];
    // No ink within a millimetre of the label's edge, on any side.
    const QRect outer = label_rect(s, label % per_page);
    const QRect inner = label_rect(s, label % per_page, 1);
    int outside = 0, inside = 0;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
      for (int x = outer.left(); x <= outer.right(); ++x)
        if (qGray(page.pixel(x, y)) < 128) ++(inner.contains(x, y) ? inside : outside);
    EXPECT_EQ(outside, 0);
    EXPECT_GT(inside, 0);
  }
  // The three long names are cut, each with an ellipsis.
  int cut = 0;
  for (const PdfPage& page : read_pdf("labels.pdf"))
    for (const PdfWord& word : page.words) cut += word.text.find("…") != std::string::npos;
  EXPECT_EQ(cut, 3);
  // Every label still scans.
  EXPECT_EQ(scanned_labels("labels.pdf", s), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

INSTANTIATE_TEST_SUITE_P(Layouts, ShelfLabelSheets, testing::ValuesIn(kSheets), NameField());

// Which products get labels, in what order, and which asked-for IDs are missing.
class ShelfLabelChoice : public ShopTest {
 protected:
  void SetUp() override {
    ShopTest::SetUp();
    add_product(std::string("Apple"), 0.5, std::int64_t{9}, std::string("Fruit"));
    add_product(std::string("Bread"), 2.0, std::int64_t{9}, std::string("Bakery"));
    add_product(std::string("Cake"), 9.0, std::int64_t{9}, std::string("Bakery"), 1);
    sql("INSERT INTO products (id, name, price, stock, category) VALUES "
        "(5, 'Donut', 1.25, 9, 'Bakery'), (6, 'Egg', 0.3, 9, 'Dairy')");
  }

  // The names on the labels, row by row, left to right.
  static std::vector<std::string> names_on(const QString& pdf) {
    std::vector<std::string> names;
    for (const PdfPage& page : read_pdf(pdf)) {
      std::vector<PdfWord> words = page.words;
      std::erase_if(words, [](const PdfWord& w) {
        return w.text.empty() || w.text[0] < 'A' || w.text[0] > 'Z';
      });
      std::stable_sort(words.begin(), words.end(), [](const PdfWord& a, const PdfWord& b) {
        return a.baseline > b.baseline + 3 || (std::abs(a.baseline - b.baseline) <= 3 && a.x < b.x);
      });
      for (const PdfWord& w : words) names.push_back(w.text);
    }
    return names;
  }
};

TEST_F(ShelfLabelChoice, ByIdsCategoryAndCopies) {
  struct Case {
    const char* name;
    LabelChoice choice;
    std::vector<std::string> names;
    std::vector<IdRange> missing;
  };
  const Case cases[] = {
      {"every_product_in_use", {}, {"Apple", "Bread", "Donut", "Egg"}, {}},
      {"runs_in_the_order_written", {.ids = {{5, 6}, {1, 1}}}, {"Donut", "Egg", "Apple"}, {}},
      {"deleted_and_absent_ids_named",
       {.ids = {{1, 4}, {9, 9}}},
       {"Apple", "Bread"},
       {{3, 4}, {9, 9}}},
      {"one_category", {.category = "Bakery"}, {"Bread", "Donut"}, {}},
      {"copies_side_by_side", {.ids = {{2, 2}}, .copies = 3}, {"Bread", "Bread", "Bread"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LabelsWritten written = write_shelf_labels("labels.pdf", c.choice);
    EXPECT_EQ(written.labels, static_cast<std::int64_t>(c.names.size()));
    EXPECT_EQ(written.missing, c.missing);
    EXPECT_EQ(names_on("labels.pdf"), c.names);
  }
  // Nothing to print: no file at all.
  QFile::remove("labels.pdf");
  for (const LabelChoice& none : {LabelChoice{.category = "Toys"}, LabelChoice{.ids = {{3, 4}}}}) {
    try {
      write_shelf_labels("labels.pdf", none);
      ADD_FAILURE() << "written";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no product to print");
    }
  }
  EXPECT_EQ(files_in(), QStringList{});
}

// A product's own maker's code is printed as its symbology; zbar reads each label back, and the
// text it reads, typed into the till with Return as a scanner types it, adds that product.
class ShelfLabelCodes : public ShopTest {};

TEST_F(ShelfLabelCodes, EachPrintedCodeScansBackAndSellsItsProduct) {
  struct Product {
    const char* name;
    std::string code;  // as typed in the Barcode entry; empty: none
    std::string read;  // what zbar reads from its label
  };
  const Product products[] = {
      {"Cola", "5449000000996", "5449000000996"},
      {"Crackers", "012345678905", "0012345678905"},  // a UPC-A, read in its EAN-13 form
      {"Mints", "96385074", "96385074"},
      {"Zeros", "000000000017", "0000000000017"},  // leading zeros kept
      {"Tea", "", "5"},                            // no code: its ID
      {"Cheese", "w:2123456", "6"},                // a scale's prefix is no code to print
  };
  create_barcodes_table();
  for (const Product& p : products) {
    add_product(std::string(p.name), 2.0, std::int64_t{10}, std::string("Shelf"));
    if (!p.code.empty())
      sql("INSERT INTO barcodes (product_id, code) VALUES ((SELECT MAX(id) FROM products), $1)",
          {normal_code(p.code).code});
  }
  write_shelf_labels("labels.pdf", {.layout = LabelLayout::roll_50x30});
  const std::vector<std::string> read = scanned_labels("labels.pdf", kSheets[2]);
  std::vector<std::string> expected;
  for (const Product& p : products) expected.push_back(p.read);
  EXPECT_EQ(read, expected);

  qputenv(kScannerVariable, "1");
  auto till = shown_page<POSPage>();
  qunsetenv(kScannerVariable);
  auto* id = till->findChild<QLineEdit*>("p_id");
  for (const std::string& text : read) {
    QTest::keyClicks(id, QString::fromStdString(text));
    QTest::keyClick(id, Qt::Key_Return);
  }
  const auto* cart = till->findChild<TableView*>("cart_tree");
  ASSERT_EQ(cart->row_count(), static_cast<int>(std::size(products)));
  for (int r = 0; r < cart->row_count(); ++r)
    EXPECT_EQ(cart->display_texts(r)[1].toStdString(), products[r].name);

  // Asked for, the IDs only.
  write_shelf_labels("labels.pdf", {.layout = LabelLayout::roll_50x30, .id_codes = true});
  EXPECT_EQ(scanned_labels("labels.pdf", kSheets[2]),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST(ShelfLabelIds, ReadAsWritten) {
  struct Case {
    const char* text;
    std::optional<std::vector<IdRange>> ids;
  };
  const Case cases[] = {
      {"7", {{{7, 7}}}},
      {"1,5-9", {{{1, 1}, {5, 9}}}},
      {"9007199254740992", {{{9007199254740992, 9007199254740992}}}},
      {"", {}},
      {"0", {}},
      {"-3", {}},
      {"9-5", {}},
      {"1,,2", {}},
      {"1,", {}},
      {"x", {}},
      {" 1", {}},
      {"99999999999999999999", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(id_list(c.text), c.ids);
  }
  EXPECT_EQ(id_list_text({{3, 4}, {9, 9}}), "3-4, 9");
}
KARVEL_NEEDS(ShelfLabelIds, nothing);

// The command as the owner runs it: what it writes, says and refuses.
using LabelsCommand = ShopTest;

TEST_F(LabelsCommand, WritesTheLabelsAndNamesWhatIsMissing) {
  add_product(std::string("Apple"), 0.5, std::int64_t{9}, std::string("Fruit"));
  QDir().mkdir("elsewhere");
  const QString shop = QDir::currentPath();
  QDir::setCurrent("elsewhere");
  // Run from another folder, as the menu's launcher sets it up: the file lands where the user
  // stands, the shop is read where KARVEL_PRO_HOME says.
  const CommandRun run = run_command(
      KARVEL_LABELS_EXE, {"--ids", "1,4,9", "--layout", "roll-50x30", "-o", "shelf.pdf"},
      {"KARVEL_PRO_HOME=" + shop});
  QDir::setCurrent(shop);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "karvel-pro-labels: no product on sale has the IDs 4, 9");
  EXPECT_EQ(run.out, QDir(shop).filePath("elsewhere/shelf.pdf").toStdString());
  EXPECT_EQ(scanned_labels("elsewhere/shelf.pdf", kSheets[2]), std::vector<std::string>{"1"});
}

TEST_F(LabelsCommand, FailWithAReasonAndAStatus) {
  add_product(std::string("Apple"), 0.5, std::int64_t{9}, std::string("Fruit"));
  struct Case {
    QStringList args;
    int status;
    std::string err;  // "" for the usage text
  };
  const Case cases[] = {
      {{}, 2, ""},
      {{"--all", "--category", "Fruit"}, 2, ""},
      {{"--all", "--bogus"}, 2, ""},
      {{"--ids"}, 2, ""},
      {{"--ids", "0"}, 2, "karvel-pro-labels: --ids takes IDs and ranges such as 1,5-9"},
      {{"--ids", "5-3"}, 2, "karvel-pro-labels: --ids takes IDs and ranges such as 1,5-9"},
      {{"--all", "--copies", "0"},
       2,
       "karvel-pro-labels: --copies takes a whole number from 1 to 1000"},
      {{"--all", "--layout", "a5"},
       2,
       "karvel-pro-labels: --layout takes a4-3x8, letter-3x10 or roll-50x30"},
      {{"--category", "Toys"}, 1, "karvel-pro-labels: no product to print"},
      {{"--all", "-o", "no/such/folder/labels.pdf"}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const CommandRun run = run_command(KARVEL_LABELS_EXE, c.args);
    EXPECT_EQ(run.status, c.status);
    if (!c.err.empty())
      EXPECT_EQ(run.err, c.err);
    else if (c.status == 2)
      EXPECT_EQ(run.err.rfind("usage: ", 0), 0u) << run.err;
    else
      EXPECT_EQ(run.err.rfind("karvel-pro-labels: ", 0), 0u) << run.err;
  }
  EXPECT_EQ(files_in(), QStringList{});
}

TEST(LabelsCommandAlone, RefusesWhereThereIsNoShop) {
  QTemporaryDir empty;
  QProcess command;
  auto env = QProcessEnvironment::systemEnvironment();
  env.remove(kDatabaseVariable);
  env.remove("KARVEL_PRO_HOME");
  command.setProcessEnvironment(env);
  command.setWorkingDirectory(empty.path());
  command.start(KARVEL_LABELS_EXE, {"--all"});
  command.waitForFinished(60000);
  EXPECT_EQ(command.exitCode(), 1);
  EXPECT_EQ(command.readAllStandardError().trimmed().toStdString(),
            "karvel-pro-labels: no shop here: karvel_pro.db was not found in " +
                QFileInfo(empty.path()).canonicalFilePath().toStdString());
  EXPECT_EQ(QDir(empty.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{});
}
KARVEL_NEEDS(LabelsCommandAlone, nothing);

}  // namespace
