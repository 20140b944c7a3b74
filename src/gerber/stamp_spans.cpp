// Stamping by row spans: each aperture's mask read once into runs of set dots per
// row, strokes and flashes set row by row with word operations, clipped once to the
// grid and to the resident blocks.
#include "gerber/stamp_spans.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

#include "aperture/aperture_table.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"

// A stroke sets the union of the stamps at its Bresenham points. Every row of the
// walk holds one unbroken run of points [lo, hi] (an x-major walk moves x at every
// step, a y-major one moves y), and the stamps of a run, seen through one mask span
// [a, b), cover the single interval [lo + a, hi + b). So an output row of the stroke
// is the union of one interval per mask row and span; neighbouring intervals that
// touch are merged before they are set, which for round and square pens leaves one
// interval per row. OR is idempotent, so this sets exactly what the per-step stamps
// set, and a flash is the stroke of one point.

namespace {

constexpr int32_t gridWidthDots = 4 * RunState::blockWidthDots;  // 9344
constexpr int32_t gridHeightDots = RunState::blocksPerPageColumn * RunState::blockRows;  // 9600

struct Span {
  int32_t begin;  // first set column of the run, in stamp columns
  int32_t end;    // one past its last
};

// The spans of one aperture as its entry stood when they were read.
struct StampSpans {
  bool built = false;
  char shape = 0;
  int16_t maskDots = 0;
  const uint8_t* mask = nullptr;
  std::vector<uint8_t> maskCopy;  // the mask bytes read, to notice a mask redrawn in place
  int32_t offset = 0;             // stamp column and row 0 lie this far left of and above the dot
  std::vector<int32_t> rowFirst;  // spans of stamp row j: rowFirst[j] .. rowFirst[j + 1] - 1
  std::vector<Span> spans;
  int32_t firstRow = 0, lastRow = -1;   // rows holding spans; none when lastRow < firstRow
  int32_t leftmost = 0, rightEnd = 0;   // smallest begin and largest end of all spans
  std::vector<Span> merged;             // the union of all rows' spans, as disjoint runs
};

// The union of every row's spans: what a row of an upright stroke gets once the
// whole pen lies over the walk.
void mergeRows(StampSpans& s) {
  std::vector<Span> all = s.spans;
  std::sort(all.begin(), all.end(), [](const Span& a, const Span& b) { return a.begin < b.begin; });
  for (const Span& span : all) {
    if (!s.merged.empty() && span.begin <= s.merged.back().end) s.merged.back().end = std::max(s.merged.back().end, span.end);
    else s.merged.push_back(span);
  }
}

// Slot 256 stands for the shared entry of codes outside the table.
StampSpans stampCache[apertureCount + 1];

void readSquare(StampSpans& s, int32_t half) {
  // The plain square: 2 * half rows of 2 * half dots, from half left of and above the dot.
  s.offset = half;
  const int32_t side = 2 * half;
  s.rowFirst.resize(size_t(side) + 1);
  s.spans.assign(size_t(side), Span{0, side});
  for (int32_t j = 0; j <= side; ++j) s.rowFirst[size_t(j)] = j;
  s.firstRow = 0;
  s.lastRow = side - 1;
  s.leftmost = 0;
  s.rightEnd = side;
}

void readMask(StampSpans& s, const uint8_t* mask, int32_t dots) {
  s.offset = dots / 2;
  s.rowFirst.resize(size_t(dots) + 1);
  s.leftmost = std::numeric_limits<int32_t>::max();
  s.rightEnd = std::numeric_limits<int32_t>::min();
  for (int32_t j = 0; j < dots; ++j) {
    s.rowFirst[size_t(j)] = int32_t(s.spans.size());
    const uint8_t* row = mask + size_t(j) * size_t(dots);
    for (int32_t i = 0; i < dots;) {
      if (row[i] != '*') { ++i; continue; }
      const int32_t begin = i;
      while (i < dots && row[i] == '*') ++i;
      s.spans.push_back(Span{begin, i});
      s.leftmost = std::min(s.leftmost, begin);
      s.rightEnd = std::max(s.rightEnd, i);
      if (s.lastRow < s.firstRow) s.firstRow = j;
      s.lastRow = j;
    }
  }
  s.rowFirst[size_t(dots)] = int32_t(s.spans.size());
}

const StampSpans& currentSpans() {
  const int16_t code = runState.currentAperture;
  const ApertureEntry& entry = apertureEntry(code);
  StampSpans& s = stampCache[code >= 0 && code < apertureCount ? code : apertureCount];
  const bool masked = entry.shape != 'S' && entry.mask && entry.maskDots > 0;
  const size_t maskBytes = masked ? size_t(entry.maskDots) * size_t(entry.maskDots) : 0;
  if (s.built && s.shape == entry.shape && s.maskDots == entry.maskDots && s.mask == entry.mask &&
      (!masked || std::memcmp(s.maskCopy.data(), entry.mask, maskBytes) == 0))
    return s;
  s = StampSpans{};
  s.built = true;
  s.shape = entry.shape;
  s.maskDots = entry.maskDots;
  s.mask = entry.mask;
  if (entry.shape == 'S') {
    if (entry.maskDots / 2 > 0) readSquare(s, entry.maskDots / 2);
  } else if (masked) {
    s.maskCopy.assign(entry.mask, entry.mask + maskBytes);
    readMask(s, entry.mask, entry.maskDots);
  }  // a mask shape without its mask, or without dots, stamps nothing
  mergeRows(s);
  return s;
}

// Sets dots [begin, end) of one block row, 0 <= begin < end <= 2336; dot 0 is the
// most significant bit of byte 0.
void setRowSpan(uint8_t* row, int32_t begin, int32_t end) {
  const int32_t firstByte = begin >> 3, lastByte = (end - 1) >> 3;
  if (lastByte - firstByte < 8 && firstByte + 8 <= RunState::blockRowBytes) {
    // One 64-bit word read in byte order, so that its top bit is the span's first byte.
    uint64_t word;
    std::memcpy(&word, row + firstByte, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    const int32_t from = begin - firstByte * 8, to = end - firstByte * 8;  // 0 <= from < to <= 64
    const uint64_t bits = (~uint64_t(0) >> from) & (to == 64 ? ~uint64_t(0) : ~(~uint64_t(0) >> to));
    word |= bits;
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    std::memcpy(row + firstByte, &word, 8);
    return;
  }
  const uint8_t headBits = uint8_t(0xFFu >> (begin & 7));
  const uint8_t tailBits = uint8_t(0xFFu << (7 - ((end - 1) & 7)));
  if (firstByte == lastByte) {
    row[firstByte] |= uint8_t(headBits & tailBits);
    return;
  }
  row[firstByte] |= headBits;
  if (lastByte - firstByte > 1) std::memset(row + firstByte + 1, 0xFF, size_t(lastByte - firstByte - 1));
  row[lastByte] |= tailBits;
}

// The dots a stamp of s sets when its dot runs over the box [left, right] x [top, bottom].
struct DotBox {
  int32_t colBegin, colEnd;  // [colBegin, colEnd), clipped to the grid
  int32_t rowFirst, rowLast;
};

DotBox stampBox(const StampSpans& s, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  DotBox box;
  box.colBegin = std::max<int32_t>(0, left - s.offset + s.leftmost);
  box.colEnd = std::min<int32_t>(gridWidthDots, right - s.offset + s.rightEnd);
  box.rowFirst = std::max<int32_t>(0, top - s.offset + s.firstRow);
  box.rowLast = std::min<int32_t>(gridHeightDots - 1, bottom - s.offset + s.lastRow);
  return box;
}

bool boxEmpty(const DotBox& box) { return box.colBegin >= box.colEnd || box.rowFirst > box.rowLast; }

bool anyResident(const DotBox& box) {
  for (int32_t column = box.colBegin / RunState::blockWidthDots;
       column <= (box.colEnd - 1) / RunState::blockWidthDots; ++column)
    for (int32_t row = box.rowFirst / RunState::blockRows; row <= box.rowLast / RunState::blockRows; ++row)
      if (blockTable[column * RunState::blocksPerPageColumn + row].state == BLOCK_RESIDENT) return true;
  return false;
}

// The walk's rows top .. top + count - 1, each with its run of points [lo, hi].
struct WalkRows {
  int32_t top;
  int32_t count;
  const int32_t* lo;
  const int32_t* hi;
  bool upright;  // every row's run is the same single point
};

// Sets, in every resident block the box reaches, the union of the stamps of s at
// every point of the walk. Each block is mapped into the page frame once at most,
// and only when a dot lands in it.
void stampWalk(const StampSpans& s, const WalkRows& walk, const DotBox& box) {
  const int32_t bottom = walk.top + walk.count - 1;
  const Span* spans = s.spans.data();
  const int32_t* rowFirst = s.rowFirst.data();
  for (int32_t column = box.colBegin / RunState::blockWidthDots;
       column <= (box.colEnd - 1) / RunState::blockWidthDots; ++column) {
    const int32_t originX = column * RunState::blockWidthDots;
    const int32_t clipBegin = std::max(box.colBegin, originX);
    const int32_t clipEnd = std::min(box.colEnd, originX + RunState::blockWidthDots);
    for (int32_t blockRow = box.rowFirst / RunState::blockRows; blockRow <= box.rowLast / RunState::blockRows;
         ++blockRow) {
      const int n = column * RunState::blocksPerPageColumn + blockRow;
      PageBlock& block = blockTable[n];
      if (block.state != BLOCK_RESIDENT || !block.buffer) continue;
      const int32_t originY = blockRow * RunState::blockRows;
      const int32_t yFirst = std::max(box.rowFirst, originY);
      const int32_t yLast = std::min(box.rowLast, originY + RunState::blockRows - 1);
      bool mapped = false;
      for (int32_t y = yFirst; y <= yLast; ++y) {
        uint8_t* row = block.buffer + (y - originY) * RunState::blockRowBytes;
        const int32_t jFirst = std::max(s.firstRow, y + s.offset - bottom);
        const int32_t jLast = std::min(s.lastRow, y + s.offset - walk.top);
        int32_t runBegin = 0, runEnd = 0;  // the merged interval not yet set; empty when equal
        auto flush = [&]() {
          const int32_t begin = std::max(runBegin, clipBegin), end = std::min(runEnd, clipEnd);
          if (begin >= end) return;
          if (!mapped) {
            if (block.inEms == 1) mapEmsBlock(n);
            mapped = true;
          }
          setRowSpan(row, begin - originX, end - originX);
        };
        if (walk.upright && jFirst == s.firstRow && jLast == s.lastRow) {
          const int32_t shift = walk.lo[0] - s.offset;
          for (const Span& span : s.merged) {
            runBegin = shift + span.begin;
            runEnd = shift + span.end;
            flush();
          }
          continue;
        }
        for (int32_t j = jFirst; j <= jLast; ++j) {
          const int32_t k = y + s.offset - j - walk.top;
          const int32_t lo = walk.lo[k] - s.offset, hi = walk.hi[k] - s.offset;
          for (int32_t m = rowFirst[j]; m < rowFirst[j + 1]; ++m) {
            const int32_t begin = lo + spans[m].begin, end = hi + spans[m].end;
            if (runBegin == runEnd) {
              runBegin = begin;
              runEnd = end;
            } else if (begin <= runEnd && end >= runBegin) {
              runBegin = std::min(runBegin, begin);
              runEnd = std::max(runEnd, end);
            } else {
              flush();
              runBegin = begin;
              runEnd = end;
            }
          }
        }
        if (runBegin != runEnd) flush();
      }
    }
  }
}

std::vector<int32_t> walkLo, walkHi;  // reused from stroke to stroke

}  // namespace

void resetStampSpans() {
  for (StampSpans& s : stampCache) s = StampSpans{};
}

void spanFlashAperture(int16_t x, int16_t y) {
  const StampSpans& s = currentSpans();
  if (s.lastRow < s.firstRow) return;
  const DotBox box = stampBox(s, x, x, y, y);
  if (boxEmpty(box) || !anyResident(box)) return;
  const int32_t point = x;
  stampWalk(s, WalkRows{y, 1, &point, &point, true}, box);
}

void spanDrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  const StampSpans& s = currentSpans();
  if (s.lastRow < s.firstRow) return;
  const DotBox box = stampBox(s, std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1));
  if (boxEmpty(box) || !anyResident(box)) return;

  // The Bresenham walk of the plain stroke, step for step, keeping each row's run.
  int32_t sx = 1, sy = 1, x = x0, y = y0;
  int32_t dx = int32_t(x1) - x0, dy = int32_t(y1) - y0;
  if (dx < 0) { dx = -dx; sx = -1; }
  if (dy < 0) { dy = -dy; sy = -1; }
  int32_t major = dx, minor = dy, straightX = sx, straightY = 0;
  if (dx < dy) { major = dy; minor = dx; straightX = 0; straightY = sy; }
  int32_t d = 2 * minor - major;
  const int32_t incStraight = 2 * minor, incDiagonal = 2 * minor - 2 * major;
  const int32_t top = std::min(y0, y1);
  const size_t rows = size_t(dy) + 1;
  walkLo.assign(rows, std::numeric_limits<int32_t>::max());
  walkHi.assign(rows, std::numeric_limits<int32_t>::min());
  for (int32_t step = 0; step <= major; ++step) {
    const size_t k = size_t(y - top);
    walkLo[k] = std::min(walkLo[k], x);
    walkHi[k] = std::max(walkHi[k], x);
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
  stampWalk(s, WalkRows{top, int32_t(rows), walkLo.data(), walkHi.data(), dx == 0}, box);
}
