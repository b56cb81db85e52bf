/*
 * Exports reports to PDF and Excel and reads the results back to check text, positions, fonts,
 * totals and pixels. Layout tests call the PDF writer directly through pdf_of, which rewrites
 * report.pdf in the working folder on each call. The others load a report on a ReportsPage, queue
 * the dialog answers, start the export, and then compare the boxes shown and the files left. Rows
 * must be in the database before the page loads its report, and answers must be queued before the
 * export asks for them.
 */
#include "admin_pages/report_export.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPushButton>
#include <iostream>

#include "admin_pages/reports_page.h"
#include "database/schema.h"
#include "main/toolkit/table_view.h"
#include "support/case_name.h"
#include "support/fixtures.h"
#include "support/images.h"
#include "support/needs.h"
#include "support/pdf_reader.h"
#include "support/workbook_reader.h"

namespace {

constexpr double kH = 792;
const QStringList kSold{"Sale ID", "Product", "Qty", "Total", "Date"};

class ExportTest : public ShopTest {
 protected:
  // Clicking the button is what loads the report; a page without one exports nothing.
  std::unique_ptr<ReportsPage> open_sold() {
    auto page = std::make_unique<ReportsPage>(nullptr);
    page->findChild<QPushButton*>("sold_btn")->click();
    return page;
  }
  void add_sale(const Value& product, const Value& qty, const Value& total, const char* date) {
    sql("INSERT INTO sales (product_id, qty, total_price, date) VALUES ($1,$2,$3,$4)",
        {product, qty, total, std::string(date)});
  }
  // Writes a report of `rows` straight through the writer.
  std::vector<PdfPage> pdf_of(const std::vector<std::vector<Value>>& rows,
                              const QStringList& headings = kSold, const QString& logo = {}) {
    const QString path = QDir::current().filePath("report.pdf");
    // The lambda reads `rows` by reference while the writer asks for each row by its index. The
    // fixed time is the one the head prints, so the tests can compare it exactly.
    write_pdf_report(path, {headings, rows.size(), [&rows](std::size_t r) { return rows[r]; }, logo,
                            "2026-12-16 09:30"});
    return read_pdf(path);
  }
  // Row i has the id i and a total of 1.0, so the last id and the grand total both equal the row
  // count.
  static std::vector<std::vector<Value>> numbered_rows(int count) {
    std::vector<std::vector<Value>> rows;
    for (int i = 1; i <= count; ++i)
      rows.push_back({std::int64_t{i}, std::string("Item"), std::int64_t{1}, std::string("1.0"),
                      std::string("2024-01-05")});
    return rows;
  }
  static QStringList files() { return files_in(); }
};

TEST_F(ExportTest, NothingLoadedMeansNoDialogAndACancelMeansNoFile) {
  // No report has been loaded on this page, so neither export may open even the save dialog.
  ReportsPage page(nullptr);
  page.export_report("excel");
  page.export_report("pdf");
  EXPECT_TRUE(dialogs->take().empty());
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  add_sale(std::int64_t{1}, std::int64_t{1}, 1.0, "2024-01-05 10:00");
  auto loaded = open_sold();
  // An empty path stands for a cancelled dialog. Two are queued, one for each export below.
  dialogs->answer_path("");
  dialogs->answer_path("");
  loaded->export_report("excel");
  loaded->export_report("pdf");
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""}, {"save", "", ""}}));
  EXPECT_EQ(files(), QStringList{});
}

