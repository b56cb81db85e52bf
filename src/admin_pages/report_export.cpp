/*
 * Writes a table view's rows to a spreadsheet or to a paged PDF with a logo, headings and a grand
 * total. export_report_of asks for the target path and reports the outcome; write_pdf_report lays
 * the rows out from the top of the page down, makes the document in memory and copies it into a
 * staged file that is committed last. libharu calls go unchecked one by one: the error stays
 * recorded in the document until Pdf::check turns it into an exception, so a check must follow
 * each group of calls. TextPrinter picks the font for each stretch of text and loads its fallback
 * fonts only when a text first needs them.
 */
#include "admin_pages/report_export.h"

#include <hpdf.h>

#include <QColor>
#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "admin_pages/pdf_font_embedding.h"
#include "database/branding.h"
#include "database/staged_file.h"
#include "main/toolkit/dialogs.h"
#include "main/toolkit/failure.h"
#include "main/toolkit/formatting.h"
#include "main/toolkit/image_file.h"
#include "main/toolkit/row_model.h"
#include "main/toolkit/table_view.h"
#include "main/toolkit/theme.h"
#include "main/toolkit/workbook.h"

namespace {

// PDF coordinates start at the bottom left and grow upwards, so positions are written as this
// height minus a distance from the top: kPageHeight - 50 is 50 points below the upper edge.
constexpr float kPageHeight = 792;
// Left edges of the five printed columns, in points. The layout loops and cell_room's array of
// texts count on exactly five.
constexpr float kColumns[] = {50, 150, 280, 380, 480};
constexpr float kLogoBox = 60;
// A logo is drawn at most 60 points wide; more pixels than this only make the file bigger.
constexpr int kLogoMaxPixels = 600;

// Fonts with wide coverage that Debian and other desktops install, for texts Helvetica cannot
// print.
const char* const kUnicodeFonts[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/TTF/DejaVuSans.ttf",
    "C:/Windows/Fonts/arial.ttf",
};

// Fonts with characters beyond the basic plane (emoji, symbols), drawn as outlines.
const char* const kOutlineFonts[] = {
    "/usr/share/fonts/truetype/ancient-scripts/Symbola_hint.ttf",
    "/usr/share/fonts/truetype/noto/NotoEmoji-Regular.ttf",
    "C:/Windows/Fonts/seguiemj.ttf",
    "C:/Windows/Fonts/seguisym.ttf",
};

// The characters of Windows-1252 from 0x80 to 0x9F; 0 where the code is unused.
constexpr char16_t kWin1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void on_hpdf_error(HPDF_STATUS, HPDF_STATUS, void*) {}  // failures are read back by check()

// The document, freed on every path.
class Pdf {
 public:
  // The handler returns normally, so a failed libharu call comes back to its caller and the error
  // waits in the document for check().
  Pdf() : doc_(HPDF_New(on_hpdf_error, nullptr)) {
    if (!doc_) throw std::runtime_error("cannot begin a PDF document");
  }
  ~Pdf() { HPDF_Free(doc_); }
  Pdf(const Pdf&) = delete;
  Pdf& operator=(const Pdf&) = delete;
  HPDF_Doc get() const { return doc_; }

  // Throws if any call since the document began, or since the last reset, has failed. It does not
  // clear the error, so an optional step that may fail has to call HPDF_ResetError itself.
  void check(const char* what) const {
    const HPDF_STATUS error = HPDF_GetError(doc_);
    if (error == HPDF_OK) return;
    char code[64];
    std::snprintf(code, sizeof code, " (PDF error 0x%04X, detail %u)", static_cast<unsigned>(error),
                  static_cast<unsigned>(HPDF_GetErrorDetail(doc_)));
    throw std::runtime_error(std::string(what) + code);
  }

 private:
  HPDF_Doc doc_;
};

// Prints texts: in Helvetica when WinAnsi holds them, otherwise in an embedded Unicode font.
// Characters beyond the basic plane, which that font cannot carry, are drawn as outlines from a
// font that has them. A character no installed font has prints as "?".
class TextPrinter {
 public:
  // Keeps a reference to the document, which therefore has to outlive the printer.
  explicit TextPrinter(Pdf& pdf) : pdf_(pdf) {
    helvetica_ = HPDF_GetFont(pdf.get(), "Helvetica", "WinAnsiEncoding");
    helvetica_bold_ = HPDF_GetFont(pdf.get(), "Helvetica-Bold", "WinAnsiEncoding");
    pdf.check("cannot load the Helvetica fonts");
  }

