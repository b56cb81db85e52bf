#include "main/toolkit/workbook.h"

#include <xlsxwriter.h>
#include <zlib.h>

#include <QFile>
#include <QFileInfo>
#include <QString>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "database/staged_file.h"
#include "main/toolkit/dialogs.h"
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

std::uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Inflates the raw deflate stream that starts at `at`, handing each piece to `take`; returns
// where the stream ended, or -1 when it does not end in the file.
qint64 inflate_from(QFile& file, qint64 at, const std::function<void(const char*, int)>& take) {
  z_stream z{};
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return -1;
  file.seek(at);
  std::vector<unsigned char> in(1 << 16), out(1 << 16);
  int rc = Z_OK;
  qint64 consumed = 0;
  while (rc != Z_STREAM_END) {
    if (z.avail_in == 0) {
      const qint64 n = file.read(reinterpret_cast<char*>(in.data()), in.size());
      if (n <= 0) break;
      z.next_in = in.data();
      z.avail_in = static_cast<uInt>(n);
    }
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const uInt before = z.avail_in;
    rc = inflate(&z, Z_NO_FLUSH);
    consumed += before - z.avail_in;
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    take(reinterpret_cast<const char*>(out.data()), static_cast<int>(out.size() - z.avail_out));
  }
  inflateEnd(&z);
  return rc == Z_STREAM_END ? at + consumed : -1;
}

// The library keeps the sheet in temporary files whose writes it does not check, so a disk that
// fills up can leave a cut-off sheet in a workbook it calls finished. The sheet must end.
bool sheet_is_whole(const std::string& workbook) {
  QFile file(QFile::decodeName(workbook.c_str()));
  if (!file.open(QIODevice::ReadOnly)) return false;
  qint64 at = 0;
  unsigned char head[30];
  while (file.seek(at) && file.read(reinterpret_cast<char*>(head), 30) == 30 &&
         le32(head) == 0x04034b50) {
    const QByteArray name = file.read(le16(head + 26));
    const qint64 data = at + 30 + le16(head + 26) + le16(head + 28);
    if (le16(head + 8) != 8) return false;  // every part is deflated
    QByteArray tail;
    const bool sheet = name == "xl/worksheets/sheet1.xml";
    at = inflate_from(file, data, [&](const char* bytes, int size) {
      if (!sheet) return;
      tail.append(bytes, size);
      if (tail.size() > 64) tail.remove(0, tail.size() - 64);
    });
    if (at < 0) return false;
    if (sheet) return tail.trimmed().endsWith("</worksheet>");
    // A part's data may be followed by a descriptor of its sizes.
    if (le16(head + 6) & 0x8) {
      unsigned char d[4];
      file.seek(at);
      if (file.read(reinterpret_cast<char*>(d), 4) == 4 && le32(d) == 0x08074b50) at += 4;
      at += 12;
    }
  }
  return false;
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
  if (!sheet_is_whole(file.write_path()))
    throw std::runtime_error("cannot write " + path.toStdString() +
                             ": the workbook came out incomplete (is the disk full?)");
  file.commit();
}

void export_workbook(const QString& path, const QStringList& headings, const TableView& view) {
  const auto count = static_cast<std::size_t>(view.row_count());
  auto progress = dialogs().progress("Writing the workbook", static_cast<std::int64_t>(count));
  write_workbook(
      path, headings, count, [&view](std::size_t r) { return view.read_back(static_cast<int>(r)); },
      [&progress](std::size_t done) { return progress->update(static_cast<std::int64_t>(done)); });
}
