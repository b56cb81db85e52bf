#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <string>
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

// How long the print system has to take a job before the receipt counts as not printed.
inline constexpr int kPrinterAnswerMs = 5000;

// Told, later, with the reason, when a print job was refused or not answered.
using ReceiptNotPrinted = std::function<void(const std::string& reason)>;

// Writes the receipt's PDF file whole, or hands it to the print system without waiting for
// the answer: a job refused or not taken within kPrinterAnswerMs calls `not_printed` from the
// event loop, unless `owner` is gone by then. Throws with the reason when the receipt cannot
// be made or the folder cannot take it.
void issue_receipt(const Receipt& receipt, const ReceiptTarget& target, QObject* owner,
                   const ReceiptNotPrinted& not_printed);
