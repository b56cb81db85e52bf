#include "ops_pages/pos_page.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "database/barcodes.h"
#include "database/branding.h"
#include "database/products.h"
#include "database/sales.h"
#include "database/standby.h"
#include "database/unconfirmed.h"
#include "main/toolkit/builders.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/failure.h"
#include "main/toolkit/formatting.h"
#include "main/toolkit/guard.h"
#include "main/toolkit/record_page.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/widgets.h"
#include "ops_pages/receipt.h"

using theme::named;

namespace {

constexpr int kTotalColumn = 4;
constexpr const char* kNoProductWithId = "no product on sale has this ID";
constexpr int kQtyColumn = 3;

}  // namespace

POSPage::POSPage(QWidget* parent, QString seller)
    : QFrame(parent), seller_(std::move(seller)), scanner_(scanner_enabled()) {
  setObjectName("POSPage");
  setStyleSheet("#POSPage { background: transparent; }");
  setAccessibleName("Point of sale");

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(20, 20, 20, 20);
  outer->setSpacing(0);

  if (scanner_) barcodes_ = barcodes_kept();
  add_sale_column(outer);
  outer->addSpacing(10);
  add_stock_lookup(outer);
  load_ref();
}

void POSPage::add_sale_column(QHBoxLayout* outer) {
  auto* left = new QVBoxLayout;
  left->setSpacing(0);
  outer->addLayout(left, 1);

  auto* entry_row = new QFrame(this);
  entry_row->setObjectName("entry_row");
  entry_row->setStyleSheet(
      QStringLiteral("#entry_row { background-color: %1; }").arg(theme::kFormFrame));
  auto* grid = new QGridLayout(entry_row);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(0);
  p_id = named(theme::entry(entry_row, "ID", 140), "p_id");
  p_qty = named(theme::entry(entry_row, "Qty", 140), "p_qty");
  auto* add_btn = named(theme::button(entry_row, "Add", 70), "add_btn");
  auto* undo_btn = named(theme::button(entry_row, "Undo", 70, theme::kResetColour), "undo_btn");
  auto* quick_btn =
      named(theme::button(entry_row, "Quick Stock", 80, theme::kRestockColour), "quick_stock_btn");
  theme::form_row(grid, {{p_id, 10}, {p_qty, 10}, {add_btn, 2}, {undo_btn, 2}, {quick_btn, 5}}, 10);
  grid->setColumnStretch(5, 1);
  fold_when_narrow(entry_row, grid);
  left->addWidget(entry_row);
  // Under the entries, the width of the cart: a refusal is read at a glance.
  scan_note = named(theme::label(this, "", theme::arial(13, true), theme::kErrorText), "scan_note");
  scan_note->setWordWrap(true);
  scan_note->setContentsMargins(10, 6, 10, 0);
  scan_note->hide();
  if (scanner_) left->addWidget(scan_note);
  left->addSpacing(10);

  cart_tree =
      named(new TableView(this, {"ID", "Name", "Price", "Qty", "Total"}, 90, "Cart"), "cart_tree");
  left->addWidget(cart_tree, 1);

  total_lbl = named(theme::label(this, "Total: $0.00", theme::arial(24, true)), "total_lbl");
  left->addSpacing(10);
  left->addWidget(total_lbl, 0, Qt::AlignHCenter);
  left->addSpacing(10);

  auto* checkout_btn =
      named(theme::button(this, "COMPLETE CHECKOUT", 0, theme::kUpdateColour), "checkout_btn");
  checkout_btn->setFixedHeight(45);
  left->addWidget(checkout_btn);

  // Each action gives the ID entry back to the scanner first: a box it raises, or one its
  // failure raises, hands the focus back there when it closes.
  const auto action = [this](const char* name, void (POSPage::*run)()) {
    return guarded(name, [this, run] {
      ready_for_scan();
      (this->*run)();
      ready_for_scan();
    });
  };
  connect(add_btn, &QPushButton::clicked, this, action("add_to_cart", &POSPage::add_to_cart));
  connect(undo_btn, &QPushButton::clicked, this, action("undo_last", &POSPage::undo_last));
  connect(quick_btn, &QPushButton::clicked, this,
          action("quick_stock_add", &POSPage::quick_stock_add));
  connect(checkout_btn, &QPushButton::clicked, this, action("checkout", &POSPage::checkout));
  if (scanner_) {
    // A scanner types the code and Return into whichever entry has the focus.
    for (QLineEdit* entry : {p_id, p_qty})
      connect(entry, &QLineEdit::returnPressed, this,
              guarded("add_scanned", [this] { add_scanned(); }));
  }
}