  // Prints `text` whole with its baseline starting at (x, y). A text wider than `max_width`
  // points (when given) is condensed horizontally, same font and size, just enough to fit,
  // down to half its width; past that it runs on.
  void print(HPDF_Page page, const QString& text, float x, float y, float size, bool bold,
             float max_width = 0) {
    if (text.isEmpty()) return;
    const std::vector<Piece> pieces = layout(text, size, bold);
    const float width = width_of(pieces);
    // A text 200 points wide with room for 150 gets 0.75. One 400 wide with room for 100 would
    // need 0.25, is held at 0.5 and so takes 200 points.
    const float scale = max_width > 0 && width > max_width ? std::max(0.5f, max_width / width) : 1;
    for (const Piece& piece : pieces) {
      if (piece.outline) {
        draw_outline(page, *piece.outline, piece.glyph, x, y, size, scale);
      } else {
        HPDF_Page_BeginText(page);
        HPDF_Page_SetFontAndSize(page, piece.font, size);
        HPDF_Page_SetHorizontalScalling(page, scale * 100);
        HPDF_Page_TextOut(page, x, y, piece.bytes.c_str());
        // Horizontal scaling belongs to the page's text state and outlasts the text object, so it
        // is set back to 100 percent for whatever is printed next.
        HPDF_Page_SetHorizontalScalling(page, 100);
        HPDF_Page_EndText(page);
      }
      x += piece.width * scale;
    }
  }

 private:
  // A run of text in one font, or one glyph drawn as an outline.
  struct Piece {
    // Exactly one form is used: with `outline` null, `font` and `bytes` hold a text run; otherwise
    // `outline` points into outline_fonts_ and `glyph` is the index in that font. `width` is in
    // points, before any condensing.
    HPDF_Font font = nullptr;
    std::string bytes;
    const QRawFont* outline = nullptr;
    quint32 glyph = 0;
    float width = 0;
  };

  static float width_of(const std::vector<Piece>& pieces) {
    float w = 0;
    for (const Piece& p : pieces) w += p.width;
    return w;
  }

  static float width_of(HPDF_Font font, const std::string& bytes, float size) {
    const HPDF_TextWidth w =
        HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                            static_cast<HPDF_UINT>(bytes.size()));
    // Font widths come in thousandths of the font size: 2500 units at size 10 are 25 points.
    return static_cast<float>(w.width) * size / 1000.0f;
  }

  std::vector<Piece> layout(const QString& text, float size, bool bold) {
    std::vector<Piece> pieces;
    // Most cells are plain ASCII: one run in Helvetica, its bytes the characters themselves.
    if (std::all_of(text.begin(), text.end(),
                    [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; })) {
      Piece piece;
      piece.font = bold ? helvetica_bold_ : helvetica_;
      piece.bytes = text.toLatin1().toStdString();
      piece.width = width_of(piece.font, piece.bytes, size);
      pieces.push_back(std::move(piece));
      return pieces;
    }
    // Collects neighbouring characters of the basic plane, so that they are encoded and printed as
    // one piece.
    QString run;
    auto flush = [&] {
      if (run.isEmpty()) return;
      Piece piece = encode(run, bold);
      piece.width = width_of(piece.font, piece.bytes, size);
      pieces.push_back(std::move(piece));
      run.clear();
    };
    // UCS-4 joins each surrogate pair into one character; walking the QChars would split an emoji
    // into two halves that no font has.
    for (char32_t c : text.toUcs4()) {
      if (c <= 0xFFFF) {
        run += QChar(static_cast<char16_t>(c));
        continue;
      }
      const QRawFont* font = outline_font_for(c);
      if (!font) {
        run += QLatin1Char('?');
        continue;
      }
      // The text gathered so far has to become a piece before the outline does, or the glyph would
      // be printed ahead of the characters it follows.
      flush();
      Piece piece;
      piece.outline = font;
      const QList<quint32> glyphs = font->glyphIndexesForString(QString::fromUcs4(&c, 1));
      piece.glyph = glyphs.isEmpty() ? 0 : glyphs.front();
      const QList<QPointF> advances = font->advancesForGlyphIndexes(glyphs);
      // The advance is measured at the font's own pixel size and brought to the print size: 600 at
      // 1000 pixels gives 6 points at size 10. With no advance known, the glyph takes a square of
      // the print size.
      piece.width = advances.isEmpty()
                        ? size
                        : static_cast<float>(advances.front().x() / font->pixelSize() * size);
      pieces.push_back(piece);
    }
    flush();
    return pieces;
  }