TEST_F(ExportTest, TheWorkbookHoldsTheHeadingsAndNumbersAsNumbers) {
  // A name made of digits shows the conversion: "007" reaches the sheet as the number 7 and loses
  // its zeros, while the total 7.5 stays text.
  add_product(std::string("007"), 1.0, std::int64_t{1}, std::string("Spy"));
  add_sale(std::int64_t{1}, std::int64_t{3}, 7.5, "2024-01-05 10:00");
  auto page = open_sold();
  dialogs->answer_path(QDir::current().filePath("sold.xlsx"));
  page->findChild<QPushButton*>("excel_btn")->click();
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"save", "", ""}, {"info", "Success", "Excel Saved"}}));
  EXPECT_EQ(dialogs->last_default_extension, ".xlsx");
  EXPECT_EQ(read_workbook("sold.xlsx"),
            (std::vector<std::vector<Cell>>{{{"inlineStr", "Sale ID"},
                                             {"inlineStr", "Product"},
                                             {"inlineStr", "Qty"},
                                             {"inlineStr", "Total"},
                                             {"inlineStr", "Date"}},
                                            {{"n", "1"},
                                             {"n", "7"},
                                             {"n", "3"},
                                             {"inlineStr", "7.5"},
                                             {"inlineStr", "2024-01-05 10:00"}}}));

  // The second report replaces the first on the same page, so the next export must hold the
  // category summary and no sold rows.
  page->findChild<QPushButton*>("cat_btn")->click();
  dialogs->answer_path(QDir::current().filePath("cat.xlsx"));
  page->findChild<QPushButton*>("excel_btn")->click();
  dialogs->take();
  const auto sheet = read_workbook("cat.xlsx");
  // The two empty headings and values are blank cells.
  EXPECT_EQ(sheet[0].size(), 3u);
  EXPECT_EQ(sheet[1], (std::vector<Cell>{{"inlineStr", "Spy"}, {"n", "3"}, {"inlineStr", "7.5"}}));
}

// The reader splits a line into words at spaces and line_text joins them with "|", so "SALES
// REPORT" reads as "SALES|REPORT". Indexes into a line count words, not cells.
TEST_F(ExportTest, ThePdfHeadAndRowsStandAtTheirPositions) {
  const auto pages = pdf_of({{std::int64_t{12}, std::string("Tea"), std::int64_t{2},
                              std::string("5.0"), std::string("2024-01-05 10:00")}});
  ASSERT_EQ(pages.size(), 1u);
  const PdfPage& p = pages[0];
  EXPECT_EQ(p.width, 612);
  EXPECT_EQ(p.height, 792);
  EXPECT_EQ(p.line_text(kH - 50), "SALES|REPORT");
  EXPECT_NEAR(p.line(kH - 50)[0].x, 130, 0.5);
  EXPECT_EQ(p.line(kH - 50)[0].size, 18);
  EXPECT_NE(p.line(kH - 50)[0].font.find("Helvetica-Bold"), std::string::npos);
  EXPECT_EQ(p.line_text(kH - 65), "Date:|2026-12-16|09:30");
  EXPECT_EQ(p.line_text(kH - 120), "Sale|ID|Product|Qty|Total|Date");
  const auto heads = p.line(kH - 120);
  EXPECT_NEAR(heads[0].x, 50, 0.5);
  // Index 2 and not 1, because "Sale ID" takes the first two words.
  EXPECT_NEAR(heads[2].x, 150, 0.5);
  EXPECT_NEAR(heads[3].x, 280, 0.5);
  EXPECT_NEAR(heads[4].x, 380, 0.5);
  EXPECT_NEAR(heads[5].x, 480, 0.5);
  EXPECT_EQ(heads[0].size, 11);
  // The first row stands 25 points below the headings. Five cells give six words, since the date
  // and its time are split, and word 4 is the date at the last column.
  const auto row = p.line(kH - 145);
  ASSERT_EQ(row.size(), 6u);
  EXPECT_EQ(row[0].text, "12");
  EXPECT_NEAR(row[4].x, 480, 0.5);
  EXPECT_EQ(row[0].size, 10);
  // The total stands 30 points below the last row: with one row at 145, that is 145 + 20 + 10 =
  // 175.
  EXPECT_EQ(p.line_text(kH - 175), "GRAND|TOTAL:|$5.00");
  EXPECT_NEAR(p.line(kH - 175)[0].x, 350, 0.5);
  EXPECT_NEAR(p.line(kH - 175)[2].x, 480, 0.5);
}

