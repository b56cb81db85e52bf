/*
 * Runs the catalogue's reads and writes as named statements, on a connection got anew by each
 * action. Listings and searches fill the caller's CellTable, while smaller lookups unpack rows by
 * column position, so the statements' column order matters here. Single-statement writes go
 * through write_once(); update_product() holds a transaction of its own because it may need a
 * second statement to explain its result.
 */
#include "database/products.h"

#include "database/barcodes.h"
#include "database/database.h"
#include "database/schema.h"
#include "database/statements.h"

void list_products(CellTable& into) { get_connection().query_into(sql::product_listing, {}, into); }

void search_products(const std::string& text, CellTable& into) {
  // "tea" becomes "%tea%", and an empty text "%%", which matches any text. The pattern is passed
  // twice, once for the name and once for the category.
  const std::string pattern = "%" + text + "%";
  get_connection().query_into(sql::product_search, {pattern, pattern}, into);
}

std::vector<std::string> product_categories() {
  std::vector<std::string> names;
  for (const Row& row : get_connection().query(sql::product_categories)) {
    if (is_null(row[0])) continue;
    std::string name = display_text(row[0]);
    if (!name.empty()) names.push_back(std::move(name));
  }
  return names;
}

void add_product(const ProductEntry& entry) {
  write_once(sql::product_add, {entry.name, entry.price, entry.stock, entry.category});
}

ProductUpdate update_product(const Value& id, const ProductEntry& entry,
                             const Value& selected_stock) {
  auto conn = get_connection();
  conn.begin();
  // The stock the user saw is part of the condition: if it was 5 and a sale has made it 4
  // meanwhile, no row changes and the sale's count is not overwritten.
  const int changed = conn.execute(sql::product_update, {entry.name, entry.price, entry.stock,
                                                         entry.category, id, selected_stock});
  // Asked only when nothing changed, and before the commit, to tell a product whose stock moved
  // from one that is gone.
  const bool exists = changed > 0 || !conn.query(sql::product_exists, {id}).empty();
  conn.commit();
  if (changed > 0) return ProductUpdate::updated;
  return exists ? ProductUpdate::stock_moved : ProductUpdate::gone;
}

bool add_stock(const Value& id, std::int64_t amount) {
  return write_once(sql::stock_add, {amount, id}) > 0;
}

void delete_product(const Value& id) { write_once(sql::product_delete, {id}); }

void list_stock_lookup(CellTable& into) {
  get_connection().query_into(sql::stock_lookup, {}, into);
}

std::optional<ProductForSale> product_for_sale(const Value& id) {
  // An ID that is no whole number names no product: the file compares it and finds none, the
  // server would refuse the text outright.
  if (!integer_value(id)) return std::nullopt;
  const auto found = get_connection().query(sql::product_for_sale, {id});
  if (found.empty()) return std::nullopt;
  return ProductForSale{found[0][0], found[0][1]};
}

std::optional<CodedProduct> product_for_code(const std::string& normal) {
  // Empty when the code is not a scale's; then only the whole code can match below.
  const std::optional<ScaleCode> scale = scale_code(normal);
  const std::string none;  // a code no product holds: every kept code has a character
  const auto found = get_connection().query(
      sql::barcode_product,
      {normal, scale ? scale->price_prefix : none, scale ? scale->weight_prefix : none});
  if (found.empty()) return std::nullopt;
  // The whole code first: a product may keep a scale's full code as its own.
  const Row* row = &found[0];
  // More than one row can come back, as the query is given the whole code and both prefixes;
  // without an exact match the first row stands.
  for (const Row& r : found)
    if (std::get<std::string>(r[0]) == normal) row = &r;
  CodedProduct coded{std::get<std::int64_t>((*row)[1]), {(*row)[2], (*row)[3]}};
  const std::string& code = std::get<std::string>((*row)[0]);
  // A match by prefix means the rest of the code holds an amount, and which prefix matched tells
  // cents from grams. A product found by its whole code keeps `inside` at nothing and `value` at
  // 0.
  if (scale && code != normal) {
    coded.inside = code == scale->price_prefix ? CodedProduct::Inside::price_cents
                                               : CodedProduct::Inside::weight_grams;
    coded.value = scale->value;
  }
  return coded;
}

void list_products_with_codes(CellTable& into) {
  get_connection().query_into(sql::product_listing_coded, {}, into);
}

void search_products_with_codes(const std::string& text, CellTable& into) {
  const std::string pattern = "%" + text + "%";
  get_connection().query_into(sql::product_search_coded, {pattern, pattern}, into);
}

std::optional<CodeHolder> barcode_holder(const std::string& code) {
  const auto found = get_connection().query(sql::barcode_holder, {code});
  if (found.empty()) return std::nullopt;
  return CodeHolder{std::get<std::int64_t>(found[0][0]), found[0][1]};
}

// Writes first and looks for a holder only after a refusal, so two tills adding the same code
// cannot both pass a check made beforehand. An empty result means the code was added.
std::optional<CodeHolder> add_barcode(std::int64_t product_id, const std::string& code) {
  try {
    write_once(sql::barcode_add, {product_id, code});
  } catch (const DbError& e) {
    // Another till gave it to a product meanwhile: a code names one product.
    if (!e.unique_violation()) throw;
    // The holder may have lost the code between the refusal and this lookup; then there is no one
    // to name and the original error goes on.
    if (auto holder = barcode_holder(code)) return holder;
    throw;
  }
  return std::nullopt;
}

void remove_barcode(std::int64_t product_id, const std::string& code) {
  write_once(sql::barcode_remove, {product_id, code});
}

bool barcodes_kept() {
  auto conn = get_connection();
  return shop_has_barcodes(conn);
}

// An integer 3 gives 3.0 and a text goes through parse_decimal(); a null price gives no value, not
// zero.
std::optional<double> price_value(const Value& price) {
  if (auto d = std::get_if<double>(&price)) return *d;
  if (auto i = std::get_if<std::int64_t>(&price)) return static_cast<double>(*i);
  if (auto s = std::get_if<std::string>(&price)) return parse_decimal(*s);
  return std::nullopt;
}

std::vector<Row> products_for_labels(std::int64_t after, std::int64_t last,
                                     const std::optional<std::string>& category, bool with_codes,
                                     std::int64_t limit) {
  // The category takes the third place and moves the limit to the fourth, so the parameter lists
  // differ as well as the statements. To page through the products, pass the last id received as
  // the next `after`, which is itself excluded.
  if (category)
    return get_connection().query(
        with_codes ? sql::label_products_in_category_coded : sql::label_products_in_category,
        {after, last, *category, limit});
  return get_connection().query(with_codes ? sql::label_products_coded : sql::label_products,
                                {after, last, limit});
}
