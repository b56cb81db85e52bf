#include "main/toolkit/workbook.h"

#include <xlsxwriter.h>

#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "main/toolkit/dialogs.h"
#include "main/toolkit/staged_file.h"
#include "main/toolkit/table_view.h"

namespace {

// Beyond this a double cannot hold every integer, so such integers are written as text.
constexpr std::int64_t kExactDoubleLimit = std::int64_t{1} << 53;

void check(lxw_error error, const char* what) {
  if (error != LXW_NO_ERROR)
    throw std::runtime_error(std::string(what) + ": " + lxw_strerror(error));
}

bool plain_ascii(std::string_view text) {
  if (text.size() > kWorkbookCellLimit) return false;
  for (unsigned char c : text)
    if (c == 0 || c >= 0x80) return false;
  return true;
}

}  // namespace

std::string workbook_cell_text(std::string_view text) {
  if (plain_ascii(text)) return std::string(text);
  // Bytes that are not UTF-8 become U+FFFD, and so does NUL, which no sheet can hold.
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  // Also U+FFFE and U+FFFF, which XML does not allow.
  for (QChar& ch : s)
    if (ch.unicode() == 0 || ch.unicode() == 0xFFFE || ch.unicode() == 0xFFFF)
      ch = QChar(QChar::ReplacementCharacter);
  if (s.size() > static_cast<qsizetype>(kWorkbookCellLimit)) {
    qsizetype keep = static_cast<qsizetype>(kWorkbookCellLimit) - 1;
    if (s.at(keep - 1).isHighSurrogate()) --keep;
    s.truncate(keep);
    s += QChar(0x2026);  // the cut is said at the cell's end
  }
  return s.toStdString();
}

void write_workbook(const QString& path, const QStringList& headings,
                    const std::vector<std::vector<Value>>& rows) {
  write_workbook(path, headings, rows.size(), [&rows](std::size_t r) { return rows[r]; });
}

void write_workbook(const QString& path, const QStringList& headings, std::size_t row_count,
                    const std::function<std::vector<Value>(std::size_t)>& row_at,
                    const std::function<bool(std::size_t)>& progress) {
  StagedFile file(path, StagedFile::Access::Export);
  const std::string temp_path = file.write_path();
  std::string tmpdir = QFile::encodeName(QFileInfo(path).absolutePath()).toStdString();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(temp_path.c_str(), &options);
  if (!book) throw std::runtime_error("cannot create workbook " + path.toStdString());

  try {
    lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
    if (!sheet) throw std::runtime_error("cannot add a worksheet");
    for (int c = 0; c < headings.size(); ++c)
      check(
          worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c),
                                 workbook_cell_text(headings.at(c).toStdString()).c_str(), nullptr),
          "heading");
    for (std::size_t index = 0; index < row_count; ++index) {
      if (progress && index % 1024 == 0 && !progress(index)) throw Cancelled();
      const std::vector<Value> row = row_at(index);
      const auto r = static_cast<lxw_row_t>(index + 1);
      for (std::size_t c = 0; c < row.size(); ++c) {
        const auto col = static_cast<lxw_col_t>(c);
        const auto i = std::get_if<std::int64_t>(&row[c]);
        if (i && *i >= -kExactDoubleLimit && *i <= kExactDoubleLimit) {
          check(worksheet_write_number(sheet, r, col, static_cast<double>(*i), nullptr), "number");
        } else {
          const std::string text = workbook_cell_text(display_text(row[c]));
          check(worksheet_write_string(sheet, r, col, text.c_str(), nullptr), "text");
        }
      }
    }
  } catch (...) {
    workbook_close(book);
    throw;
  }
  errno = 0;
  const lxw_error closed = workbook_close(book);
  // The library's own text for a failed write says little; the system's reason says why.
  if (closed != LXW_NO_ERROR && errno != 0)
    throw std::runtime_error("cannot write " + path.toStdString() + ": " + std::strerror(errno));
  check(closed, "cannot write workbook");
  file.commit();
}

void export_workbook(const QString& path, const QStringList& headings, const TableView& view) {
  const auto count = static_cast<std::size_t>(view.row_count());
  auto progress = dialogs().progress("Writing the workbook", static_cast<std::int64_t>(count));
  write_workbook(
      path, headings, count, [&view](std::size_t r) { return view.read_back(static_cast<int>(r)); },
      [&progress](std::size_t done) { return progress->update(static_cast<std::int64_t>(done)); });
}