struct PagesCase {
  int rows;
  std::size_t pages;
  // Rows are 20 points apart. On the first page row 29 stands at 145 + 28 x 20 = 705 points below
  // the top.
  double last_row_baseline;  // on the last page
};
void PrintTo(const PagesCase& c, std::ostream* os) { *os << c.rows << " rows"; }

class PdfPages : public ExportTest, public testing::WithParamInterface<PagesCase> {};

// The cases sit on both sides of each page break. The first page takes 29 rows and the second 34,
// so 63 rows still fit on two pages, the last at 50 + 33 x 20 = 710, and row 64 opens a third at
// 50.
TEST_P(PdfPages, Hold29RowsOnTheFirstAnd34OnEachFurther) {
  const auto pages = pdf_of(numbered_rows(GetParam().rows));
  ASSERT_EQ(pages.size(), GetParam().pages);
  const PdfPage& last = pages.back();
  const std::string last_id = std::to_string(GetParam().rows);
  ASSERT_FALSE(last.line(GetParam().last_row_baseline).empty());
  EXPECT_EQ(last.line(GetParam().last_row_baseline)[0].text, last_id);
  // The total follows on the same page even when the page is full: after a row at 710 it stands at
  // 740, still inside the 792 points.
  EXPECT_EQ(last.line_text(GetParam().last_row_baseline - 30), "GRAND|TOTAL:|$" + last_id + ".00");
  if (pages.size() > 1) {
    // A continuation page starts at h - 50 and has no head.
    EXPECT_EQ(pages[1].line_text(kH - 50), "30|Item|1|1.0|2024-01-05");
    EXPECT_TRUE(pages[1].line(kH - 120).empty() || pages[1].line_text(kH - 120) != "Sale|ID");
    for (const auto& w : pages[1].words) EXPECT_NE(w.text, "SALES");
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, PdfPages,
                         testing::Values(PagesCase{29, 1, kH - 705}, PagesCase{30, 2, kH - 50},
                                         PagesCase{63, 2, kH - 710}, PagesCase{64, 3, kH - 50}),
                         CaseName());

struct TotalCase {
  const char* name;
  std::vector<std::vector<Value>> rows;
  QStringList headings;
  std::string total;
};
void PrintTo(const TotalCase& c, std::ostream* os) { *os << c.name; }

class PdfTotal : public ExportTest, public testing::WithParamInterface<TotalCase> {};

TEST_P(PdfTotal, AddsTheFourthColumnByItsNumber) {
  const auto pages = pdf_of(GetParam().rows, GetParam().headings);
  // Finds the total's line from the row count: two rows give 145 + 40 + 10 = 195 points below the
  // top. This holds only while all the rows fit on the first page.
  const double baseline = kH - 145 - 20.0 * static_cast<double>(GetParam().rows.size()) - 10;
  EXPECT_EQ(pages.back().line_text(baseline), "GRAND|TOTAL:|" + GetParam().total);
}

Value text(const char* t) { return std::string(t); }

// "$1,200.00" counts as 1200, while "n/a" and a row too short to have a total add nothing. The
// category summary keeps its money in the third column, so 7.0 + 7.5 gives $14.50 there although
// the fourth column is empty.
INSTANTIATE_TEST_SUITE_P(
    Sums, PdfTotal,
    testing::Values(TotalCase{"grouped",
                              {{1, text("a"), 1, text("1000.0"), text("")},
                               {2, text("b"), 1, text("234.5"), text("")}},
                              kSold,
                              "$1,234.50"},
                    TotalCase{
                        "negative", {{1, text("a"), 1, text("-12.5"), text("")}}, kSold, "$-12.50"},
                    TotalCase{"dollar and comma",
                              {{1, text("a"), 1, text("$1,200.00"), text("")},
                               {2, text("b"), 1, text("n/a"), text("")},
                               {3, text("c")}},
                              kSold,
                              "$1,200.00"},
                    TotalCase{"category summary",
                              {{text("Food"), 4, text("7.0"), text(""), text("")},
                               {text("Tea"), 3, text("7.5"), text(""), text("")}},
                              kCategorySummaryHeadings,
                              "$14.50"}),
    CaseName());

// The quantity is the integer 0 and leaves no word on the line, while the text "0.0" prints at its
// own column, 380.
TEST_F(ExportTest, IntegerZeroPrintsAsNothingAndRealZeroAsItsText) {
  const auto pages = pdf_of({{std::int64_t{7}, std::string("Free"), std::int64_t{0},
                              std::string("0.0"), std::string("")}});
  EXPECT_EQ(pages[0].line_text(kH - 145), "7|Free|0.0");
  EXPECT_NEAR(pages[0].line(kH - 145)[2].x, 380, 0.5);
}

// The font is chosen for each text and not for the row: the Greek name uses DejaVu while the date
// cell beside it stays in Helvetica, because "è" and "€" both exist in WinAnsi.
TEST_F(ExportTest, TextsOutsideWinAnsiPrintInTheUnicodeFontAndTheRestInHelvetica) {
  const auto pages = pdf_of({{std::int64_t{1}, std::string("Καφές"), std::int64_t{1},
                              std::string("1.0"), std::string("Crème €")},
                             {std::int64_t{2}, std::string("Чай 茶"), std::int64_t{1},
                              std::string("1.0"), std::string("")}});
  const auto first = pages[0].line(kH - 145);
  ASSERT_EQ(first.size(), 6u);
  EXPECT_EQ(first[1].text, "Καφές");
  EXPECT_NE(first[1].font.find("DejaVu"), std::string::npos) << first[1].font;
  EXPECT_EQ(first[1].size, 10);
  EXPECT_NEAR(first[1].x, 150, 0.5);
  EXPECT_EQ(first[4].text, "Crème");
  EXPECT_NE(first[4].font.find("Helvetica"), std::string::npos) << first[4].font;
  // "Crème €" splits into two words, which makes six on the line.
  EXPECT_EQ(first[5].text, "€");
  // A character no installed font has prints as "?".
  EXPECT_EQ(pages[0].line_text(kH - 165), "2|Чай|?|1|1.0");
}

struct LongCellCase {
  const char* name;
  std::string product;
  bool fits_condensed;  // within half its width it ends before the quantity's column
};
void PrintTo(const LongCellCase& c, std::ostream* os) { *os << c.name; }

class PdfLongCell : public ExportTest, public testing::WithParamInterface<LongCellCase> {};

// A text longer than its column prints whole: condensed, same font and size, to end before the
// next printed text, down to half its width; past that it runs on.
TEST_P(PdfLongCell, PrintsWhole) {
  const LongCellCase& c = GetParam();
  const auto pages = pdf_of({{std::int64_t{7}, c.product, std::int64_t{3}, std::string("12.5"),
                              std::string("2024-01-05 10:00")}});
  const auto words = pages[0].line(kH - 145);
  // At least the id, the quantity, the total and some of the name must be found before the words
  // are taken apart.
  ASSERT_GE(words.size(), 4u);
  EXPECT_EQ(words.front().text, "7");
  std::string name;
  double name_end = 0;
  // The name's words: all but the first cell's and those standing at another column's start.
  const auto at_column = [](const PdfWord& w) {
    // Both text and position must match. A name that runs on crosses the other columns, and one of
    // its own words could stand near a column's start.
    return (w.text == "3" && std::abs(w.x - 280) < 0.5) ||
           (w.text == "12.5" && std::abs(w.x - 380) < 0.5) ||
           ((w.text == "2024-01-05" || w.text == "10:00") && w.x > 479.5);
  };
  for (const PdfWord& w : words)
    if (w.x >= 149 && !at_column(w)) {
      // The product column starts at 150, so the limit of 149 leaves out the id at 50 and allows a
      // point of rounding. name_end keeps the rightmost edge reached.
      name += (name.empty() ? "" : " ") + w.text;
      name_end = std::max(name_end, w.x + w.width);
    }
  EXPECT_EQ(name, c.product);
  // Found by position alone, so the text check after it proves that the quantity still stands at
  // its own column.
  const auto qty = std::find_if(words.begin(), words.end(),
                                [](const PdfWord& w) { return std::abs(w.x - 280) < 0.5; });
  ASSERT_NE(qty, words.end()) << pages[0].line_text(kH - 145);
  EXPECT_EQ(qty->text, "3");
  if (c.fits_condensed) {
    // The name must end 6 points before the quantity at 280, so at 274 with half a point allowed.
    // The next check asks for an end beyond 268, which fails if the text was squeezed more than
    // needed.
    EXPECT_LE(name_end, 280 - 6 + 0.5) << pages[0].line_text(kH - 145);
    EXPECT_GT(name_end, 280 - 6 - 6) << "condensed just enough: " << name_end;
    // Only the width is condensed; the type size stays at 10.
    EXPECT_NEAR(words[1].size, 10, 0.5);
  }
}

// The first two names fit once condensed, one in each font. The third is too long even at half
// width, so only its wording is checked and not where it ends.
INSTANTIATE_TEST_SUITE_P(
    Names, PdfLongCell,
    testing::Values(LongCellCase{"latin", "Organic Green Tea Leaves, Family Pack #437", true},
                    LongCellCase{"greek", "Ελληνικός καφές, συσκευασία #437", true},
                    LongCellCase{
                        "hundred_and_twenty_characters",
                        "Organic Green Tea Leaves Extra Large Family Pack #437 with Lemon, Ginger, "
                        "Honey and Mint, the Winter Edition 2026 #0001",
                        false}),
    NameField());

// A number is never cut: it runs on over the empty cells after it.
TEST_F(ExportTest, ANumberRunsOnOverTheEmptyCellsAfterIt) {
  // This is what 0.1 + 0.2 gives in doubles. Its 19 characters test that no digit is rounded away.
  const auto pages = pdf_of({{std::string("Food"), std::int64_t{4}, 0.30000000000000004,
                              std::string(""), std::string("")}},
                            kCategorySummaryHeadings);
  EXPECT_EQ(pages[0].line_text(kH - 145), "Food|4|0.30000000000000004");
}

TEST_F(ExportTest, CharactersBeyondTheBasicPlanePrintAsTheirGlyphs) {
  // Ink in the row's band between two x positions, in points from the left.
  auto ink = [](const QImage& page, int from, int to) {
    int dark = 0;
    for (int y = 133; y < 148; ++y)
      for (int x = from; x < to; ++x) dark += qGray(page.pixel(x, y)) < 160;
    return dark;
  };
  const auto pages = pdf_of({{std::int64_t{1}, std::string("\xF0\x9F\x98\x80 Tea"), std::int64_t{1},
                              std::string("1.0"), std::string("")}});
  // Has to be rendered before pdf_of is called again, since the second call writes over the same
  // report.pdf.
  const QImage page = render_pdf_page("report.pdf", 0);
  EXPECT_GT(ink(page, 150, 160), 20);  // the smiling face, drawn
  EXPECT_EQ(pages[0].line_text(kH - 145).find('?'), std::string::npos)
      << pages[0].line_text(kH - 145);
  // "Tea" follows the face, not on top of it.
  const auto words = pages[0].line(kH - 145);
  const auto tea =
      std::find_if(words.begin(), words.end(), [](const PdfWord& w) { return w.text == "Tea"; });
  ASSERT_NE(tea, words.end());
  // The face begins at 150 and is about as wide as the type size of 10, so a word starting before
  // 160 would overlap it.
  EXPECT_GT(tea->x, 160);

  // A character that no installed font has still prints as "?".
  const auto unknown = pdf_of({{std::int64_t{2}, std::string("\xF3\xB0\x80\x80"), std::int64_t{1},
                                std::string("1.0"), std::string("")}});
  // The bytes encode U+F0000, a private use character with no standard glyph, and it must come out
  // as a single "?".
  EXPECT_EQ(unknown[0].line_text(kH - 145), "2|?|1|1.0");
}

TEST_F(ExportTest, ComposedLettersPrintWhole) {
  // "ё" is drawn from "е" and a diaeresis; both parts must reach the file.
  auto ink = [this](const char* name) {
    // Each call writes report.pdf anew, so the page rendered next holds just this letter in the
    // product column.
    pdf_of(
        {{std::int64_t{1}, std::string(name), std::int64_t{1}, std::string("1"), std::string("")}});
    const QImage page = render_pdf_page("report.pdf", 0);
    int dark = 0;
    for (int y = 133; y < 148; ++y)  // the row's baseline is 145 points below the top
      for (int x = 149; x < 160; ++x) dark += qGray(page.pixel(x, y)) < 160;
    return dark;
  };
  // The two letters differ only in the dots, so a lost diaeresis would make the counts equal.
  EXPECT_GT(ink("ё"), ink("е"));
}

KARVEL_NEEDS(WinAnsi, nothing);
TEST(WinAnsi, HoldsLatinOneAndTheWindowsExtrasOnly) {
  // The final "e" is a separate string, because a hex escape takes in every hex digit after it and
  // "\xe9e" would be read as one character.
  EXPECT_EQ(win_ansi("Crème brûlée"), std::string("Cr\xe8me br\xfbl\xe9") + "e");
  EXPECT_EQ(win_ansi(QString::fromUtf8("€5 – “ok”")), std::string("\x80"
                                                                  "5 \x96 \x93ok\x94"));
  // One character outside the encoding makes the whole text fail, with no partial result. A tab
  // counts as outside too.
  EXPECT_EQ(win_ansi("Καφές"), std::nullopt);
  EXPECT_EQ(win_ansi(QString::fromUtf8("tab\there")), std::nullopt);
}

struct LogoCase {
  const char* name;
  QByteArray bytes;  // empty: no logo set
  bool drawn;
};
void PrintTo(const LogoCase& c, std::ostream* os) { *os << c.name; }

class PdfLogo : public ExportTest, public testing::WithParamInterface<LogoCase> {};

// The JPEG case is stored under a .png name, so the image kind has to be taken from the bytes and
// not from the file's ending.
TEST_P(PdfLogo, IsDrawnCentredInItsBoxWhateverItsName) {
  if (!GetParam().bytes.isEmpty()) {
    QDir().mkdir("assets");
    write_file("assets/business_logo.png", GetParam().bytes);
    sql("UPDATE settings SET logo_path='assets/business_logo.png' WHERE id=1");
  }
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  add_sale(std::int64_t{1}, std::int64_t{1}, 1.0, "2024-01-05 10:00");
  auto page = open_sold();
  const QString path = QDir::current().filePath("out.pdf");
  dialogs->answer_path(path);
  page->findChild<QPushButton*>("pdf_btn")->click();
  // The order matters: success is reported first and the viewer is opened after it, with the same
  // path the user chose.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""},
                                               {"info", "Success", "PDF Exported Successfully!"},
                                               {"open_app", "", path.toStdString()}}));
  EXPECT_EQ(dialogs->last_default_extension, ".pdf");
  const QImage shot = render_pdf_page(path, 0);
  // A 40 x 20 picture fills the box's width and half its height, centred: from 35 to 65
  // points below the top edge.
  const QColor middle = shot.pixelColor(80, 50);
  const QColor above = shot.pixelColor(80, 25);
  EXPECT_EQ(above, QColor(Qt::white));
  if (GetParam().drawn) {
    // Limits and not an exact red, since JPEG changes colours slightly.
    EXPECT_GT(middle.red(), 200);
    EXPECT_LT(middle.green(), 60);
  } else {
    EXPECT_EQ(middle, QColor(Qt::white));
  }
  // The title keeps its place either way.
  EXPECT_EQ(read_pdf(path)[0].line_text(kH - 50), "SALES|REPORT");
}