  // A run of the basic plane: Helvetica when WinAnsi holds it, else the Unicode font.
  Piece encode(const QString& run, bool bold) {
    Piece piece;
    piece.font = bold ? helvetica_bold_ : helvetica_;
    // win_ansi takes the run whole or not at all, so a single character outside it moves the
    // entire run to the Unicode font. That font has one face, so bold is lost there.
    if (auto ansi = win_ansi(run)) {
      piece.bytes = std::move(*ansi);
    } else if (load_unicode_font()) {
      piece.font = unicode_;
      QString shown;
      // Coverage is asked per character, so only those the font lacks become "?" and the rest of
      // the run stays readable.
      for (QChar c : run) shown += coverage_.supportsCharacter(c) ? c : QLatin1Char('?');
      piece.bytes = shown.toStdString();
    } else {
      // With no Unicode font the run stays in Helvetica and is converted character by character;
      // only those WinAnsi lacks become "?".
      for (QChar c : run) piece.bytes += win_ansi(QString(c)).value_or("?");
    }
    return piece;
  }

  // Replays the glyph's path as PDF path operators and fills it. `x_scale` narrows the outline by
  // the same factor as the text runs beside it, leaving its height alone.
  void draw_outline(HPDF_Page page, const QRawFont& font, quint32 glyph, float x, float y,
                    float size, float x_scale) {
    const QPainterPath path = font.pathForGlyph(glyph);
    const double scale = size / font.pixelSize();
    auto px = [&](const QPointF& p) { return static_cast<HPDF_REAL>(x + p.x() * scale * x_scale); };
    // Qt's glyph paths grow downwards and the page grows upwards, hence the minus: a point 700
    // above the baseline is -700 in the path and at size 10, from 1000 pixels, lands 7 points
    // above `y`.
    auto py = [&](const QPointF& p) { return static_cast<HPDF_REAL>(y - p.y() * scale); };
    bool drawn = false;
    for (int i = 0; i < path.elementCount(); ++i) {
      const QPainterPath::Element e = path.elementAt(i);
      if (e.isMoveTo()) {
        HPDF_Page_MoveTo(page, px(e), py(e));
      } else if (e.isLineTo()) {
        HPDF_Page_LineTo(page, px(e), py(e));
      } else if (e.isCurveTo() && i + 2 < path.elementCount()) {
        // Qt stores a cubic curve as three elements, the first control point followed by the
        // second and the end point. The two extra ones are read here and skipped below.
        const QPointF c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
        HPDF_Page_CurveTo(page, px(e), py(e), px(c2), py(c2), px(end), py(end));
        i += 2;
      }
      drawn = true;
    }
    // A blank glyph has an empty path, and filling without a current path would be a libharu error
    // that fails the whole report at the next check.
    if (drawn) HPDF_Page_Fill(page);
  }

  bool load_unicode_font() {
    if (unicode_tried_) return unicode_ != nullptr;
    // Set before the search, so a failed search is remembered too and the files are not looked up
    // again for every run.
    unicode_tried_ = true;
    for (const char* path : kUnicodeFonts) {
      if (!QFileInfo::exists(path)) continue;
      // Opened from the same file that is embedded, so its answers about coverage hold for the
      // printed font. Only coverage is asked of it, so the size does not matter.
      coverage_ = QRawFont(QString::fromUtf8(path), 10);
      if (!coverage_.isValid()) continue;
      HPDF_UseUTFEncodings(pdf_.get());
      const char* name = HPDF_LoadTTFontFromFile(pdf_.get(), path, HPDF_TRUE);
      if (name) {
        embed_whole_font(pdf_.get(), name);
        unicode_ = HPDF_GetFont(pdf_.get(), name, "UTF-8");
      }
      if (unicode_) return true;
      // The font is optional. Without this reset, its failure would stay in the document and the
      // next check() would give up the report.
      HPDF_ResetError(pdf_.get());
    }
    return false;
  }

