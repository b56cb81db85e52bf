#pragma once

#include <QString>
#include <cstdint>
#include <vector>

// The customer's receipt of a sale, printed on the shop's receipt printer or kept as a PDF
// file, where the installation asks for it.

// Where receipts go, from the setting KARVEL_RECEIPTS: nowhere (unset or empty); a print queue
// ("printer:NAME", or "printer:" for the system's default printer); or else a folder that
// keeps each as receipt-{first sale id}.pdf.
inline constexpr const char* kReceiptsVariable = "KARVEL_RECEIPTS";
struct ReceiptTarget {
  enum class Kind { none, printer, folder } kind = Kind::none;
  QString name;  // the queue (empty: the default one) or the folder
};
ReceiptTarget receipt_target_from_environment();

// One sale as the receipt shows it; the texts are the cart's as it was sold.
struct Receipt {
  struct Line {
    QString name, qty, price, total;
  };
  QString logo_path;  // empty without a logo
  QString time;       // the sales' stored time
  std::vector<std::int64_t> sale_ids;
  std::vector<Line> lines;
  QString total;  // the till's total, "Total: $12.50"
  QString seller;
};

// Hands the receipt to the print system, or writes its PDF file whole; never waits for the
// paper. Throws with the reason when the queue or the folder cannot take it.
void issue_receipt(const Receipt& receipt, const ReceiptTarget& target);
