// Dot masks of the apertures at the file's scale and orientation: disc, edge bars,
// oblong and box, drawn into the masks of the aperture table.
#include "aperture/aperture_masks.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "aperture/aperture_table.h"
#include "run/run_state.h"

// A kind whose side comes to no dot at all gets no mask; the plot pass warns of it
// and draws the small square instead.
static void noMask(ApertureEntry& entry) {
  entry.shape = 'S';
  entry.maskDots = 0;
}

static void buildEntry(int i) {
  ApertureEntry& entry = apertureTable[i];
  entry.maskDots = milsToDots(entry.sizeX);
  switch (entry.kind) {
    case 'R':
    case 'P':
    case 'H':
    case 'F':
      if (entry.maskDots <= 0) return noMask(entry);
      entry.shape = entry.kind == 'P' ? 'R' : entry.kind;
      allocateMask(i);
      if (entry.kind != 'F') drawDisc(i, int16_t(entry.maskDots / 2), '*');
      if (entry.kind == 'P' || entry.kind == 'F') drawEdgeBars(i);
      if (entry.kind == 'H') drawDisc(i, int16_t(milsToDots(entry.sizeY) / 2), ' ');
      return;
    case 'O':
    case 'V': {
      // The entry keeps its mils: a later file whose report omits it builds it again
      // from the same sizes.
      int16_t across = entry.sizeX, down = entry.sizeY;
      if (runState.rotateMode == 1) std::swap(across, down);
      int16_t width = milsToDots(across), height = milsToDots(down);
      entry.maskDots = down > across ? height : width;
      if (entry.maskDots <= 0 || std::min(width, height) <= 0) return noMask(entry);
      entry.shape = 'O';
      allocateMask(i);
      if (entry.kind == 'O')
        drawBox(i, width, height);
      else
        drawOblong(i, width, height);
      return;
    }
    case 'S':
      entry.shape = 'S';
      break;
    default:
      break;
  }
  // A plain square of no dots or fewer is no usable aperture.
  if (entry.maskDots < 0) entry.maskDots = 0;
}

void buildApertureMasks() {
  for (int i = 0; i < apertureCount; ++i) buildEntry(i);
}

static void setDot(ApertureEntry& entry, int32_t column, int32_t row, char ch) {
  int32_t side = entry.maskDots;
  if (column < 0 || column >= side || row < 0 || row >= side) return;
  entry.mask[row * side + column] = uint8_t(ch);
}

void drawDisc(int d, int16_t radius, char ch) {
  if (d < 0 || d >= apertureCount) return;
  ApertureEntry& entry = apertureTable[d];
  // A negative radius (a negative size in the report) is no disc at all.
  if (!entry.mask || entry.maskDots <= 0 || radius < 0) return;
  const int32_t c = entry.maskDots / 2, r = radius;
  // Leftmost and rightmost outline point of each row c - r .. c + r - 1.
  const int32_t rows = std::max<int32_t>(2 * r, 1);
  std::vector<int32_t> left(size_t(rows), INT32_MAX), right(size_t(rows), INT32_MIN);
  auto mark = [&](int32_t column, int32_t row) {
    setDot(entry, column, row, ch);
    int32_t k = row - (c - r);
    if (k < 0 || k >= rows) return;
    left[size_t(k)] = std::min(left[size_t(k)], column);
    right[size_t(k)] = std::max(right[size_t(k)], column);
  };
  auto markEight = [&](int32_t x, int32_t y) {
    mark(c + x - 1, c + y - 1);
    mark(c + y - 1, c + x - 1);
    mark(c + y - 1, c - x);
    mark(c + x - 1, c - y);
    mark(c - x, c - y);
    mark(c - y, c - x);
    mark(c - x, c + y - 1);
    mark(c - y, c + x - 1);
  };
  int32_t x = 0, y = r, e = 3 - 2 * r;
  while (x < y) {
    markEight(x, y);
    if (e < 0) {
      e += 4 * x + 6;
    } else {
      e += 4 * (x - y) + 10;
      --y;
    }
    ++x;
  }
  if (x == y) markEight(x, y);
  const int32_t side = entry.maskDots;
  for (int32_t k = 0; k < 2 * r; ++k) {
    int32_t row = c - r + k;
    if (row < 0 || row >= side || left[size_t(k)] > right[size_t(k)]) continue;
    int32_t from = std::max<int32_t>(left[size_t(k)], 0);
    int32_t to = std::min<int32_t>(right[size_t(k)], side - 1);
    if (from <= to) std::memset(entry.mask + row * side + from, ch, size_t(to - from + 1));
  }
}

void drawEdgeBars(int d) {
  if (d < 0 || d >= apertureCount) return;
  ApertureEntry& entry = apertureTable[d];
  if (!entry.mask || entry.maskDots < 8) return;
  const int32_t m = entry.maskDots, t = (m / 2) / 4, s = (m / 2) / 2;
  for (int32_t along = s; along <= m - s - 1; ++along) {
    for (int32_t k = 0; k < t; ++k) {
      setDot(entry, along, k, '*');
      setDot(entry, along, m - t + k, '*');
      setDot(entry, k, along, '*');
      setDot(entry, m - t + k, along, '*');
    }
  }
}

// Sweeps a template of the shorter side along the longer one; entry 0 holds the
// template for the time of the call.
static void sweepTemplate(int d, int16_t width, int16_t height, bool oblong) {
  if (d <= 0 || d >= apertureCount || !apertureTable[d].mask) return;
  const int32_t longSide = std::max(width, height), shortSide = std::min(width, height);
  if (shortSide <= 0) return;
  ApertureEntry& tmpl = apertureTable[0];
  tmpl.maskDots = int16_t(shortSide);
  allocateMask(0);
  if (oblong)
    drawDisc(0, int16_t(shortSide / 2), '*');
  else
    std::memset(tmpl.mask, '*', size_t(shortSide * shortSide));
  ApertureEntry& entry = apertureTable[d];
  const int32_t o = (longSide - shortSide) / 2, last = longSide - shortSide;
  const bool across = width > height;
  // Template dot (b, r) lands at (a + b, o + r) across, at (o + b, a + r) down.
  auto put = [&](int32_t line, int32_t along) {
    if (across)
      setDot(entry, along, o + line, '*');
    else
      setDot(entry, o + line, along, '*');
  };
  // The template's lines along the sweep (rows across, columns down) are one run of
  // set dots for a disc or box, so each sweeps into one run; a line of several runs
  // would take the copy at every placement.
  for (int32_t line = 0; line < shortSide; ++line) {
    auto set = [&](int32_t k) {
      return tmpl.mask[across ? line * shortSide + k : k * shortSide + line] == '*';
    };
    int32_t first = 0;
    while (first < shortSide && !set(first)) ++first;
    if (first == shortSide) continue;
    int32_t end = first;
    while (end < shortSide && set(end)) ++end;
    int32_t next = end;
    while (next < shortSide && !set(next)) ++next;
    if (next == shortSide) {
      for (int32_t k = first; k < last + end; ++k) put(line, k);
      continue;
    }
    for (int32_t a = 0; a <= last; ++a)
      for (int32_t k = 0; k < shortSide; ++k)
        if (set(k)) put(line, a + k);
  }
  freeMask(0);
}

void drawOblong(int d, int16_t width, int16_t height) { sweepTemplate(d, width, height, true); }

void drawBox(int d, int16_t width, int16_t height) { sweepTemplate(d, width, height, false); }
