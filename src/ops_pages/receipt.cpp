#include "ops_pages/receipt.h"

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTextLayout>
#include <QTimer>
#include <optional>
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

// Lays `words` out from `y` in lines `width` wide, breaking inside a word longer than a line so
// nothing runs off the roll; paints them when there is a painter. Returns the height used.
double wrapped(const QString& words, const QFont& font, Qt::Alignment align, double y, double width,
               QPaintDevice& device, QPainter* painter) {
  QString text = words;
  text.replace('\n', QChar::LineSeparator);
  QTextLayout layout(text, font, &device);
  QTextOption option(align);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  double height = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, height));
    height += line.height();
  }
  layout.endLayout();
  if (painter) layout.draw(painter, QPointF(0, y));
  return height;
}

// Lays the receipt out on `device` from the top of its printable area; with no painter it
// only measures. Returns the height used, in device pixels.
double lay_out(const Receipt& r, QPaintDevice& device, QPainter* painter) {
  const double px_per_mm = device.logicalDpiY() / 25.4;
  const double width = kPrintedMm * px_per_mm;
  double y = 0;
  const auto text = [&](const QString& words, const QFont& font, Qt::Alignment align) {
    y += wrapped(words, font, align, y, width, device, painter);
  };
  const auto rule = [&] {
    y += 1.5 * px_per_mm;
    if (painter) painter->drawLine(QPointF(0, y), QPointF(width, y));
    y += 1.5 * px_per_mm;
  };
  const QFont body = receipt_font(9);
  const QFontMetricsF body_metrics(body, &device);

  const QImage logo = r.logo_path.isEmpty() ? QImage() : QImage(r.logo_path);
  if (!logo.isNull()) {
    const QSizeF fitted =
        QSizeF(logo.size()).scaled(40 * px_per_mm, 20 * px_per_mm, Qt::KeepAspectRatio);
    // Scaled to the dots it covers: a camera's picture would otherwise go into every receipt
    // whole.
    if (painter)
      painter->drawImage(
          QRectF((width - fitted.width()) / 2, y, fitted.width(), fitted.height()),
          logo.scaled(fitted.toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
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
    const QString each = line.qty + QStringLiteral(" x ") + line.price;
    // The line total beside quantity x price where both fit with a gap, else on its own line.
    const bool beside = body_metrics.horizontalAdvance(each) + 3 * px_per_mm +
                            body_metrics.horizontalAdvance(line.total) <=
                        width;
    const double row = y;
    text(each, body, Qt::AlignLeft);
    if (beside) y = row;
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

// The receipt as a PDF on a roll 80 mm wide, at the resolution the roll's printers have.
QByteArray pdf_of(const Receipt& receipt) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setResolution(300);
  writer.setTitle(QStringLiteral("Receipt"));
  if (!paint(receipt, writer)) throw std::runtime_error("the receipt could not be drawn");
  return bytes;
}

// What `lp` said on standard error, as the reason: its last line without the command's name.
std::string reason_of(QProcess& lp) {
  const QStringList said =
      QString::fromLocal8Bit(lp.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
  QString reason = said.isEmpty() ? QString() : said.last().trimmed();
  for (const QString& prefix : {QStringLiteral("lp: "), QStringLiteral("Error - ")})
    if (reason.startsWith(prefix)) reason = reason.mid(prefix.size());
  while (reason.endsWith('.')) reason.chop(1);
  if (reason.isEmpty())
    return "the print system refused it (lp ended with " + std::to_string(lp.exitCode()) + ")";
  return reason.toStdString();
}

// Hands the PDF to the print system through `lp`, a process of its own, so a print server
// that does not answer holds that process and never the till.
void print(const Receipt& receipt, const QString& queue, QObject* owner,
           const ReceiptNotPrinted& not_printed) {
  const QByteArray pdf = pdf_of(receipt);
  auto* lp = new QProcess(owner);
  const auto end = [lp, not_printed](const std::optional<std::string>& reason) {
    if (lp->property("ended").toBool()) return;
    lp->setProperty("ended", true);
    lp->disconnect();
    if (lp->state() == QProcess::NotRunning) {
      lp->deleteLater();
    } else {
      QObject::connect(lp, &QProcess::finished, lp, &QObject::deleteLater);
      lp->kill();
    }
    if (reason) not_printed(*reason);
  };
  QObject::connect(lp, &QProcess::started, lp, [lp, pdf] {
    lp->write(pdf);
    lp->closeWriteChannel();
  });
  QObject::connect(lp, &QProcess::finished, lp, [lp, end](int code, QProcess::ExitStatus status) {
    if (status == QProcess::NormalExit && code == 0)
      end(std::nullopt);
    else
      end(reason_of(*lp));
  });
  QObject::connect(lp, &QProcess::errorOccurred, lp, [end](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart)
      end("the print command lp could not be started; is cups-client installed?");
  });
  // Tied to the process: a job ended before the deadline takes its timer with it.
  QTimer::singleShot(kPrinterAnswerMs, lp, [end] { end("the printer did not answer"); });
  QStringList arguments{QStringLiteral("-t"), QStringLiteral("Receipt")};
  if (!queue.isEmpty()) arguments << QStringLiteral("-d") << queue;
  lp->start(QStringLiteral("lp"), arguments);
}

void write_pdf(const Receipt& receipt, const QString& folder) {
  const QByteArray bytes = pdf_of(receipt);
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

void issue_receipt(const Receipt& receipt, const ReceiptTarget& target, QObject* owner,
                   const ReceiptNotPrinted& not_printed) {
  if (target.kind == ReceiptTarget::Kind::none) return;
  if (receipt.sale_ids.empty())
    throw std::runtime_error("the server kept the sale but its numbers were lost on the way");
  if (target.kind == ReceiptTarget::Kind::printer)
    print(receipt, target.name, owner, not_printed);
  else
    write_pdf(receipt, target.name);
}
