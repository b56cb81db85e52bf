#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "database/value.h"

class TableView;

// The headings by which the category summary is known; its revenue is the third column.
inline const QStringList kCategorySummaryHeadings{"Category", "Items Sold", "Total Revenue", "",
                                                  ""};

// Saves what `view` shows: "excel" as a workbook, any other mode as a PDF sales report, each
// after a save dialog; reports the outcome in message boxes. Nothing happens without rows.
void export_report_of(const TableView& view, const QString& mode);

// What the PDF sales report is made of.
struct PdfReport {
  QStringList headings;
  std::size_t row_count = 0;
  std::function<std::vector<Value>(std::size_t)> row_at;
  QString logo_path;  // empty: no logo
  QString now;        // the date line's time, "%Y-%m-%d %H:%M"
};

// Writes the PDF sales report to `path` through a temporary file, so nothing is left at the
// path on failure. `progress` hears the rows laid out; false stops with Cancelled.
void write_pdf_report(const QString& path, const PdfReport& report,
                      const std::function<bool(std::size_t)>& progress = {});

// The text as Helvetica's WinAnsi encoding holds it, or nothing when it holds a character
// outside that encoding.
std::optional<std::string> win_ansi(const QString& text);
