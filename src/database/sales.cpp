#include "database/sales.h"

#include <QDateTime>
#include <algorithm>
#include <charconv>

#include "database/database.h"
#include "database/pg_values.h"
#include "database/standby.h"
#include "database/statements.h"
#include "database/unconfirmed.h"

namespace {

// The server takes the cart in three statements instead of two per line, so a till's sale costs
// it a fraction of the work; the values are converted as each line's statements would convert
// them.
std::vector<std::int64_t> record_on_server(Connection& conn, const std::vector<SaleLine>& lines,
                                           const std::string& time) {
  pg::ArrayText ids, qtys, totals, dates;
  for (const SaleLine& line : lines) {
    ids.add(pg::bigint_text(line.product_id));
    qtys.add(pg::bigint_text(line.qty));
    totals.add(pg::double_text(line.total));
    dates.add_quoted(time);
  }
  std::vector<std::int64_t> recorded;
  for (const Row& row : conn.execute_transaction(
           {{sql::sale_lock_cart, {ids.done()}},
            {sql::sale_stock_cart, {ids.done(), qtys.done()}},
            {sql::sale_insert_cart, {ids.done(), qtys.done(), totals.done(), dates.done()}}}))
    recorded.push_back(std::get<std::int64_t>(row.at(0)));
  return recorded;
}

// The cart's total as the till shows it, two decimals, for a message about the sale.
std::string cart_total_text(const std::vector<SaleLine>& lines) {
  double sum = 0;
  for (const SaleLine& line : lines) sum += real_value(line.total).value_or(0);
  char buffer[64];
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, sum, std::chars_format::fixed, 2);
  (void)ec;
  return std::string(buffer, end);
}

}  // namespace

std::string sale_time_now() {
  return QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm").toStdString();
}

std::string new_cart_key() { return "cart-" + pg::new_token(); }

RecordedSale record_sale(const std::vector<SaleLine>& lines, const std::string& key) {
  RecordedSale sale{{}, sale_time_now()};
  auto conn = get_connection();
  if (conn.engine() == Engine::server) {
    try {
      if (!key.empty()) conn.name_next_change(key);
      sale.ids = record_on_server(conn, lines, sale.time);
    } catch (const DbError& e) {
      // The server holds the cart's key already: an earlier sending of it was kept.
      if (e.unique_violation() && !key.empty() &&
          std::get<std::int64_t>(get_connection().query(sql::commit_token_kept, {key})[0][0])) {
        sale.already = true;
        return sale;
      }
      if (e.kind() != DbFailure::unconfirmed) throw;
      name_unconfirmed_change("The sale of " + sale.time.substr(11) + " for $" +
                              cart_total_text(lines));
      throw DbError(e.kind(), kSaleUnconfirmed);
    }
    std::sort(sale.ids.begin(), sale.ids.end());
    sale.main_only = last_change_on_main_only();
    return sale;
  }
  conn.begin();
  for (const SaleLine& line : lines) {
    conn.execute(sql::sale_stock_line, {line.qty, line.product_id});
    conn.execute(sql::sale_insert_line, {line.product_id, line.qty, line.total, sale.time});
    sale.ids.push_back(std::get<std::int64_t>(conn.query(sql::sale_line_id)[0][0]));
  }
  conn.commit();
  return sale;
}

void sold_products(const std::string& from, const std::string& to, CellTable& into) {
  auto conn = get_connection();
  if (!from.empty() && !to.empty())
    conn.query_into(sql::sold_between, {from, to}, into);
  else if (!from.empty())
    conn.query_into(sql::sold_from, {from}, into);
  else if (!to.empty())
    conn.query_into(sql::sold_to, {to}, into);
  else
    conn.query_into(sql::sold_all, {}, into);
}

void category_summary(CellTable& into) {
  get_connection().query_into(sql::category_summary, {}, into);
}

void delete_sales(std::vector<Value> ids) {
  // In the order of the table's keys, not of the report's dates: neighbouring keys share
  // pages, so a large delete reads and writes each page once instead of at random.
  std::stable_sort(ids.begin(), ids.end(), [](const Value& a, const Value& b) {
    const auto* x = std::get_if<std::int64_t>(&a);
    const auto* y = std::get_if<std::int64_t>(&b);
    return x && (!y || *x < *y);
  });
  auto conn = get_connection();
  conn.begin();
  std::vector<Value> param(1);
  for (Value& id : ids) {
    param[0] = std::move(id);
    conn.execute(sql::sale_delete, param);
  }
  conn.commit();
}

DashboardFigures dashboard_figures(Connection& conn) {
  DashboardFigures figures;
  figures.stock = conn.query(sql::stock_sum)[0][0];
  figures.revenue = conn.query(sql::revenue_sum)[0][0];
  figures.low_stock = conn.query(sql::low_stock_count)[0][0];
  return figures;
}
