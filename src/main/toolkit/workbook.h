#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "database/value.h"

// The most characters a workbook cell holds.
inline constexpr std::size_t kWorkbookCellLimit = 32767;

// A text as a cell can hold it: bytes that are not UTF-8, NUL and the non-characters U+FFFE
// and U+FFFF become U+FFFD, and a text
// longer than a cell holds is cut, with "…" at its end saying so.
std::string workbook_cell_text(std::string_view text);

// Writes one worksheet: the headings as the first row, then each row in order. Integers
// are written as number cells (those a number cell cannot hold exactly, beyond ±2^53, as
// text), every other value as a text cell. The file is written beside
// the target under a temporary name and renamed into place, so a failure never leaves a
// half-written workbook. Throws on failure.
void write_workbook(const QString& path, const QStringList& headings,
                    const std::vector<std::vector<Value>>& rows);

// The same for `row_count` rows fetched one at a time, so a big listing is never copied whole.
// `progress` hears the rows written so far; when it returns false the export stops with
// Cancelled and leaves no file.
void write_workbook(const QString& path, const QStringList& headings, std::size_t row_count,
                    const std::function<std::vector<Value>(std::size_t)>& row_at,
                    const std::function<bool(std::size_t)>& progress = {});

class TableView;
// Writes a table view's rows, read back, under `headings`; a long export shows its progress
// and can be cancelled (Cancelled is thrown, no file is left).
void export_workbook(const QString& path, const QStringList& headings, const TableView& view);
