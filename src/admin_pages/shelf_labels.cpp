#include "admin_pages/shelf_labels.h"

#include <zint.h>

#include <QFont>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>
#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>

#include "database/products.h"
#include "database/staged_file.h"
#include "database/value.h"
#include "main/toolkit/formatting.h"

namespace {

constexpr double kMillimetresPerInch = 25.4;

// Where the labels sit on a page, in millimetres, and the sizes of their texts in points.
struct Sheet {
  QPageSize page;
  double label_width, label_height;
  int columns, rows;
  double left, top, pitch_x, pitch_y;
  double padding;
  double name_points, price_points, digits_points;
};

Sheet sheet_of(LabelLayout layout) {
  switch (layout) {
    case LabelLayout::a4_3x8:
      return {QPageSize(QPageSize::A4), 70, 37, 3, 8, 0, 0.5, 70, 37, 2.5, 9, 12, 7};
    case LabelLayout::letter_3x10:
      // The common 1 x 2 5/8 inch sheet: half an inch at the top, 1/8 inch between columns.
      return {QPageSize(QPageSize::Letter),
              66.675,
              25.4,
              3,
              10,
              4.7625,
              12.7,
              69.85,
              25.4,
              1.5,
              8,
              10,
              6.5};
    case LabelLayout::roll_50x30:
      break;
  }
  return {
      QPageSize(QSizeF(50, 30), QPageSize::Millimeter, "Label 50 x 30 mm", QPageSize::ExactMatch),
      50,
      30,
      1,
      1,
      0,
      0,
      50,
      30,
      1.5,
      8,
      11,
      6.5};
}

// The writer's bytes go to the staged file in large pieces; the first failure is kept, since
// the PDF writer does not report one, and told when the document is finished.
class StagedDevice : public QIODevice {
 public:
  explicit StagedDevice(StagedFile& file) : file_(file) { open(WriteOnly | Unbuffered); }

  void finish() {
    flush_pending();
    if (!failure_.empty()) throw std::runtime_error(failure_);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (!failure_.empty()) return -1;
    pending_.append(data, static_cast<std::size_t>(size));
    if (pending_.size() >= kPiece) flush_pending();
    return failure_.empty() ? size : -1;
  }

 private:
  static constexpr std::size_t kPiece = 1 << 16;

  void flush_pending() {
    if (!failure_.empty() || pending_.empty()) return;
    try {
      file_.write(pending_.data(), pending_.size());
    } catch (const std::exception& e) {
      failure_ = e.what();
    }
    pending_.clear();
  }

  StagedFile& file_;
  std::string pending_;
  std::string failure_;
};

// A Code 128 symbol of an ID, its bars as libzint lays them out.
class Barcode {
 public:
  Barcode() : symbol_(ZBarcode_Create()) {
    if (!symbol_) throw std::runtime_error("cannot make a barcode: out of memory");
  }
  ~Barcode() { ZBarcode_Delete(symbol_); }
  Barcode(const Barcode&) = delete;
  Barcode& operator=(const Barcode&) = delete;

  // The ID as Code 128; a maker's code as its own symbology (an EAN-13 beginning with 0 is the
  // UPC-A on the pack, 8 digits an EAN-8).
  const zint_vector& encode(std::string digits, bool maker_code) {
    ZBarcode_Clear(symbol_);
    symbol_->symbology = BARCODE_CODE128;
    if (maker_code && digits.size() == 13 && digits[0] == '0') {
      symbol_->symbology = BARCODE_UPCA;
      digits.erase(0, 1);
    } else if (maker_code && (digits.size() == 13 || digits.size() == 8)) {
      symbol_->symbology = BARCODE_EANX_CHK;  // its own check digit, verified by libzint
    }
    modules_extra_ = symbol_->symbology == BARCODE_CODE128 ? 20 : 18;
    symbol_->output_options = BARCODE_QUIET_ZONES;
    symbol_->show_hrt = 0;  // the digits are set in the label's own font
    const int status = ZBarcode_Encode_and_Buffer_Vector(
        symbol_, reinterpret_cast<const unsigned char*>(digits.data()),
        static_cast<int>(digits.size()), 0);
    if (status >= ZINT_ERROR || !symbol_->vector)
      throw std::runtime_error("cannot make the barcode of " + digits + ": " + symbol_->errtxt);
    return *symbol_->vector;
  }
  // Modules across the symbol, quiet zones included.
  int modules() const { return symbol_->width + modules_extra_; }

