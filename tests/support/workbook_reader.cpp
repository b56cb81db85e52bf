/*
 * Lets tests compare a saved .xlsx with expected cells, using libzip to unpack it and Qt's stream
 * reader to parse the XML. Shared strings are loaded first, because sheet cells refer to them by
 * index; the first sheet is then read in one pass. The archive handle closes itself on each way
 * out, exceptions included.
 */
#include "support/workbook_reader.h"

#include <zip.h>

#include <QXmlStreamReader>
#include <memory>
#include <ostream>
#include <stdexcept>

void PrintTo(const Cell& cell, std::ostream* os) { *os << cell.type << ":" << cell.text; }

namespace {

using Archive = std::unique_ptr<zip_t, decltype(&zip_discard)>;

Archive open_archive(const QString& path) {
  int error = 0;
  zip_t* archive = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &error);
  if (!archive) throw std::runtime_error("not a zip archive: " + path.toStdString());
  return Archive(archive, &zip_discard);
}

QByteArray read_entry(zip_t* archive, const char* name, bool required = true) {
  zip_stat_t st;
  if (zip_stat(archive, name, 0, &st) != 0) {
    if (required) throw std::runtime_error(std::string("missing entry ") + name);
    return {};
  }
  QByteArray data(static_cast<qsizetype>(st.size), '\0');
  zip_file_t* file = zip_fopen(archive, name, 0);
  if (!file) throw std::runtime_error(std::string("cannot open entry ") + name);
  // A failed read gives -1, which also differs from the size and so throws below. The entry is
  // closed before that check so the throw cannot leak it.
  const auto n = zip_fread(file, data.data(), st.size);
  zip_fclose(file);
  if (n != static_cast<zip_int64_t>(st.size)) throw std::runtime_error("short read");
  return data;
}

// Turns the letters of a reference into a zero-based column, counting A as 1 and stopping at the
// first digit: "AB12" gives 1, then 1 * 26 + 2 = 28, so 27.
int column_of(const QString& ref) {
  int col = 0;
  for (QChar c : ref) {
    if (!c.isLetter()) break;
    col = col * 26 + (c.unicode() - 'A' + 1);
  }
  return col - 1;
}

}  // namespace

std::vector<std::vector<Cell>> read_workbook(const QString& path) {
  Archive archive = open_archive(path);
  std::vector<std::string> shared;
  {
    // The entry is optional: without it the list stays empty, which matters only to cells of type
    // "s".
    QXmlStreamReader xml(read_entry(archive.get(), "xl/sharedStrings.xml", false));
    std::string current;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == u"si") current.clear();
      // One item may hold several text runs, so they are joined until the item ends.
      if (xml.isStartElement() && xml.name() == u"t")
        current += xml.readElementText().toStdString();
      if (xml.isEndElement() && xml.name() == u"si") shared.push_back(current);
    }
  }
  std::vector<std::vector<Cell>> rows;
  QXmlStreamReader xml(read_entry(archive.get(), "xl/worksheets/sheet1.xml"));
  Cell cell;
  int column = 0;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"row") rows.emplace_back();
    if (xml.isStartElement() && xml.name() == u"c") {
      cell = {};
      cell.type = xml.attributes().value("t").toString().toStdString();
      // A cell without a type attribute is a number by the format's default.
      if (cell.type.empty()) cell.type = "n";
      column = column_of(xml.attributes().value("r").toString());
    }
    if (xml.isStartElement() && (xml.name() == u"v" || xml.name() == u"t")) {
      const std::string text = xml.readElementText().toStdString();
      // For type "s" the text is an index into the shared list; at() throws if it is out of range.
      cell.text = cell.type == "s" ? shared.at(std::stoul(text)) : text;
    }
    if (xml.isEndElement() && xml.name() == u"c") {
      auto& row = rows.back();
      // Sheets may leave out empty cells. With only A1 and C1 present, the row grows to 3 and the
      // middle cell keeps an empty type.
      if (static_cast<int>(row.size()) <= column) row.resize(static_cast<std::size_t>(column) + 1);
      row[static_cast<std::size_t>(column)] = cell;
    }
  }
  // Malformed XML also ends the loop, so it is told apart from a normal end here.
  if (xml.hasError()) throw std::runtime_error(xml.errorString().toStdString());
  return rows;
}

int worksheet_count(const QString& path) {
  Archive archive = open_archive(path);
  int count = 0;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive.get(), 0); ++i) {
    const std::string name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
    // rfind from position 0 matches only at the start of the name.
    if (name.rfind("xl/worksheets/sheet", 0) == 0) ++count;
  }
  return count;
}