bool scanner_enabled() {
  const QString setting = qEnvironmentVariable(kScannerVariable);
  return !setting.isEmpty() && setting != QLatin1String("0");
}

void POSPage::add_scanned() {
  scan_note->hide();
  scan_note->clear();
  const bool no_qty = p_qty->text().isEmpty();
  if (no_qty) p_qty->setText("1");
  std::optional<QString> refused;
  try {
    refused = add_scanned_line();
  } catch (...) {
    if (no_qty) p_qty->clear();
    refuse_scan("Not added: the database could not be read.");
    throw;
  }
  if (refused) {
    if (no_qty) p_qty->clear();
    return refuse_scan(*refused);
  }
  // Ready for the next scan.
  p_id->clear();
  p_qty->clear();
  p_id->setFocus();
}

// A refused scan keeps its code, selected so the next scan replaces it, and beeps: the cashier
// is looking at the goods, not the screen, and a beep is silent on many machines, so the page
// shows why beside the entries until the next scan.
void POSPage::refuse_scan(const QString& why) {
  scan_note->setText(why);
  scan_note->show();
  announce(scan_note, why);
  p_id->setFocus();
  p_id->selectAll();
  QApplication::beep();
}

void POSPage::box_by_itself(const std::function<void()>& show) {
  if (!scanner_) return show();
  std::optional<ScanKeeper> keeper(std::in_place);
  show();
  const QString held = keeper->held();
  const bool ended = keeper->ended();
  keeper.reset();
  ready_for_scan();
  // The scan the box interrupted goes on where it began, as if the box had never come.
  if (!held.isEmpty()) p_id->insert(held);
  if (ended && !p_id->text().isEmpty()) guard("add_scanned", [this] { add_scanned(); });
}

void POSPage::ready_for_scan() {
  if (scanner_) p_id->setFocus();
}

void POSPage::showEvent(QShowEvent* event) {
  QFrame::showEvent(event);
  ready_for_scan();
}

void POSPage::add_stock_lookup(QHBoxLayout* outer) {
  auto* right = new QFrame(this);
  right->setObjectName("lookup_panel");
  right->setAccessibleName("Stock Lookup");
  right->setFixedWidth(250);
  right->setStyleSheet(
      QStringLiteral("#lookup_panel { background-color: %1; }").arg(theme::kSidebarBackground));
  auto* right_layout = new QVBoxLayout(right);
  right_layout->setContentsMargins(5, 0, 5, 5);
  right_layout->setSpacing(0);
  right_layout->addSpacing(5);
  right_layout->addWidget(theme::label(right, "Stock Lookup", QFont()), 0, Qt::AlignHCenter);
  right_layout->addSpacing(10);
  ref_tree = named(new TableView(right, {"ID", "Name", "Stock"}, 70, "Stock Lookup"), "ref_tree");
  right_layout->addWidget(ref_tree, 1);
  outer->addWidget(right);
}

void POSPage::load_ref() {
  CellTable cells = ref_tree->take_for_reload();
  list_stock_lookup(cells);
  ref_tree->append_table(std::move(cells));
}

// A cart line as a screen reader says it: name, quantity and line total, as the cart shows them.
QString POSPage::spoken_line(int row) const {
  const QStringList cells = cart_tree->display_texts(row);
  return QStringLiteral("%1, quantity %2, line total %3")
      .arg(cells[1], cells[kQtyColumn], cells[kTotalColumn]);
}

void POSPage::add_to_cart() {
  // Nothing on screen tells a refused line from an added one; a screen reader says which.
  std::optional<QString> refused;
  try {
    refused = add_line();
  } catch (...) {
    announce(cart_tree, "Not added: the database could not be read.");
    throw;
  }
  if (refused) announce(cart_tree, QStringLiteral("Not added: %1.").arg(*refused));
}

std::optional<QString> POSPage::add_scanned_line() {
  const std::string typed = p_id->text().toStdString();
  NormalCode normal;
  if (barcodes_) {
    normal = normal_code(typed);
    if (!normal.code.empty())
      if (const auto coded = product_for_code(normal.code)) return add_coded_line(*coded);
  }
  const auto refused = add_line();
  if (!refused) return std::nullopt;
  if (*refused != kNoProductWithId) return QStringLiteral("Not added: %1.").arg(*refused);
  // A maker's code misread (or misprinted) says so: the cashier scans it again or types it.
  if (normal.bad_check_digit) return QString::fromStdString(normal.refused);
  return QStringLiteral("No product has the code %1.").arg(p_id->text());
}

