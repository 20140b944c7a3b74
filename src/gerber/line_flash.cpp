// Bresenham strokes with the current aperture as pen, the aperture flash, and the
// setting of one dot in whichever resident block holds it.
#include "gerber/line_flash.h"

#include "gerber/stamp_spans.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"

// The stroke and the flash set the union of the stamps of the walk, row span by row
// span (gerber/stamp_spans.cpp): the dots that stamping each step dot by dot through
// setDot would set, at a cost that grows with the side of the pen rather than its area.
void drawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) { spanDrawLine(x0, y0, x1, y1); }

void flashAperture(int16_t x, int16_t y) { spanFlashAperture(x, y); }

RasterPrimitives rasterPrimitives{drawLine, flashAperture};

void setDot(int16_t x, int16_t y) {
  // Unsigned: a negative coordinate lands beyond the grid instead of inside it.
  const unsigned ux = uint16_t(x), uy = uint16_t(y);
  const unsigned column = ux / unsigned(RunState::blockWidthDots);
  const unsigned row = uy / unsigned(RunState::blockRows);
  if (column >= 4 || row >= unsigned(RunState::blocksPerPageColumn)) return;
  const int block = int(column) * RunState::blocksPerPageColumn + int(row);
  PageBlock& target = blockTable[block];
  if (target.state != BLOCK_RESIDENT) return;
  if (target.inEms == 1) mapEmsBlock(block);
  if (!target.buffer) return;
  const unsigned bx = ux - column * RunState::blockWidthDots;
  const unsigned by = uy - row * RunState::blockRows;
  target.buffer[by * RunState::blockRowBytes + bx / 8] |= uint8_t(0x80u >> (bx % 8));
}