 private:
  zint_symbol* symbol_;
  int modules_extra_ = 20;
};

// Draws labels one after another, filling each page before the next.
class LabelPrinter {
 public:
  LabelPrinter(QIODevice& device, LabelLayout layout) : sheet_(sheet_of(layout)), writer_(&device) {
    writer_.setPageSize(sheet_.page);
    writer_.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
    writer_.setTitle("Shelf labels");
    writer_.setCreator("Karvel Pro");
    dots_ = writer_.resolution() / kMillimetresPerInch;
    name_font_ = font(sheet_.name_points, false);
    price_font_ = font(sheet_.price_points, true);
    digits_font_ = font(sheet_.digits_points, false);
    if (!painter_.begin(&writer_)) throw std::runtime_error("cannot begin a PDF document");
    painter_.setPen(Qt::black);
  }

  // `code`: a maker's code to print instead of the ID, or empty.
  void print(std::int64_t id, const QString& name, const QString& price, const std::string& code) {
    const int per_page = sheet_.columns * sheet_.rows;
    if (printed_ > 0 && printed_ % per_page == 0) writer_.newPage();
    const int slot = static_cast<int>(printed_ % per_page);
    const double x = sheet_.left + (slot % sheet_.columns) * sheet_.pitch_x + sheet_.padding;
    const double y = sheet_.top + (slot / sheet_.columns) * sheet_.pitch_y + sheet_.padding;
    draw(QRectF(x, y, sheet_.label_width - 2 * sheet_.padding,
                sheet_.label_height - 2 * sheet_.padding),
         code.empty() ? std::to_string(id) : code, !code.empty(), name, price);
    ++printed_;
  }

  void finish() {
    if (!painter_.end()) throw std::runtime_error("cannot finish the PDF document");
  }

 private:
  QFont font(double points, bool bold) const {
    QFont f("Liberation Sans");
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
  }

  QRectF dots(const QRectF& mm) const {
    return {mm.x() * dots_, mm.y() * dots_, mm.width() * dots_, mm.height() * dots_};
  }

  // Name at the top (two lines at most), the price under it, the barcode and its digits below.
  void draw(const QRectF& box, const std::string& code, bool maker_code, const QString& name,
            const QString& price) {
    const QRectF area = dots(box);
    double y = area.top();
    painter_.setFont(name_font_);
    const QFontMetricsF name_metrics(name_font_, &writer_);
    for (const QString& line : name_lines(name, area.width())) {
      painter_.drawText(QRectF(area.left(), y, area.width(), name_metrics.height()),
                        Qt::AlignHCenter | Qt::AlignTop, line);
      y += name_metrics.lineSpacing();
    }
    painter_.setFont(price_font_);
    const QFontMetricsF price_metrics(price_font_, &writer_);
    painter_.drawText(QRectF(area.left(), y, area.width(), price_metrics.height()),
                      Qt::AlignHCenter | Qt::AlignTop, price);
    y += price_metrics.height() + 0.5 * dots_;

    const QFontMetricsF digit_metrics(digits_font_, &writer_);
    const QRectF digits_box(area.left(), area.bottom() - digit_metrics.height(), area.width(),
                            digit_metrics.height());
    draw_bars(QRectF(area.left(), y, area.width(), digits_box.top() - y), code, maker_code);
    painter_.setFont(digits_font_);
    // A UPC-A's twelve digits, as its pack shows them.
    const bool upc = maker_code && code.size() == 13 && code[0] == '0';
    painter_.drawText(digits_box, Qt::AlignHCenter | Qt::AlignBottom,
                      QString::fromStdString(upc ? code.substr(1) : code));
  }

  // The bars fill the height they are given; a module is at most half a millimetre wide.
  void draw_bars(const QRectF& room, const std::string& code, bool maker_code) {
    const zint_vector& symbol = barcode_.encode(code, maker_code);
    const double per_module = symbol.width / barcode_.modules();
    const double scale = std::min(room.width() / symbol.width, 0.5 * dots_ / per_module);
    const double left = room.center().x() - symbol.width * scale / 2;
    float top = std::numeric_limits<float>::max(), bottom = 0;
    for (const zint_vector_rect* r = symbol.rectangles; r; r = r->next) {
      top = std::min(top, r->y);
      bottom = std::max(bottom, r->y + r->height);
    }
    const double y_scale = bottom > top ? room.height() / (bottom - top) : 0;
    for (const zint_vector_rect* r = symbol.rectangles; r; r = r->next)
      painter_.fillRect(QRectF(left + r->x * scale, room.top() + (r->y - top) * y_scale,
                               r->width * scale, r->height * y_scale),
                        Qt::black);
  }

