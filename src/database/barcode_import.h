#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A catalogue's codes from a CSV file of two columns, product ID and code (a header line
// optional), added in one transaction.
struct BarcodeImport {
  std::int64_t added = 0;
  std::int64_t kept_already = 0;  // the product held the code before
  std::vector<std::string> bad;   // "line 7: why", every line refused
};

// Adds every code, or, when a line is bad and `skip_bad` is not set, none (the result then
// names every bad line and `added` is 0). Throws when the file cannot be read or the database
// fails.
BarcodeImport import_barcodes(const std::string& csv_path, bool skip_bad);
