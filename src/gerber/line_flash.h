// Drawing primitives: Bresenham stroke with the aperture as pen, aperture flash,
// and the setting of one dot in a resident block.
#pragma once
#include <cstdint>

void drawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);  // plot pass
void flashAperture(int16_t x, int16_t y);                        // plot pass, drawLine
void setDot(int16_t x, int16_t y);                               // flash; x, y >= 0

// The stroke and flash the plot pass draws with: drawLine and flashAperture unless a
// test or the benchmark puts the plain dot-by-dot stamping in to compare.
struct RasterPrimitives {
  void (*drawLine)(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
  void (*flashAperture)(int16_t x, int16_t y);
};
extern RasterPrimitives rasterPrimitives;