std::optional<QString> POSPage::add_coded_line(const CodedProduct& coded) {
  const std::string id = std::to_string(coded.id);
  if (coded.inside == CodedProduct::Inside::nothing) {
    const auto refused = add_product_line(id, coded.product);
    return refused ? std::optional(QStringLiteral("Not added: %1.").arg(*refused)) : std::nullopt;
  }
  // A scale's code is one line of quantity 1 whose total the code gives: its price, or the
  // weight times the price per kilogram.
  std::int64_t cents = coded.value;
  Value unit_price = cents_text(cents);
  QString spoken_amount;
  if (coded.inside == CodedProduct::Inside::weight_grams) {
    const auto per_kg = price_value(coded.product.price);
    if (!per_kg || !std::isfinite(*per_kg) || std::abs(*per_kg) > 1e13)
      return QStringLiteral("Not added: the price is not a number.");
    cents = weighed_cents(std::llround(*per_kg * 100), coded.value);
    unit_price = coded.product.price;
    spoken_amount = QStringLiteral("%1.%2 kg at %3 per kg, ")
                        .arg(coded.value / 1000)
                        .arg(coded.value % 1000, 3, 10, QLatin1Char('0'))
                        .arg(QString::fromStdString(display_text(coded.product.price)));
  }
  cart_tree->append_rows(
      {{id, coded.product.name, unit_price, std::int64_t{1}, cents_text(cents)}});
  update_total();
  const QStringList cells = cart_tree->display_texts(cart_tree->row_count() - 1);
  announce(cart_tree, QStringLiteral("Added %1, %2line total %3. %4.")
                          .arg(cells[1], spoken_amount, cells[kTotalColumn], total_lbl->text()));
  return std::nullopt;
}

std::optional<QString> POSPage::add_line() {
  const std::string id = p_id->text().toStdString();
  const std::optional<ProductForSale> found = product_for_sale(id);
  if (!found) return QString(kNoProductWithId);
  return add_product_line(id, *found);
}

std::optional<QString> POSPage::add_product_line(const std::string& id,
                                                 const ProductForSale& found) {
  // A quantity beyond 64 bits could never be sold, so it is no quantity at all.
  const auto qty = parse_whole_number(p_qty->text().toStdString());
  if (!qty) return QStringLiteral("the quantity is not a whole number");
  const auto price = price_value(found.price);
  if (!price) return QStringLiteral("the price is not a number");
  const double total = *price * static_cast<double>(*qty);
  if (!std::isfinite(total)) return QStringLiteral("the line total is too large");
  cart_tree->append_rows({{id, found.name, found.price, *qty, two_decimals(total)}});
  update_total();
  announce(cart_tree, QStringLiteral("Added %1. %2.")
                          .arg(spoken_line(cart_tree->row_count() - 1), total_lbl->text()));
  return std::nullopt;
}

void POSPage::update_total() {
  double sum = 0;
  for (int r = 0; r < cart_tree->row_count(); ++r) {
    const std::string line_total = display_text(cart_tree->read_back(r)[kTotalColumn]);
    const auto amount = parse_decimal(line_total);
    if (!amount) throw std::runtime_error("line total is not a number: " + line_total);
    sum += *amount;
  }
  total_lbl->setText(QString::fromStdString("Total: " + money_text(sum, false)));
}

void POSPage::undo_last() {
  if (cart_tree->row_count() == 0)
    return announce(cart_tree, "Nothing to undo: the cart is empty.");
  const QString line = spoken_line(cart_tree->row_count() - 1);
  cart_tree->remove_row(cart_tree->row_count() - 1);
  if (cart_tree->row_count() == 0) cart_key_.clear();  // an emptied cart is a new one
  update_total();
  announce(cart_tree, QStringLiteral("Removed %1. %2.").arg(line, total_lbl->text()));
}

