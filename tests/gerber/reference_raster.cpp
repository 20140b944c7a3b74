// The plain stamping, one dot at a time: the Bresenham walk, the square and mask
// loops and the division into the block grid, without shortcuts of any kind.
#include "gerber/reference_raster.h"

#include "aperture/aperture_table.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"

// Stamps major + 1 points, both ends included, so a line of no length is one flash. 64-bit values
// hold differences up to 65535. A tie (d == 0) steps diagonally: (0, 0) to (2, 1) starts with d =
// 0 and stamps (0, 0), (1, 1), (2, 1).
void referenceDrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  int64_t sx = 1, sy = 1, x = x0, y = y0, dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  if (dx < 0) { dx = -dx; sx = -1; }
  if (dy < 0) { dy = -dy; sy = -1; }
  int64_t major, minor, stepX, stepY;
  if (dx >= dy) { major = dx; minor = dy; stepX = sx; stepY = 0; }
  else { major = dy; minor = dx; stepX = 0; stepY = sy; }
  int64_t d = 2 * minor - major;
  int64_t incStraight = 2 * minor, incDiagonal = 2 * minor - 2 * major;
  for (int64_t n = 0; n < major + 1; ++n) {
    referenceFlashAperture(int16_t(x), int16_t(y));
    if (d < 0) { x += stepX; y += stepY; d += incStraight; }
    else { x += sx; y += sy; d += incDiagonal; }
  }
}

static void referenceStamp(int64_t c, int64_t r) {
  if (c < 0 || r < 0) return;
  if (c > 32767 || r > 32767) return;  // beyond any block
  referenceSetDot(int16_t(c), int16_t(r));
}

void referenceFlashAperture(int16_t x, int16_t y) {
  const ApertureEntry& entry = apertureEntry(runState.currentAperture);
  int64_t half = entry.maskDots / 2, left = x - half, top = y - half;
  if (entry.shape == 'S') {
    for (int64_t c = left; c <= x + half - 1; ++c)
      for (int64_t r = top; r <= y + half - 1; ++r) referenceStamp(c, r);
    return;
  }
  // An aperture without a mask draws nothing; otherwise the mask is read row by row, with j as the
  // row.
  if (entry.mask == nullptr) return;
  for (int64_t i = 0; i < entry.maskDots; ++i)
    for (int64_t j = 0; j < entry.maskDots; ++j)
      if (entry.mask[j * entry.maskDots + i] == '*') referenceStamp(left + i, top + j);
}

// Blocks are numbered down each column, 48 to a column. Dot (2340, 205) is block 1 * 48 + 1 = 49,
// inner dot (4, 5), byte 5 * 292 + 0 = 1460, bit 0x08. Negative coordinates turn into values from
// 32768 up and fail the range check.
void referenceSetDot(int16_t x, int16_t y) {
  unsigned column = unsigned(uint16_t(x)) / 2336, row = unsigned(uint16_t(y)) / 200;
  if (column >= 4 || row >= 48) return;
  int block = int(column * 48 + row);
  if (blockTable[block].state != BLOCK_RESIDENT) return;
  // Mapping has to come before the write below, which goes through the block's buffer.
  if (blockTable[block].inEms == 1) mapEmsBlock(block);
  unsigned bx = uint16_t(x) - column * 2336, by = uint16_t(y) - row * 200;
  blockTable[block].buffer[by * 292 + bx / 8] |= uint8_t(0x80 >> (bx % 8));
}
