// The plot pass: reads the Gerber file again and draws its strokes and flashes.
#pragma once
#include <cstdint>

void plotGerber(const char* path, int16_t minX, int16_t minY);  // pipeline, once per pass
// A difference in mils to dots with the single-precision rounding steps of the pass.
int16_t plotDots(int16_t mils);
