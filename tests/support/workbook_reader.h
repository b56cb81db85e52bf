#pragma once

#include <QString>
#include <string>
#include <vector>

// A cell as the workbook's sheet XML holds it.
struct Cell {
  std::string type;  // "n" for a number, "s"/"inlineStr"/"str" for text
  std::string text;  // the number as written, or the text
  bool operator==(const Cell&) const = default;
};
void PrintTo(const Cell& cell, std::ostream* os);

// Unzips an .xlsx and reads its first worksheet into rows of cells (shared strings resolved).
// Throws when the file is not a readable workbook.
std::vector<std::vector<Cell>> read_workbook(const QString& path);
int worksheet_count(const QString& path);
