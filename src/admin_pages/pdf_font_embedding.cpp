#include "admin_pages/pdf_font_embedding.h"

#ifndef KARVEL_PDF_SUBSET_FONTS
// The one place that reads libharu's private structures. The build allows it only with the
// libharu version these lines were checked against (CMakeLists.txt); the composed-letters test
// of the PDF export guards it.
#include <hpdf_doc.h>
#include <hpdf_fontdef.h>

#include <cstring>
#endif

void embed_whole_font([[maybe_unused]] HPDF_Doc doc, [[maybe_unused]] const char* font_name) {
#ifndef KARVEL_PDF_SUBSET_FONTS
  HPDF_FontDef def = HPDF_GetFontDef(doc, font_name);
  if (!def || !def->attr) return;
  auto* attr = static_cast<HPDF_TTFontDefAttr>(def->attr);
  if (attr->glyph_tbl.flgs) std::memset(attr->glyph_tbl.flgs, 1, attr->num_glyphs);
#endif
}
