#pragma once

#include <hpdf.h>

// Makes the document carry the whole of a loaded TrueType font, not only the glyphs it printed:
// libharu's subset misses the parts of composed glyphs ("ё" is drawn from "е" and a diaeresis,
// and lost its "е"). libharu has no public call for this.
void embed_whole_font(HPDF_Doc doc, const char* font_name);
