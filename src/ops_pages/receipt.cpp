#include "ops_pages/receipt.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <stdexcept>

#include "database/staged_file.h"

namespace {

// An 80 mm roll prints 72 mm: 4 mm of margin each side, and as much above and below.
constexpr double kRollMm = 80;
constexpr double kMarginMm = 4;
constexpr double kPrintedMm = kRollMm - 2 * kMarginMm;

// DejaVu Sans has the letters of the shop's names (accents, Cyrillic, Greek).
QFont receipt_font(double points, bool bold = false) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPointSizeF(points);
  font.setBold(bold);
  return font;
}

// Lays the receipt out on `device` from the top of its printable area; with no painter it
// only measures. Returns the height used, in device pixels.
double lay_out(const Receipt& r, QPaintDevice& device, QPainter* painter) {
  const double px_per_mm = device.logicalDpiY() / 25.4;
  const double width = kPrintedMm * px_per_mm;
  double y = 0;
  const auto text = [&](const QString& words, const QFont& font, int align) {
    const QFontMetricsF metrics(font, &device);
    const QRectF box =
        metrics.boundingRect(QRectF(0, y, width, 1e6), align | Qt::TextWordWrap, words);
    if (painter) {
      painter->setFont(font);
      painter->drawText(QRectF(0, y, width, box.height()), align | Qt::TextWordWrap, words);
    }
    y += box.height();
  };
  const auto rule = [&] {
    y += 1.5 * px_per_mm;
    if (painter) painter->drawLine(QPointF(0, y), QPointF(width, y));
    y += 1.5 * px_per_mm;
  };
  const QFont body = receipt_font(9);

  const QImage logo(r.logo_path);
  if (!r.logo_path.isEmpty() && !logo.isNull()) {
    const QSizeF fitted =
        QSizeF(logo.size()).scaled(40 * px_per_mm, 20 * px_per_mm, Qt::KeepAspectRatio);
    if (painter)
      painter->drawImage(QRectF((width - fitted.width()) / 2, y, fitted.width(), fitted.height()),
                         logo);
    y += fitted.height() + 2 * px_per_mm;
  }
  text(QStringLiteral("RECEIPT"), receipt_font(13, true), Qt::AlignHCenter);
  text(r.time, body, Qt::AlignHCenter);
  QStringList ids;
  for (std::int64_t id : r.sale_ids) ids << QString::number(id);
  text((ids.size() == 1 ? QStringLiteral("Sale ") : QStringLiteral("Sales ")) + ids.join(", "),
       body, Qt::AlignHCenter);
  rule();
  for (const Receipt::Line& line : r.lines) {
    text(line.name, body, Qt::AlignLeft);
    const double row = y;
    text(line.qty + QStringLiteral(" x ") + line.price, body, Qt::AlignLeft);
    y = row;
    text(line.total, body, Qt::AlignRight);
  }
  rule();
  text(r.total, receipt_font(11, true), Qt::AlignRight);
  y += 2 * px_per_mm;
  text(QStringLiteral("Served by ") + r.seller, body, Qt::AlignLeft);
  return y;
}

// Sizes the page to the receipt and paints it; false when the device would not start.
bool paint(const Receipt& receipt, QPagedPaintDevice& device) {
  const double px_per_mm = device.logicalDpiY() / 25.4;
  const double height_mm = lay_out(receipt, device, nullptr) / px_per_mm + 2 * kMarginMm + 1;
  device.setPageLayout(QPageLayout(
      QPageSize(QSizeF(kRollMm, height_mm), QPageSize::Millimeter), QPageLayout::Portrait,
      QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter));
  QPainter painter;
  if (!painter.begin(&device)) return false;
  lay_out(receipt, device, &painter);
  return painter.end();
}

void print(const Receipt& receipt, const QString& queue) {
  const QPrinterInfo info =
      queue.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(queue);
  if (info.isNull())
    throw std::runtime_error(queue.isEmpty() ? "no default printer is set up"
                                             : "there is no printer " + queue.toStdString());
  QPrinter printer(info, QPrinter::HighResolution);
  printer.setDocName(QStringLiteral("Receipt"));
  if (!paint(receipt, printer))
    throw std::runtime_error("the printer " + info.printerName().toStdString() +
                             " did not take the receipt");
}

void write_pdf(const Receipt& receipt, const QString& folder) {
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    writer.setTitle(QStringLiteral("Receipt"));
    if (!paint(receipt, writer)) throw std::runtime_error("the receipt could not be drawn");
  }
  // A receipt already there (a sale number given again after a restore) is never replaced:
  // the new one carries its time too.
  const QString first = QString::number(receipt.sale_ids.front());
  QString path = folder + QStringLiteral("/receipt-%1.pdf").arg(first);
  const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1; QFileInfo::exists(path); ++n)
    path = folder + QStringLiteral("/receipt-%1-%2%3.pdf")
                        .arg(first, stamp, n > 1 ? QStringLiteral("-%1").arg(n) : QString());
  StagedFile file(path, StagedFile::Access::Export);
  file.write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  file.commit();
}

}  // namespace

ReceiptTarget receipt_target_from_environment() {
  const QString setting = qEnvironmentVariable(kReceiptsVariable);
  if (setting.isEmpty()) return {};
  if (setting.startsWith(QStringLiteral("printer:")))
    return {ReceiptTarget::Kind::printer, setting.mid(8)};
  return {ReceiptTarget::Kind::folder, setting};
}

void issue_receipt(const Receipt& receipt, const ReceiptTarget& target) {
  if (target.kind == ReceiptTarget::Kind::none) return;
  if (receipt.sale_ids.empty())
    throw std::runtime_error("the server kept the sale but its numbers were lost on the way");
  if (target.kind == ReceiptTarget::Kind::printer)
    print(receipt, target.name);
  else
    write_pdf(receipt, target.name);
}