  // Returns the first listed font that has the character, or null. The vector is filled once,
  // before any pointer into it is handed out, so the pointers kept in pieces stay valid as long as
  // the printer.
  const QRawFont* outline_font_for(char32_t c) {
    if (!outline_fonts_loaded_) {
      outline_fonts_loaded_ = true;
      for (const char* path : kOutlineFonts) {
        if (!QFileInfo::exists(path)) continue;
        // The size sets only the precision of the outlines; layout and draw_outline both divide by
        // pixelSize() again.
        QRawFont font(QString::fromUtf8(path), 1000);
        if (font.isValid()) outline_fonts_.push_back(std::move(font));
      }
    }
    for (const QRawFont& font : outline_fonts_)
      if (font.supportsCharacter(c)) return &font;
    return nullptr;
  }

  Pdf& pdf_;
  HPDF_Font helvetica_ = nullptr;
  HPDF_Font helvetica_bold_ = nullptr;
  HPDF_Font unicode_ = nullptr;
  bool unicode_tried_ = false;
  QRawFont coverage_;
  bool outline_fonts_loaded_ = false;
  std::vector<QRawFont> outline_fonts_;
};

HPDF_Page new_page(Pdf& pdf) {
  HPDF_Page page = HPDF_AddPage(pdf.get());
  if (page) HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_LETTER, HPDF_PAGE_PORTRAIT);
  pdf.check("cannot add a page");
  return page;
}

void rule(HPDF_Page page, float y) {
  HPDF_Page_MoveTo(page, 50, y);
  HPDF_Page_LineTo(page, 550, y);
  HPDF_Page_Stroke(page);
}

// Draws the logo scaled into its box, aspect ratio kept, centred.
void draw_logo(Pdf& pdf, HPDF_Page page, const QString& path) {
  QImage image = decode_image_file(path);
  if (image.width() > kLogoMaxPixels || image.height() > kLogoMaxPixels)
    image =
        image.scaled(kLogoMaxPixels, kLogoMaxPixels, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  // Transparent parts show the white page.
  QImage flat(image.size(), QImage::Format_RGB888);
  flat.fill(QColor(theme::kPaper));
  {
    // The inner scope ends the painter before the pixels are read below.
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
  }
  std::string pixels;
  pixels.reserve(static_cast<std::size_t>(flat.width()) * flat.height() * 3);
  // Rows are copied one by one because QImage pads each scan line to a multiple of four bytes: 5
  // pixels take 15 bytes but occupy 16. libharu expects the rows without padding.
  for (int y = 0; y < flat.height(); ++y)
    pixels.append(reinterpret_cast<const char*>(flat.constScanLine(y)),
                  static_cast<std::size_t>(flat.width()) * 3);
  HPDF_Image logo =
      HPDF_LoadRawImageFromMem(pdf.get(), reinterpret_cast<const HPDF_BYTE*>(pixels.data()),
                               static_cast<HPDF_UINT>(flat.width()),
                               static_cast<HPDF_UINT>(flat.height()), HPDF_CS_DEVICE_RGB, 8);
  pdf.check("cannot embed the logo");
  // The tighter side decides: 600 x 150 pixels give min(0.1, 0.4) = 0.1, so 60 x 15 points, moved
  // up by 22.5 to sit in the middle of the box.
  const float scale = std::min(kLogoBox / flat.width(), kLogoBox / flat.height());
  const float w = flat.width() * scale;
  const float h = flat.height() * scale;
  HPDF_Page_DrawImage(page, logo, 50 + (kLogoBox - w) / 2, kPageHeight - 80 + (kLogoBox - h) / 2, w,
                      h);
}

// The room a cell's text has: it runs on over the empty cells after it, up to 6 points before
// the next printed text, or before the page's edge.
float cell_room(const QString (&texts)[5], std::size_t column) {
  constexpr float kGap = 6;
  constexpr float kRightMargin = 612 - 14;
  // For column 0 with column 1 empty and text in column 2, the room is 280 - 50 - 6 = 224 points;
  // with column 1 filled it is 94. The last column has 598 - 480 - 6 = 112.
  for (std::size_t next = column + 1; next < std::size(kColumns); ++next)
    if (!texts[next].isEmpty()) return kColumns[next] - kColumns[column] - kGap;
  return kRightMargin - kColumns[column] - kGap;
}

// The text a cell prints: nothing for the empty text and the integer 0.
QString cell_text(const Value& v) {
  if (auto i = std::get_if<std::int64_t>(&v); i && *i == 0) return {};
  return QString::fromStdString(display_text(v));
}

// Reads the amount back from its display text, so "$1,234.50" counts as 1234.5. A text that is not
// a number adds nothing to the total.
double amount_of(const Value& v) {
  std::string text = display_text(v);
  std::erase_if(text, [](char c) { return c == '$' || c == ','; });
  return parse_decimal(text).value_or(0);
}

// Gives an empty path when no logo is set or its file is gone; the report is then printed without
// one instead of failing.
QString logo_path_setting() {
  const Value stored = logo_path();
  if (is_null(stored)) return {};
  const QString path = QString::fromStdString(display_text(stored));
  return !path.isEmpty() && QFileInfo::exists(path) ? path : QString();
}

}  // namespace