  // The name in lines as wide as the label, two at most; what does not fit ends in "…".
  QStringList name_lines(const QString& name, double width) {
    QTextLayout layout(name, name_font_, &writer_);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (!first.isValid()) {
      layout.endLayout();
      return {};
    }
    first.setLineWidth(width);
    QTextLine second = layout.createLine();
    if (second.isValid()) second.setLineWidth(width);
    const bool more = second.isValid() && layout.createLine().isValid();
    layout.endLayout();
    QStringList lines{name.mid(first.textStart(), first.textLength()).trimmed()};
    if (second.isValid()) {
      const QString rest =
          more ? name.mid(second.textStart()) : name.mid(second.textStart(), second.textLength());
      lines
          << QFontMetricsF(name_font_, &writer_).elidedText(rest.trimmed(), Qt::ElideRight, width);
    }
    return lines;
  }

  Sheet sheet_;
  QPdfWriter writer_;
  QPainter painter_;
  double dots_ = 1;  // device dots per millimetre
  QFont name_font_, price_font_, digits_font_;
  Barcode barcode_;
  std::int64_t printed_ = 0;
};

// The price as the till charges it; one stored as a text that is no number, as stored.
QString price_text(const Value& price) {
  const auto amount = price_value(price);
  return QString::fromStdString(amount ? money_text(*amount, true) : display_text(price));
}

// A name on one label: line breaks and tabs as spaces.
QString name_text(const Value& name) {
  return QString::fromStdString(display_text(name)).simplified();
}

bool parse_id(std::string_view text, std::int64_t& id) {
  if (text.empty() || text.front() < '0' || text.front() > '9') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  return error == std::errc() && end == text.data() + text.size() && id >= 1;
}

}  // namespace

std::optional<LabelLayout> label_layout_named(std::string_view name) {
  if (name == "a4-3x8") return LabelLayout::a4_3x8;
  if (name == "letter-3x10") return LabelLayout::letter_3x10;
  if (name == "roll-50x30") return LabelLayout::roll_50x30;
  return std::nullopt;
}

std::optional<std::vector<IdRange>> id_list(std::string_view text) {
  std::vector<IdRange> ranges;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const std::size_t dash = item.find('-');
    IdRange range;
    if (!parse_id(item.substr(0, dash), range.first)) return std::nullopt;
    range.last = range.first;
    if (dash != std::string_view::npos &&
        (!parse_id(item.substr(dash + 1), range.last) || range.last < range.first))
      return std::nullopt;
    ranges.push_back(range);
    if (comma == std::string_view::npos) return ranges;
    text.remove_prefix(comma + 1);
  }
}

std::string id_list_text(const std::vector<IdRange>& ranges) {
  std::string text;
  for (const IdRange& r : ranges) {
    if (!text.empty()) text += ", ";
    text += std::to_string(r.first);
    if (r.last != r.first) text += "-" + std::to_string(r.last);
  }
  return text;
}

LabelsWritten write_shelf_labels(const QString& path, const LabelChoice& choice) {
  // Products are read a page at a time, so a shop of any size prints in the same memory.
  constexpr std::int64_t kPage = 512;
  StagedFile file(path, StagedFile::Access::Export);
  StagedDevice device(file);
  LabelsWritten written;
  std::unique_ptr<LabelPrinter> printer;
  const bool named = !choice.ids.empty();
  // A product's own code where it keeps one, so the shelf and the pack scan alike.
  const bool with_codes = !choice.id_codes && barcodes_kept();
  const std::vector<IdRange> every{
      {std::numeric_limits<std::int64_t>::min() + 1, std::numeric_limits<std::int64_t>::max()}};
  for (const IdRange& range : named ? choice.ids : every) {
    std::int64_t after = range.first - 1;  // the last ID read, or before the range
    while (after < range.last) {
      const std::vector<Row> rows =
          products_for_labels(after, range.last, choice.category, with_codes, kPage);
      for (const Row& row : rows) {
        const std::int64_t id = integer_value(row[0]).value_or(0);
        if (named && id > after + 1) written.missing.push_back({after + 1, id - 1});
        if (!printer) printer = std::make_unique<LabelPrinter>(device, choice.layout);
        for (int copy = 0; copy < choice.copies; ++copy)
          printer->print(id, name_text(row[1]), price_text(row[2]),
                         with_codes && !is_null(row[3]) ? display_text(row[3]) : std::string());
        written.labels += choice.copies;
        after = id;
      }
      if (static_cast<std::int64_t>(rows.size()) < kPage) break;
    }
    if (named && after < range.last) written.missing.push_back({after + 1, range.last});
  }
  if (!printer) throw std::runtime_error("no product to print");
  printer->finish();
  device.finish();
  file.commit();
  return written;
}