INSTANTIATE_TEST_SUITE_P(
    Files, PdfLogo,
    testing::Values(LogoCase{"none", {}, false}, LogoCase{"png", png_bytes(40, 20, "red"), true},
                    LogoCase{"jpeg under a png name", jpeg_bytes(40, 20, "red"), true}),
    CaseName());

TEST_F(ExportTest, ALogoThatIsNoImageFailsAndLeavesNoFile) {
  QDir().mkdir("assets");
  write_file("assets/business_logo.png", "just text");
  sql("UPDATE settings SET logo_path='assets/business_logo.png' WHERE id=1");
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  add_sale(std::int64_t{1}, std::int64_t{1}, 1.0, "2024-01-05 10:00");
  auto page = open_sold();
  // With a file already at the chosen path, the test can tell a failed export that keeps the old
  // report from one that empties it first.
  write_file("out.pdf", "an older report");
  dialogs->answer_path(QDir::current().filePath("out.pdf"));
  page->export_report("pdf");
  const auto boxes = dialogs->take();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].title, "Error");
  // rfind with position 0 can match only at the start, so this checks the prefix.
  EXPECT_EQ(boxes[1].text.rfind("PDF Failed: ", 0), 0u);
  EXPECT_NE(boxes[1].text.find("not a PNG or JPEG"), std::string::npos);
  EXPECT_EQ(read_file("out.pdf"), "an older report");
  // The older report must be the only file, which rules out a temporary one left by the failed
  // export.
  EXPECT_EQ(files(), QStringList{"out.pdf"});
}

