// Bresenham strokes with the current aperture as pen, the aperture flash, and the
// setting of one dot in whichever resident block holds it.
#include "gerber/line_flash.h"

#include "aperture/aperture_table.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"

void drawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  // 32 bits: the differences of two 16-bit coordinates and the doubled error terms
  // do not fit into 16.
  int32_t sx = 1, sy = 1, x = x0, y = y0;
  int32_t dx = int32_t(x1) - x0, dy = int32_t(y1) - y0;
  if (dx < 0) { dx = -dx; sx = -1; }
  if (dy < 0) { dy = -dy; sy = -1; }
  int32_t major = dx, minor = dy, straightX = sx, straightY = 0;
  if (dx < dy) { major = dy; minor = dx; straightX = 0; straightY = sy; }
  int32_t d = 2 * minor - major;
  const int32_t incStraight = 2 * minor, incDiagonal = 2 * minor - 2 * major;
  for (int32_t step = 0; step <= major; ++step) {
    // The walk never leaves the box of the two end points, so x and y stay 16-bit.
    flashAperture(int16_t(x), int16_t(y));
    if (d < 0) {
      x += straightX;
      y += straightY;
      d += incStraight;
    } else {
      x += sx;
      y += sy;
      d += incDiagonal;
    }
  }
}

// Dots beyond 16 bits lie far outside the grid; those left of or above it are dropped.
static void stampDot(int32_t c, int32_t r) {
  if (c >= 0 && r >= 0 && c <= 32767 && r <= 32767) setDot(int16_t(c), int16_t(r));
}

void flashAperture(int16_t x, int16_t y) {
  const ApertureEntry& entry = apertureEntry(runState.currentAperture);
  const int32_t dots = entry.maskDots;
  const int32_t half = dots / 2;
  const int32_t left = int32_t(x) - half, top = int32_t(y) - half;
  if (entry.shape == 'S') {
    for (int32_t c = left; c <= int32_t(x) + half - 1; ++c)
      for (int32_t r = top; r <= int32_t(y) + half - 1; ++r) stampDot(c, r);
    return;
  }
  if (!entry.mask) return;  // a mask shape without its mask has no dots to give
  for (int32_t i = 0; i < dots; ++i)
    for (int32_t j = 0; j < dots; ++j)
      if (entry.mask[j * dots + i] == '*') stampDot(left + i, top + j);
}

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
