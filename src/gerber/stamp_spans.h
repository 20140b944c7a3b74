// Stamping by row spans: the current aperture as runs of set dots per mask row, a
// stroke as the row-by-row union of its stamps, set with word operations into the
// resident blocks only. Sets exactly the dots that stamping dot by dot sets.
#pragma once
#include <cstdint>

void spanDrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);  // the program's drawLine
void spanFlashAperture(int16_t x, int16_t y);                        // the program's flashAperture
// Plot pass start (and tests): forget every aperture's spans.
void resetStampSpans();
