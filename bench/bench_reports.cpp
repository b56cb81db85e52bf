// The report exports against bare libxlsxwriter and libharu calls that write the same files.
// The bare sides get their cells as text and numbers prepared before the timer, and sync and
// rename their file as the program does; the reports themselves are timed in bench_window.
// Usage: bench_reports [export rows] [big pdf rows]   (default: 100000 0)
#include <fcntl.h>
#include <hpdf.h>
#include <sys/resource.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

#include "admin_pages/report_export.h"
#include "admin_pages/reports_page.h"
#include "bench_support.h"
#include "database/database.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/workbook.h"

namespace {

// The kernel keeps ru_maxrss as a high-water mark, in kilobytes on Linux. It never falls, so a
// later reading includes the peaks of everything run before it.
long peak_kb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A sale line as the bare sides write it: every cell's text, and its number where it has one.
struct PreparedRow {
  std::array<std::string, 5> text;
  std::array<bool, 5> is_number{};
  // Meaningful only where is_number is set for the same column; elsewhere it stays 0.
  std::array<double, 5> number{};
  // Kept apart from the cells because only integer cells fill number, while bare_pdf needs the
  // amount for its grand total.
  double total = 0;
};

// Reads columns 0 to 4 of each row, so a row must hold at least five values. Only 64-bit integers
// count as numbers here; a value of another type goes to the workbook as its display text.
std::vector<PreparedRow> prepare(const std::vector<std::vector<Value>>& rows) {
  std::vector<PreparedRow> out;
  out.reserve(rows.size());
  for (const auto& row : rows) {
    PreparedRow p;
    for (int c = 0; c < 5; ++c) {
      p.text[c] = display_text(row[c]);
      if (auto i = std::get_if<std::int64_t>(&row[c])) {
        p.is_number[c] = true;
        p.number[c] = static_cast<double>(*i);
      }
    }
    // Column 3 is the total. std::stod takes the leading number of the text, "12.50" giving 12.5,
    // and throws if the text starts with none.
    p.total = std::stod(p.text[3]);
    out.push_back(std::move(p));
  }
  return out;
}

// As the program saves: the file under a hidden name, synced, then renamed over the target.
void sync_and_rename(const char* hidden, const char* path) {
  // The library has closed its own handle by now, so the file is opened again. fsync flushes the
  // file's data whichever descriptor wrote it, and a read-only one is enough.
  const int fd = ::open(hidden, O_RDONLY);
  ::fsync(fd);
  ::close(fd);
  // Replaces an existing target in one step, so repeated runs can use the same name. It throws if
  // the rename fails.
  std::filesystem::rename(hidden, path);
}

// The same workbook with bare library calls.
void bare_workbook(const std::vector<PreparedRow>& rows, const char* path) {
  lxw_workbook_options options{};
  // In this mode libxlsxwriter keeps only the current row in memory and writes it out when a later
  // row begins. Cells must therefore come in row order, as the loops below write them.
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(".bare-xlsx", &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
  const char* headings[] = {"Sale ID", "Product", "Qty", "Total", "Date"};
  for (int c = 0; c < 5; ++c) worksheet_write_string(sheet, 0, c, headings[c], nullptr);
  lxw_row_t r = 1;
  for (const PreparedRow& row : rows) {
    for (int c = 0; c < 5; ++c) {
      if (row.is_number[c])
        worksheet_write_number(sheet, r, c, row.number[c], nullptr);
      else
        worksheet_write_string(sheet, r, c, row.text[c].c_str(), nullptr);
    }
    ++r;
  }
  // Writes out the package and frees the book and its sheet, so it must come before the sync and
  // neither pointer may be used afterwards.
  workbook_close(book);
  sync_and_rename(".bare-xlsx", path);
}

// The same PDF with bare library calls: same fonts, positions and page breaks.
void bare_pdf(const std::vector<PreparedRow>& rows, const char* path) {
  HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  // Groups the pages in a tree with up to 1024 to a node. libharu accepts this only before the
  // first page is added.
  HPDF_SetPagesConfiguration(pdf, 1024);
  HPDF_Font font = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
  HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
  const float xs[] = {50, 150, 280, 380, 480};
  // Coordinates are in points from the lower left corner, so y falls as the text moves down the
  // page.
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
  for (const PreparedRow& row : rows) {
    // Tested before a row is drawn. The first page runs from 647 down to 87 in steps of 20, which
    // is 29 rows; later pages run from 742 down to 82, which is 34.
    if (y < 80) {
      page = HPDF_AddPage(pdf);
      HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
      y = 742;
    }
    for (int c = 0; c < 5; ++c) text(page, font, 10, xs[c], y, row.text[c].c_str());
    total += row.total;
    y -= 20;
  }
  char grand[32];
  std::snprintf(grand, sizeof grand, "%.2f", total);
  // Needs no page break of its own: after the last row y is at least 62, so this line sits at 52
  // or higher. With no rows it lands at 637.
  text(page, bold, 12, 350, y - 10, "GRAND TOTAL:");
  text(page, bold, 12, 480, y - 10, grand);
  HPDF_SaveToFile(pdf, ".bare-pdf");
  HPDF_Free(pdf);
  sync_and_rename(".bare-pdf", path);
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before QApplication is constructed, since the platform plugin is chosen there.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  set_dialogs(std::make_unique<SilentDialogs>());
  const long long export_rows = argc > 1 ? std::atoll(argv[1]) : 100000;
  const long long big_pdf = argc > 2 ? std::atoll(argv[2]) : 0;

  // Also moves the process into a new temporary directory, so the relative names of all the
  // exports below land there.
  make_shop(10000);
  add_sales(export_rows, 10000);
  ReportsPage page(nullptr);

  // Export of the first `export_rows` sale lines.
  page.load_sold();
  std::vector<std::vector<Value>> rows;
  for (int r = 0; r < child<TableView>(&page, "tree")->row_count(); ++r)
    rows.push_back(child<TableView>(&page, "tree")->read_back(r));
  const std::vector<PreparedRow> prepared = prepare(rows);
  const QStringList headings{"Sale ID", "Product", "Qty", "Total", "Date"};
  std::printf("| export of %lld rows | program ms | bare ms | ratio min / median / max |\n",
              export_rows);
  std::printf("|---|---:|---:|---:|\n");
  // Six pairs leave five that count, so the median is the third in order.
  const PairStats xlsx = paired_ratios(
      6, [&] { bare_workbook(prepared, "bare.xlsx"); },
      [&] {
        export_workbook(QDir::current().filePath("ours.xlsx"), headings,
                        *child<TableView>(&page, "tree"));
      });
  std::printf("| workbook | %.1f | %.1f | %.2f / %.2f / %.2f |\n", xlsx.program_ms, xlsx.bare_ms,
              xlsx.min_ratio, xlsx.median_ratio, xlsx.max_ratio);
  // The report pulls its rows one by one from the table through this callback, so the table must
  // stay loaded while the PDF is written. After a reload the same lambda serves the new rows.
  auto pdf_report = [&](std::size_t count) {
    return PdfReport{headings,
                     count,
                     [&](std::size_t r) {
                       return child<TableView>(&page, "tree")->read_back(static_cast<int>(r));
                     },
                     {},
                     "2026-12-16 10:00"};
  };
  const PairStats pdf = paired_ratios(
      6, [&] { bare_pdf(prepared, "bare.pdf"); },
      [&] { write_pdf_report(QDir::current().filePath("ours.pdf"), pdf_report(rows.size())); });
  std::printf("| PDF | %.1f | %.1f | %.2f / %.2f / %.2f |\n", pdf.program_ms, pdf.bare_ms,
              pdf.min_ratio, pdf.median_ratio, pdf.max_ratio);
  std::printf("peak resident so far: %ld MB\n", peak_kb() / 1024);

  if (big_pdf > 0) {
    // Tops up the sales already there: 1000000 asked for after an export of 100000 adds 900000.
    add_sales(big_pdf - export_rows, 10000);
    page.load_sold();
    // A single run, whose median is its own time.
    const double big = median_ms(1, [&] {
      write_pdf_report(
          QDir::current().filePath("big.pdf"),
          pdf_report(static_cast<std::size_t>(child<TableView>(&page, "tree")->row_count())));
    });
    // Milliseconds become seconds. The file's size is in millions of bytes, while the peak is
    // kilobytes divided by 1024.
    std::printf("PDF of %d rows: %.1f s, file %.0f MB, peak resident %ld MB\n",
                child<TableView>(&page, "tree")->row_count(), big / 1000,
                QFileInfo("big.pdf").size() / 1e6, peak_kb() / 1024);
  }
  return 0;
}