// Converts the text to Windows-1252 bytes, or returns nothing as soon as one character has no code
// there; control characters count as such. From 0xA0 to 0xFF code and character are equal, while
// 0x80 to 0x9F go through the table: U+2013 is entry 22 and becomes 0x96.
std::optional<std::string> win_ansi(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar qc : text) {
    const char16_t c = qc.unicode();
    if ((c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF)) {
      out += static_cast<char>(c);
      continue;
    }
    int code = -1;
    for (int i = 0; i < 32; ++i)
      if (kWin1252High[i] != 0 && kWin1252High[i] == c) code = 0x80 + i;
    if (code < 0) return std::nullopt;
    out += static_cast<char>(code);
  }
  return out;
}

// Leaves by exception on any failure, and with Cancelled when `progress` returns false. commit()
// is the last step, so it is reached only after the complete document has been written.
void write_pdf_report(const QString& path, const PdfReport& report,
                      const std::function<bool(std::size_t)>& progress) {
  StagedFile file(path, StagedFile::Access::Export);
  Pdf pdf;
  HPDF_SetCompressionMode(pdf.get(), HPDF_COMP_ALL);
  // A balanced page tree, so documents of any number of pages can be written.
  HPDF_SetPagesConfiguration(pdf.get(), 1024);
  pdf.check("cannot begin a PDF document");
  TextPrinter text(pdf);

  HPDF_Page page = new_page(pdf);
  if (!report.logo_path.isEmpty()) draw_logo(pdf, page, report.logo_path);
  text.print(page, "SALES REPORT", 130, kPageHeight - 50, 18, true);
  text.print(page, "Date: " + report.now, 130, kPageHeight - 65, 10, false);
  for (int c = 0; c < 5 && c < report.headings.size(); ++c)
    text.print(page, report.headings[c], kColumns[c], kPageHeight - 120, 11, true);
  rule(page, kPageHeight - 125);

  // The category summary has its money in the third column, the other reports in the fourth. The
  // headings tell them apart, so they must match kCategorySummaryHeadings exactly.
  const std::size_t total_column = report.headings == kCategorySummaryHeadings ? 2 : 3;
  double total = 0;
  float y = kPageHeight - 145;
  for (std::size_t r = 0; r < report.row_count; ++r) {
    // Asked at rows 0, 256, 512 and so on, which keeps the cost per row small while a cancel still
    // takes effect soon.
    if (progress && r % 256 == 0 && !progress(r)) throw Cancelled();
    // The first page takes 29 rows, from 647 down to 87, and later pages 34, from 742 down to 82.
    // After the last row `y` is at least 60, which leaves space for the closing rule and the total
    // without another page.
    if (y < 80) {
      // Checked once per page, so a long report stops at the first bad page instead of running
      // through all its rows.
      pdf.check("cannot lay out the report");
      page = new_page(pdf);
      y = kPageHeight - 50;
    }
    const std::vector<Value> row = report.row_at(r);
    QString texts[5];
    for (std::size_t c = 0; c < 5 && c < row.size(); ++c) texts[c] = cell_text(row[c]);
    for (std::size_t c = 0; c < 5; ++c)
      text.print(page, texts[c], kColumns[c], y, 10, false, cell_room(texts, c));
    if (row.size() > total_column) total += amount_of(row[total_column]);
    y -= 20;
  }
  rule(page, y + 10);
  text.print(page, "GRAND TOTAL:", 350, y - 10, 12, true);
  text.print(page, QString::fromStdString(money_text(total, true)), 480, y - 10, 12, true);
  pdf.check("cannot lay out the report");

  // Made in memory and written by our own checked writes: the library's file writer does not
  // check its last flush, so a full disk would pass for success.
  HPDF_SaveToStream(pdf.get());
  pdf.check("cannot make the PDF");
  HPDF_ResetStream(pdf.get());
  std::vector<HPDF_BYTE> buffer(std::size_t{1} << 20);
  for (;;) {
    // Goes in as the buffer's capacity and comes back as the number of bytes read. The last,
    // shorter piece can arrive together with the end-of-stream status, so it is written before
    // that status is tested.
    auto size = static_cast<HPDF_UINT32>(buffer.size());
    const HPDF_STATUS read = HPDF_ReadFromStream(pdf.get(), buffer.data(), &size);
    if (size > 0) file.write(reinterpret_cast<const char*>(buffer.data()), size);
    if (read == HPDF_STREAM_EOF) break;
    pdf.check("cannot make the PDF");
    // Neither data nor an error means there is no progress to wait for; without this the loop
    // could run forever.
    if (size == 0) break;
  }
  HPDF_ResetError(pdf.get());
  file.commit();
}