void POSPage::quick_stock_add() {
  const std::string id = p_id->text().toStdString();
  const std::string qty_text = p_qty->text().toStdString();
  if (id.empty() || qty_text.empty()) return;
  const auto failure = failure_of([&] {
    const auto qty = parse_whole_number(qty_text);
    if (!qty) throw std::invalid_argument("not a whole number");
    if (!add_stock(id, *qty)) throw std::invalid_argument("no product has this ID");
  });
  if (failure) {
    dialogs().error("Error", "Check ID/Qty");
    return;
  }
  reload_after_change("load_ref", [this] { load_ref(); });
  dialogs().info("Success", "Stock added.");
}

void POSPage::checkout() {
  const int lines = cart_tree->row_count();
  if (lines == 0) return;
  // What became of a sale the server could not confirm is told before anything more is sold;
  // the cashier then decides about the cart (it may be that very sale), so nothing is sold now.
  const std::vector<SettledChange> settled = settle_unconfirmed_changes();
  for (const SettledChange& change : settled) {
    // Told recorded, the cart's key has done its work: the same cart again is a new sale.
    if (change.kept && change.key == cart_key_) cart_key_.clear();
    const QString what = QString::fromStdString(change.what);
    if (change.unknowable)
      dialogs().error("Error", what + " that the server did not confirm could not be checked. " +
                                   "Check Sales Reports before you sell it again.");
    else if (change.main_only)
      dialogs().warning("Sale Recorded", what + " that the server did not confirm was " +
                                             "recorded on the main server only: its standby " +
                                             "has not confirmed it.");
    else if (change.kept)
      dialogs().info("Success", what + " that the server did not confirm was recorded.");
    else
      dialogs().error("Error", what + " that the server did not confirm was not recorded.");
  }
  if (!settled.empty()) return;
  // One whose lookup cannot reach the server yet may be this very cart, sent again now.
  if (const auto unsettled = unsettled_changes(); !unsettled.empty()) {
    dialogs().error("Error", QString::fromStdString(unsettled.front()) +
                                 " could not be checked yet; nothing was sold.");
    return;
  }
  std::vector<SaleLine> sold;
  for (const Row& line : cart_tree->read_back_all())
    sold.push_back({line[0], line[kQtyColumn], line[kTotalColumn]});
  // The sale's connection is released before any message, so no lock is held while it shows.
  // The cart keeps its key until it is told recorded or emptied, so that no sending of it
  // again (after a lost answer) can record it twice.
  if (cart_key_.empty()) cart_key_ = new_cart_key();
  RecordedSale recorded;
  auto failure = failure_of([&] { recorded = record_sale(sold, cart_key_); });
  if (failure) {
    dialogs().error("Error", *failure);
    return;
  }
  cart_key_.clear();
  if (recorded.main_only)
    dialogs().warning("Sale Recorded", kMainServerOnly);
  else
    dialogs().info("Success", "Sale Recorded");
  // A cart an earlier sending recorded has its receipt from then, or none if its answer was lost.
  if (!recorded.already) issue_receipt_of(recorded);
  cart_tree->remove_rows(0, lines);
  update_total();
  reload_after_change("load_ref", [this] { load_ref(); });
}

void POSPage::issue_receipt_of(const RecordedSale& sale) {
  const ReceiptTarget target = receipt_target_from_environment();
  if (target.kind == ReceiptTarget::Kind::none) return;
  Receipt receipt{{}, QString::fromStdString(sale.time), sale.ids, {}, total_lbl->text(), seller_};
  for (int r = 0; r < cart_tree->row_count(); ++r) {
    const QStringList cells = cart_tree->display_texts(r);
    // The price with two decimals, as the line total has them; a price that is no number as
    // it is stored.
    const auto price = price_value(cart_tree->read_back(r)[2]);
    const QString price_text = price ? QString::fromStdString(two_decimals(*price)) : cells[2];
    receipt.lines.push_back({cells[1], cells[kQtyColumn], price_text, cells[kTotalColumn]});
  }
  // A receipt never changes what the sale recorded: its failure is said once, now or when the
  // print system answers, and the page goes on.
  const auto not_printed = [this](const QString& reason) {
    box_by_itself([&] {
      dialogs().error("Error", "Receipt not printed: " + reason + ". The sale is recorded.");
    });
  };
  const auto failure = failure_of([&] {
    const Value logo = logo_path();
    if (!is_null(logo)) receipt.logo_path = QString::fromStdString(display_text(logo));
    issue_receipt(receipt, target, this, [not_printed](const std::string& reason) {
      not_printed(QString::fromStdString(reason));
    });
  });
  if (failure) not_printed(*failure);
}