TEST_F(ExportTest, AViewerThatCannotOpenIsReportedAfterTheFileIsWritten) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  add_sale(std::int64_t{1}, std::int64_t{1}, 1.0, "2024-01-05 10:00");
  auto page = open_sold();
  const QString path = QDir::current().filePath("out.pdf");
  dialogs->answer_path(path);
  // Makes only the opening fail. The export has succeeded by then, so the success box still comes
  // first and the error must say where the report was saved.
  dialogs->fail_next_open_app();
  page->export_report("pdf");
  EXPECT_EQ(dialogs->take(),
            (std::vector<Box>{{"save", "", ""},
                              {"info", "Success", "PDF Exported Successfully!"},
                              {"open_app", "", path.toStdString()},
                              {"error", "Error",
                               "PDF Failed: the report was saved to " + path.toStdString() +
                                   ", but no application to open PDF files was found"}}));
  // The file is complete and readable in spite of the error box.
  EXPECT_EQ(read_pdf(path).size(), 1u);
}

TEST_F(ExportTest, ACancelledPdfLeavesNoFileAndSaysNothing) {
  add_product(std::string("Tea"), 1.0, std::int64_t{1}, std::string("D"));
  // The recursive query counts from 1 to 600 and inserts one sale for each number.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
      "INSERT INTO sales (product_id, qty, total_price, date) SELECT 1, 1, 1.0, '2024-01-05' FROM "
      "n");
  auto page = open_sold();
  dialogs->answer_path(QDir::current().filePath("out.pdf"));
  // 512 is below the 600 rows, so the cancel arrives while the PDF is still being written.
  dialogs->cancel_progress_at(512);
  page->export_report("pdf");
  // The user chose to stop, so neither a success nor an error box follows the save dialog.
  EXPECT_EQ(dialogs->take(), (std::vector<Box>{{"save", "", ""}}));
  // The progress was given the real row count, which also shows that all 600 sales were loaded.
  EXPECT_EQ(dialogs->last_progress_total, 600);
  EXPECT_EQ(files(), QStringList{});
}

}  // namespace
