#pragma once

#include <string>
#include <vector>

#include "database/cell_table.h"
#include "database/value.h"

class Connection;

// Sales: the checkout, the reports on them and the dashboard's figures. Each function that
// takes no connection is one action on a connection of its own, committed before it returns;
// failures throw DbError.

// One cart line as sold: the product's id, the quantity and the line total, as the cart holds
// them.
struct SaleLine {
  Value product_id, qty, total;
};

// The local time now, as sales store it ("%Y-%m-%d %H:%M").
std::string sale_time_now();

// Records the cart in one transaction: each line's stock taken from its product and one sales
// row per line, all stamped with the same local time. All of it or nothing.
// What the cashier is told when the server may have kept a sale without saying so.
inline constexpr const char* kSaleUnconfirmed =
    "The server did not confirm this sale. Check Sales Reports before you sell it again.";

// What a checkout recorded: the sales rows' ids, in the cart's order (none where the server
// kept the sale but its answer with them was lost), and the time they were stamped with.
struct RecordedSale {
  std::vector<std::int64_t> ids;
  std::string time;
  bool main_only = false;  // kept on the main server alone: its standby has not confirmed it
  bool already = false;    // recorded before, by an earlier sending of the same cart
};
// `key` names the cart (new_cart_key()) for as long as it is the same cart: a cart sent again
// with its key, whose first sending the server kept, is not recorded twice but told as
// recorded (`already`, with no ids).
RecordedSale record_sale(const std::vector<SaleLine>& lines, const std::string& key = {});
// A new key for a cart, made on this till.
std::string new_cart_key();

// The sold-products report: sale id, product name, quantity, total and date, newest first,
// limited to the days from `from` to `to` where either is given (as date() reads them).
void sold_products(const std::string& from, const std::string& to, CellTable& into);
// Quantity and revenue per category, with two empty columns: category, qty, revenue, '', ''.
void category_summary(CellTable& into);
// Deletes the sales with these ids in one transaction.
void delete_sales(std::vector<Value> ids);

// The dashboard's three figures, as the database sums them (null over no rows).
struct DashboardFigures {
  Value stock, revenue, low_stock;
};
DashboardFigures dashboard_figures(Connection& conn);
