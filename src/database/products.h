#pragma once

#include <optional>
#include <string>
#include <vector>

#include "database/cell_table.h"
#include "database/value.h"

// The catalogue: each function is one action on a connection of its own, committed before it
// returns; failures throw DbError. Entry texts are passed as typed and stored as the columns
// convert them.

struct ProductEntry {
  Value name, price, stock, category;
};

// Products in use, by id: id, name, price, stock, category.
void list_products(CellTable& into);
// Products in use whose name or category holds `text` (LIKE, % and _ as typed).
void search_products(const std::string& text, CellTable& into);
// The distinct non-empty categories of the products in use, as displayed, unsorted.
std::vector<std::string> product_categories();
void add_product(const ProductEntry& entry);

enum class ProductUpdate { updated, stock_moved, gone };
// Replaces the product's fields, provided its stock is still `selected_stock`.
ProductUpdate update_product(const Value& id, const ProductEntry& entry,
                             const Value& selected_stock);
// Adds `amount` to the product's stock; false when no product has this id.
bool add_stock(const Value& id, std::int64_t amount);
// Marks the product deleted; it stays in the table for the sales that name it.
void delete_product(const Value& id);

// The point of sale's lookup: id, name, stock of the products in use.
void list_stock_lookup(CellTable& into);
// The name and price of the product in use with this id, as stored.
struct ProductForSale {
  Value name, price;
};
std::optional<ProductForSale> product_for_sale(const Value& id);
// The product a scanned code names: by one of its barcodes, or a scale's code by the prefix
// kept for its product, with the price in cents or the weight in grams the code holds.
struct CodedProduct {
  std::int64_t id = 0;
  ProductForSale product;
  enum class Inside { nothing, price_cents, weight_grams } inside = Inside::nothing;
  std::int64_t value = 0;
};
// `normal` is a code as normal_code() keeps it. Only where the shop keeps barcodes.
std::optional<CodedProduct> product_for_code(const std::string& normal);
// Whether the shop keeps barcodes (their table was made).
bool barcodes_kept();
// The listing and the search with a sixth column: each product's barcodes, comma-separated.
void list_products_with_codes(CellTable& into);
void search_products_with_codes(const std::string& text, CellTable& into);
// The product that holds a code (kept form), with its name.
struct CodeHolder {
  std::int64_t id = 0;
  Value name;
};
std::optional<CodeHolder> barcode_holder(const std::string& code);
// Gives `code` to a product; the product that holds it already, when one does.
std::optional<CodeHolder> add_barcode(std::int64_t product_id, const std::string& code);
void remove_barcode(std::int64_t product_id, const std::string& code);
// A stored price as a number: reals and integers as they are, text only when it reads as a
// decimal number.
std::optional<double> price_value(const Value& price);

// Shelf labels: up to `limit` products in use with `after` < id <= `last`, in `category` when
// one is given, by id: id, name, price, and `with_codes`, the first maker's code it keeps
// (EAN-13 or EAN-8 as kept, or null).
std::vector<Row> products_for_labels(std::int64_t after, std::int64_t last,
                                     const std::optional<std::string>& category, bool with_codes,
                                     std::int64_t limit);
