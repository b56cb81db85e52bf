/*
 * Reads the CSV line by line inside one transaction, normalises each code and inserts it unless a
 * product already holds it. A line that fails a check is noted in result.bad and the loop goes on,
 * so one run reports all the bad lines. Whether the transaction is committed is decided only after
 * the last line.
 */
#include "database/barcode_import.h"

#include <QFile>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "database/barcodes.h"
#include "database/connection.h"
#include "database/database.h"
#include "database/schema.h"
#include "database/statements.h"

namespace {

// The fields of one CSV line: commas between them, a field in double quotes may hold commas
// and "" for a quote. Nothing when a quote is left open.
std::optional<std::vector<std::string>> csv_fields(const std::string& line) {
  // Starts with one empty field and adds one per comma outside quotes: 7,"a,b" gives the two
  // fields 7 and a,b.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      // Has to be tested before the closing quote; the extra ++i skips the second quote of the
      // pair, which would otherwise end the field.
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        fields.back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  if (quoted) return std::nullopt;
  return fields;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  const auto first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

}  // namespace

BarcodeImport import_barcodes(const std::string& csv_path, bool skip_bad) {
  QFile file(QFile::decodeName(csv_path.c_str()));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(csv_path + ": " + file.errorString().toStdString());
  BarcodeImport result;
  Connection conn = get_connection();
  conn.begin();
  // Made inside the transaction, so an import that is given up does not leave a new table behind.
  make_barcodes_table(conn);
  // Which line gave a code to which product, for a code the file gives twice.
  std::unordered_map<std::string, std::pair<std::int64_t, std::int64_t>> given;
  std::int64_t number = 0;
  while (!file.atEnd()) {
    std::string line = file.readLine().toStdString();
    // Counted before blank lines are skipped, so the numbers in the messages match the file.
    ++number;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    if (trimmed(line).empty()) continue;
    const auto bad = [&](const std::string& why) {
      result.bad.push_back("line " + std::to_string(number) + ": " + why);
    };
    const auto fields = csv_fields(line);
    if (!fields || fields->size() != 2) {
      bad("two columns are needed: the product's ID and its code");
      continue;
    }
    const std::string id_text = trimmed((*fields)[0]);
    const auto id = parse_whole_number(id_text);
    // A first line that names its columns is a header.
    if (!id && number == 1) continue;
    if (!id) {
      bad("the product ID " + id_text + " is not a whole number");
      continue;
    }
    const NormalCode normal = normal_code(trimmed((*fields)[1]));
    if (!normal.refused.empty()) {
      bad(normal.refused);
      continue;
    }
    // Looked up before the insert, so an unknown ID is reported by its line instead of surfacing
    // as a database error.
    if (conn.query(sql::product_for_sale, {*id}).empty()) {
      bad("no product on sale has the ID " + id_text);
      continue;
    }
    if (const auto it = given.find(normal.code); it != given.end()) {
      if (it->second.first != *id)
        bad("the barcode " + normal.code + " is given to the product " +
            std::to_string(it->second.first) + " on line " + std::to_string(it->second.second));
      continue;
    }
    given.emplace(normal.code, std::pair(*id, number));
    // One changed row means the code was free. Otherwise it is held already, and the holder
    // decides between a harmless repeat and a conflict.
    if (conn.execute(sql::barcode_add_unless_held, {*id, normal.code}) == 1) {
      ++result.added;
      continue;
    }
    const auto holder = conn.query(sql::barcode_holder, {normal.code});
    if (!holder.empty() && holder[0][0] == Value(*id)) {
      ++result.kept_already;
    } else {
      bad("the barcode " + normal.code + " belongs to " +
          (holder.empty()
               ? std::string("another product")
               : display_text(holder[0][1]) + " (ID " + display_text(holder[0][0]) + ")"));
    }
  }
  // Nothing is kept unless committed: all or nothing.
  if (!result.bad.empty() && !skip_bad) {
    // The inserts made so far are dropped with the uncommitted transaction, so the counts must not
    // claim them.
    result.added = 0;
    result.kept_already = 0;
    return result;
  }
  // With skip_bad set the good lines are kept, and result.bad still lists the others.
  conn.commit();
  return result;
}
