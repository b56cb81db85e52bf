#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Shelf labels: a PDF of labels, each with the product's name, its price and a barcode a till's
// scanner types back: the product's own EAN-13, UPC-A or EAN-8 where it keeps one, the Code 128
// of its ID otherwise.

enum class LabelLayout {
  a4_3x8,       // 24 labels of 70 x 37 mm on an A4 sheet
  letter_3x10,  // 30 labels of 66.7 x 25.4 mm on a Letter sheet
  roll_50x30,   // one 50 x 30 mm label per page
};

// The layout a name on the command line means: "a4-3x8", "letter-3x10" or "roll-50x30".
std::optional<LabelLayout> label_layout_named(std::string_view name);

// A run of IDs, both ends included.
struct IdRange {
  std::int64_t first = 0, last = 0;
  bool operator==(const IdRange&) const = default;
};
// "1,5-9" as its runs, in the order written; nothing when it is not such a list of whole
// numbers of 1 or more, each range's start no greater than its end.
std::optional<std::vector<IdRange>> id_list(std::string_view text);
// The runs as a list is written: "7, 12-15".
std::string id_list_text(const std::vector<IdRange>& ranges);

struct LabelChoice {
  std::vector<IdRange> ids{};             // empty: every product in use
  std::optional<std::string> category{};  // only the products of this category
  int copies = 1;                         // labels of each product, side by side
  LabelLayout layout = LabelLayout::a4_3x8;
  bool id_codes = false;  // the ID's Code 128 even where a product keeps a maker's code
};

struct LabelsWritten {
  std::int64_t labels = 0;
  std::vector<IdRange> missing;  // asked-for IDs that no product in use has
};

// Writes the labels of the chosen products in use, by ID (or in the order the runs are
// written), to `path` through a temporary file: the PDF is in place whole or not at all.
// Throws std::runtime_error "no product to print" when the choice finds none, DbError and the
// writing's failures with their reasons.
LabelsWritten write_shelf_labels(const QString& path, const LabelChoice& choice);
