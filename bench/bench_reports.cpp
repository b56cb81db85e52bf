// The sales reports against bare statements, and the report export against bare libxlsxwriter
// and libharu calls that write the same files.
// Usage: bench_reports [sales] [export rows] [big pdf rows]   (default: 1000000 100000 0)
#include <hpdf.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <cstdio>
#include <string>

#include "admin_pages/report_export.h"
#include "admin_pages/reports_page.h"
#include "bench_support.h"
#include "database/connection.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/workbook.h"

namespace {

constexpr const char* kSoldSql =
    "SELECT sales.id, products.name, sales.qty, sales.total_price, sales.date "
    "FROM sales JOIN products ON sales.product_id = products.id ORDER BY sales.date DESC";
constexpr const char* kCatSql =
    "SELECT products.category, SUM(sales.qty), SUM(sales.total_price), '', '' "
    "FROM sales JOIN products ON sales.product_id = products.id GROUP BY products.category";

long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The same workbook with bare library calls over rows already in memory.
void bare_workbook(const std::vector<std::vector<Value>>& rows, const char* path) {
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path, &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  const char* headings[] = {"Sale ID", "Product", "Qty", "Total", "Date"};
  for (int c = 0; c < 5; ++c) worksheet_write_string(sheet, 0, c, headings[c], nullptr);
  lxw_row_t r = 1;
  for (const auto& row : rows) {
    for (int c = 0; c < 5; ++c) {
      if (auto i = std::get_if<std::int64_t>(&row[c]))
        worksheet_write_number(sheet, r, c, static_cast<double>(*i), nullptr);
      else
        worksheet_write_string(sheet, r, c, display_text(row[c]).c_str(), nullptr);
    }
    ++r;
  }
  workbook_close(book);
}

// The same PDF with bare library calls: same fonts, positions and page breaks.
void bare_pdf(const std::vector<std::vector<Value>>& rows, const char* path) {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_SetPagesConfiguration(pdf, 1024);
  HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
  HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
  const float xs[] = {50, 150, 280, 380, 480};
  auto text = [](HPDF_Page page, HPDF_Font f, float size, float x, float y, const char* s) {
    HPDF_Page_BeginText(page);
    HPDF_Page_SetFontAndSize(page, f, size);
    HPDF_Page_TextOut(page, x, y, s);
    HPDF_Page_EndText(page);
  };
  HPDF_Page page = HPDF_AddPage(pdf);
  HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
  text(page, bold, 18, 130, 742, "SALES REPORT");
  text(page, font, 10, 130, 727, "Date: 2026-12-16 10:00");
  const char* headings[] = {"Sale ID", "Product", "Qty", "Total", "Date"};
  for (int c = 0; c < 5; ++c) text(page, bold, 11, xs[c], 672, headings[c]);
  float y = 647;
  double total = 0;
  for (const auto& row : rows) {
    if (y < 80) {
      page = HPDF_AddPage(pdf);
      HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
      y = 742;
    }
    for (int c = 0; c < 5; ++c) text(page, font, 10, xs[c], y, display_text(row[c]).c_str());
    total += std::stod(display_text(row[3]));
    y -= 20;
  }
  text(page, bold, 12, 350, y - 10, "GRAND TOTAL:");
  text(page, bold, 12, 480, y - 10, std::to_string(total).c_str());
  HPDF_SaveToFile(pdf, path);
  HPDF_Free(pdf);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<SilentDialogs>());
  const long long sales = argc > 1 ? std::atoll(argv[1]) : 1000000;
  const long long export_rows = argc > 2 ? std::atoll(argv[2]) : 100000;
  const long long big_pdf = argc > 3 ? std::atoll(argv[3]) : 0;

  make_shop(10000);
  add_sales(sales, 10000);

  ReportsPage page(nullptr);
  std::size_t sink = 0;
  const auto [bare_sold, sold] = paired_median_ms(
      3, [&] { sink += bare_query(kSoldSql); }, [&] { page.load_sold(); });
  std::printf(
      "sales %lld: sold-products report %.1f ms, bare query into rows %.1f ms, ratio %.2f\n", sales,
      sold, bare_sold, sold / bare_sold);
  const auto [bare_cat, cat] = paired_median_ms(
      5, [&] { sink += bare_query(kCatSql); }, [&] { page.load_cat(); });
  std::printf("category summary %.1f ms, bare query %.1f ms, ratio %.2f\n", cat, bare_cat,
              cat / bare_cat);

  // Export of the first `export_rows` sale lines.
  {
    auto conn = get_connection();
    conn.execute("DELETE FROM sales WHERE id > ?", {static_cast<std::int64_t>(export_rows)});
    conn.commit();
  }
  page.load_sold();
  std::vector<std::vector<Value>> rows;
  for (int r = 0; r < child<TableView>(&page, "tree")->row_count(); ++r)
    rows.push_back(child<TableView>(&page, "tree")->read_back(r));
  const QStringList headings{"Sale ID", "Product", "Qty", "Total", "Date"};
  const auto [bare_xlsx, xlsx] = paired_median_ms(
      3, [&] { bare_workbook(rows, "bare.xlsx"); },
      [&] {
        export_workbook(QDir::current().filePath("ours.xlsx"), headings,
                        *child<TableView>(&page, "tree"));
      });
  std::printf("workbook of %lld rows: export %.1f ms, bare libxlsxwriter %.1f ms, ratio %.2f\n",
              export_rows, xlsx, bare_xlsx, xlsx / bare_xlsx);
  auto pdf_report = [&](std::size_t count) {
    return PdfReport{headings,
                     count,
                     [&](std::size_t r) {
                       return child<TableView>(&page, "tree")->read_back(static_cast<int>(r));
                     },
                     {},
                     "2026-12-16 10:00"};
  };
  const auto [bare_pdf_ms, pdf_ms] = paired_median_ms(
      3, [&] { bare_pdf(rows, "bare.pdf"); },
      [&] { write_pdf_report(QDir::current().filePath("ours.pdf"), pdf_report(rows.size())); });
  std::printf("PDF of %lld rows: export %.1f ms, bare libharu %.1f ms, ratio %.2f\n", export_rows,
              pdf_ms, bare_pdf_ms, pdf_ms / bare_pdf_ms);
  std::printf("peak resident so far: %ld MB\n", peak_kb() / 1024);

  if (big_pdf > 0) {
    add_sales(big_pdf - export_rows, 10000);
    page.load_sold();
    const double big = median_ms(1, [&] {
      write_pdf_report(
          QDir::current().filePath("big.pdf"),
          pdf_report(static_cast<std::size_t>(child<TableView>(&page, "tree")->row_count())));
    });
    std::printf("PDF of %d rows: %.1f s, file %.0f MB, peak resident %ld MB\n",
                child<TableView>(&page, "tree")->row_count(), big / 1000,
                QFileInfo("big.pdf").size() / 1e6, peak_kb() / 1024);
  }
  if (sink == 42) std::puts("");
  return 0;
}
