/*
 * Reads a PDF back with Poppler, so that tests can check its words and its looks. read_pdf() gives
 * each page's words with place, size and font, from which line() and line_text() pick by baseline.
 * Baselines are measured upwards from the page's lower edge, while a rendered picture counts its
 * rows from the top.
 */
#include "support/pdf_reader.h"

#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-page-renderer.h>
#include <poppler/cpp/poppler-page.h>

#include <QFile>
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

// Takes words up to 3 units above or below `y` and orders them from left to right, whatever their
// order in the file.
std::vector<PdfWord> PdfPage::line(double y) const {
  std::vector<PdfWord> out;
  for (const auto& w : words)
    if (std::abs(w.baseline - y) <= 3) out.push_back(w);
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
  return out;
}

std::string PdfPage::line_text(double y) const {
  std::string out;
  for (const auto& w : line(y)) out += (out.empty() ? "" : "|") + w.text;
  return out;
}

std::vector<PdfPage> read_pdf(const QString& path) {
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
  if (!doc) throw std::runtime_error("not a readable PDF: " + path.toStdString());
  std::vector<PdfPage> pages;
  for (int i = 0; i < doc->pages(); ++i) {
    std::unique_ptr<poppler::page> page(doc->create_page(i));
    PdfPage out;
    const auto rect = page->page_rect();
    out.width = rect.width();
    out.height = rect.height();
    // Without this option the boxes carry no font name or size, and the baseline below needs the
    // size.
    for (const auto& box : page->text_list(poppler::page::text_list_include_font)) {
      const auto b = box.bbox();
      const auto utf8 = box.text().to_utf8();
      PdfWord word;
      word.text = std::string(utf8.begin(), utf8.end());
      word.x = b.x();
      word.width = b.width();
      // For example, on a page 842 high a box ending at 150 from the top, in size 10, has its
      // baseline at 842 - 150 + 2 = 694.
      word.size = box.get_font_size();
      // The box reaches below the baseline by about a fifth of the font size.
      word.baseline = out.height - b.bottom() + 0.2 * word.size;
      word.font = box.get_font_name();
      out.words.push_back(std::move(word));
    }
    pages.push_back(std::move(out));
  }
  return pages;
}

QImage render_pdf_page(const QString& path, int index) {
  std::unique_ptr<poppler::document> doc(
      poppler::document::load_from_file(QFile::encodeName(path).toStdString()));
  if (!doc) throw std::runtime_error("not a readable PDF: " + path.toStdString());
  std::unique_ptr<poppler::page> page(doc->create_page(index));
  poppler::page_renderer renderer;
  // At 72 dots per inch one pixel is one point, so x positions of words are pixel columns too.
  const poppler::image image = renderer.render_page(page.get(), 72, 72);
  if (!image.is_valid()) throw std::runtime_error("cannot render page");
  QImage out(reinterpret_cast<const uchar*>(image.const_data()), image.width(), image.height(),
             image.bytes_per_row(), QImage::Format_ARGB32);
  // `out` only borrows the pixels of `image`, which are gone on return; the copy owns its own.
  return out.copy();
}