// Does nothing for an empty view or when the file dialog returns no path. Any mode other than
// "excel" makes a PDF. In the workbook branch only Cancelled is caught, and other exceptions pass
// to the caller; the PDF branch turns its failures into an error dialog.
void export_report_of(const TableView& view, const QString& mode) {
  const int count = view.row_count();
  if (count == 0) return;
  const QStringList headings = view.row_model()->headings();
  if (mode == "excel") {
    const QString path = dialogs().save_file(".xlsx", {}, {});
    if (path.isEmpty()) return;
    try {
      export_workbook(path, headings, view);
    } catch (const Cancelled&) {
      return;
    }
    dialogs().info("Success", "Excel Saved");
    return;
  }

  const QString path = dialogs().save_file(".pdf", {}, {});
  if (path.isEmpty()) return;
  // Cancelled is caught inside the callable, before failure_of could take it for a failure; this
  // flag carries it out so that the function ends without a message.
  bool cancelled = false;
  auto failure = failure_of([&] {
    // Rows are read from the view one at a time while the PDF is laid out, so the view must stay
    // alive and its row count unchanged until writing ends.
    PdfReport report{headings, static_cast<std::size_t>(count),
                     [&view](std::size_t r) { return view.read_back(static_cast<int>(r)); },
                     logo_path_setting(),
                     QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm")};
    auto progress = dialogs().progress("Writing the PDF report", count);
    try {
      write_pdf_report(path, report, [&progress](std::size_t done) {
        return progress->update(static_cast<std::int64_t>(done));
      });
    } catch (const Cancelled&) {
      cancelled = true;
    }
  });
  if (cancelled) return;
  if (!failure) {
    dialogs().info("Success", "PDF Exported Successfully!");
    // The file is written: a missing viewer must not read as a failed export.
    failure = failure_of([&] { dialogs().open_with_default_app(path); });
    if (failure) failure = "the report was saved to " + path + ", but " + *failure;
  }
  if (failure) dialogs().error("Error", "PDF Failed: " + *failure);
}
