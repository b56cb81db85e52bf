#pragma once

#include <QString>
#include <string>
#include <vector>

// One word of a PDF page as poppler reads it: its text, its left edge and its baseline in
// points from the lower-left corner (the baseline estimated from the box's bottom), its font.
struct PdfWord {
  std::string text;
  double x = 0;
  double width = 0;
  double baseline = 0;
  double size = 0;
  std::string font;
};

struct PdfPage {
  double width = 0;
  double height = 0;
  std::vector<PdfWord> words;
  // The words whose baseline is within 3 points of `baseline`, left to right.
  std::vector<PdfWord> line(double baseline) const;
  // The texts of line(baseline), each word at its x, joined by "|" in order.
  std::string line_text(double baseline) const;
};

#include <QImage>
// Page `index` drawn at 72 dots per inch, so a pixel is a point (from the top-left corner).
QImage render_pdf_page(const QString& path, int index);

// Reads every page; throws when the file is not a readable PDF.
std::vector<PdfPage> read_pdf(const QString& path);
