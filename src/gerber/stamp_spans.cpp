// Stamping by row spans: each aperture's mask read once into runs of set dots per
// row, strokes and flashes set row by row with word operations, clipped once to the
// grid and to the resident blocks.
#include "gerber/stamp_spans.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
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

// The slope of a stroke's walk: dx columns over dy rows (both > 0 on a slanted
// stroke), x growing with the row when sign is 1 and shrinking when it is -1. Walk
// rows regularFirst .. regularLast are those whose run ends follow the line's
// rounding alone; an x-major walk's first and last rows are cut off by its end points.
struct WalkSlope {
  int32_t dx = 0, dy = 0, sign = 1;
  int32_t regularFirst = 0, regularLast = -1;
};

// The pen rows that give the rows of a stroke their left and right ends. On the
// regular walk rows a run end is x0 + h(A * k + B), with h a rounding of w / D
// (D = 2 dy, A = 2 sign dx) that is monotone and moves by n when w moves by n * D. So
// lo[c - j] + penLeft[j] = x0 + h(A * c + B + penLeft[j] * D - A * j): among pen rows
// over regular walk rows, the one whose penLeft[j] * dy - sign * dx * j is least gives
// the least left end in every row c. The rights likewise, with the greatest. Rows near
// a stroke's ends see a first or a last part of the pen rows: the best of each prefix
// and of each suffix, by index j - firstRow.
struct TangentRows {
  std::vector<int32_t> prefixLeft, prefixRight, suffixLeft, suffixRight;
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
  // Convex pen: one span per row from firstRow to lastRow, each overlapping the next
  // (discs, squares, boxes, oblongs). penLeft[j], penRight[j]: that span of row j.
  bool convex = false;
  bool equalRows = false;  // a convex pen whose rows are all the same span (squares, boxes)
  std::vector<int32_t> penLeft, penRight;
  TangentRows upright;  // a convex pen's tangent rows for upright strokes
  // A flash of a stamp at most flashWordDots wide: row j's dots as one 64-bit word in
  // memory order, for each of the eight dot offsets of its leftmost column in a byte
  // (flashWords[(j - firstRow) * 8 + shift]). Built at the first flash or stroke that
  // uses them. prefixWords and suffixWords likewise: the OR of rows firstRow .. j and
  // of rows j .. lastRow, the rows of an upright stroke's ends.
  bool flashWordsBuilt = false;
  std::vector<uint64_t> flashWords, prefixWords, suffixWords;
};

void findTangentRows(const StampSpans& s, const WalkSlope& slope, TangentRows& tangents);

constexpr int32_t flashWordDots = 57;  // with a shift of up to 7 still inside 64 bits

// A stroke's rows of a convex pen are single intervals: two neighbouring walk rows
// hold points at most one column apart, and two neighbouring pen rows share a
// column, so the stamps that reach one output row overlap or touch in a chain.
void readConvex(StampSpans& s) {
  if (s.lastRow < s.firstRow) return;
  s.penLeft.assign(size_t(s.lastRow) + 1, 0);
  s.penRight.assign(size_t(s.lastRow) + 1, 0);
  for (int32_t j = s.firstRow; j <= s.lastRow; ++j) {
    if (s.rowFirst[size_t(j) + 1] - s.rowFirst[size_t(j)] != 1) return;
    const Span& span = s.spans[size_t(s.rowFirst[size_t(j)])];
    if (j > s.firstRow && (span.begin >= s.penRight[size_t(j) - 1] || s.penLeft[size_t(j) - 1] >= span.end)) return;
    s.penLeft[size_t(j)] = span.begin;
    s.penRight[size_t(j)] = span.end;
  }
  s.convex = true;
  s.equalRows = true;
  for (int32_t j = s.firstRow + 1; j <= s.lastRow && s.equalRows; ++j)
    s.equalRows = s.penLeft[size_t(j)] == s.penLeft[size_t(s.firstRow)] &&
                  s.penRight[size_t(j)] == s.penRight[size_t(s.firstRow)];
}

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

StampSpans& currentSpans() {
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
  readConvex(s);
  if (s.convex) findTangentRows(s, WalkSlope{0, 1, 1, 0, 0}, s.upright);
  return s;
}

// Bits from..to-1 (0 <= from < to <= 64) of a 64-bit word read from a row in byte
// order: bit 0 is the most significant bit of the word's first byte. Two tables hold
// bits from..63 and bits 0..to-1 as stored, so that a span's bits are one AND.
struct SpanBitTables {
  uint64_t from[64];
  uint64_t to[65];
};
constexpr uint64_t inMemoryOrder(uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little) return __builtin_bswap64(bits);
  return bits;
}
constexpr SpanBitTables spanBitTables = [] {
  SpanBitTables t{};
  for (int i = 0; i < 64; ++i) t.from[i] = inMemoryOrder(~uint64_t(0) >> i);
  for (int i = 1; i <= 64; ++i) t.to[i] = inMemoryOrder(~uint64_t(0) << (64 - i));
  return t;
}();

inline uint64_t spanBits(int32_t from, int32_t to) { return spanBitTables.from[from] & spanBitTables.to[to]; }

// Sets dots [begin, end) of one block row, 0 <= begin < end <= 2336, byte by byte: a
// head and a tail byte, whole bytes between. Dot 0 is the most significant bit of byte 0.
void setRowBytes(uint8_t* row, int32_t begin, int32_t end) {
  const int32_t firstByte = begin >> 3, lastByte = (end - 1) >> 3;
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

// The 64-bit word of a block row that holds dots [begin, end): the one from byte
// begin / 8, or, near the row's end, its last eight bytes; the span fits into it when
// it has at most 57 dots.
struct RowWord {
  int32_t firstByte;
  int32_t from, to;  // the span in the word's bits, 0 <= from < to
  bool fits() const { return to <= 64; }
  uint64_t bits() const { return spanBits(from, to); }
};
inline RowWord rowWord(int32_t begin, int32_t end) {
  const int32_t firstByte = std::min(begin >> 3, RunState::blockRowBytes - 8);
  return RowWord{firstByte, begin - firstByte * 8, end - firstByte * 8};
}

inline void orWord(uint8_t* at, uint64_t bits) {
  uint64_t word;
  std::memcpy(&word, at, 8);
  word |= bits;
  std::memcpy(at, &word, 8);
}

// Sets dots [begin, end) of one block row: one load and one store when they fit a word.
inline void orRowSpan(uint8_t* row, int32_t begin, int32_t end) {
  const RowWord word = rowWord(begin, end);
  if (word.fits()) orWord(row + word.firstByte, word.bits());
  else setRowBytes(row, begin, end);
}

void buildFlashWords(StampSpans& s) {
  s.flashWordsBuilt = true;
  if (s.rightEnd - s.leftmost > flashWordDots) return;
  s.flashWords.assign(size_t(s.lastRow - s.firstRow + 1) * 8, 0);
  for (int32_t j = s.firstRow; j <= s.lastRow; ++j)
    for (int32_t shift = 0; shift < 8; ++shift) {
      uint64_t& word = s.flashWords[size_t(j - s.firstRow) * 8 + size_t(shift)];
      for (int32_t m = s.rowFirst[size_t(j)]; m < s.rowFirst[size_t(j) + 1]; ++m)
        word |= spanBits(s.spans[size_t(m)].begin - s.leftmost + shift, s.spans[size_t(m)].end - s.leftmost + shift);
    }
  s.prefixWords = s.flashWords;
  s.suffixWords = s.flashWords;
  const size_t words = s.flashWords.size();
  for (size_t i = 8; i < words; ++i) s.prefixWords[i] |= s.prefixWords[i - 8];
  for (size_t i = words - 8; i-- > 0;) s.suffixWords[i] |= s.suffixWords[i + 8];
}

// Whether the pen has its words (not wider than flashWordDots), built at the first use.
bool hasPenWords(StampSpans& s) {
  if (!s.flashWordsBuilt) buildFlashWords(s);
  return !s.flashWords.empty();
}

// Whether a pen word whose first column is column inBlock of a block row stays in
// that row.
inline bool wordInRow(int32_t inBlock) { return (inBlock >> 3) + 8 <= RunState::blockRowBytes; }

// The dots a stamp of s sets when its dot runs over the box [left, right] x [top, bottom].
struct DotBox {
  int32_t colBegin, colEnd;  // [colBegin, colEnd), clipped to the grid
  int32_t rowFirst, rowLast;
  int32_t fullBegin, fullEnd;  // the columns before that clipping
};

DotBox stampBox(const StampSpans& s, int32_t left, int32_t right, int32_t top, int32_t bottom) {
  DotBox box;
  box.colBegin = std::max<int32_t>(0, left - s.offset + s.leftmost);
  box.colEnd = std::min<int32_t>(gridWidthDots, right - s.offset + s.rightEnd);
  box.rowFirst = std::max<int32_t>(0, top - s.offset + s.firstRow);
  box.rowLast = std::min<int32_t>(gridHeightDots - 1, bottom - s.offset + s.lastRow);
  box.fullBegin = left - s.offset + s.leftmost;
  box.fullEnd = right - s.offset + s.rightEnd;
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

// Calls visit(block, n, originX, firstRow, clipBegin, clipEnd, iFirst, iLast) for
// every resident block the box reaches: it holds the box's rows iFirst .. iLast (by
// index from box.rowFirst), firstRow is its raster row of the first of them, and it
// takes columns [clipBegin, clipEnd) of its own; originX is its left edge in the grid.
template <typename Visit>
void forResidentBlocks(const DotBox& box, Visit visit) {
  for (int32_t column = box.colBegin / RunState::blockWidthDots;
       column <= (box.colEnd - 1) / RunState::blockWidthDots; ++column) {
    const int32_t originX = column * RunState::blockWidthDots;
    const int32_t clipBegin = std::max(box.colBegin, originX) - originX;
    const int32_t clipEnd = std::min(box.colEnd, originX + RunState::blockWidthDots) - originX;
    for (int32_t blockRow = box.rowFirst / RunState::blockRows; blockRow <= box.rowLast / RunState::blockRows;
         ++blockRow) {
      const int n = column * RunState::blocksPerPageColumn + blockRow;
      PageBlock& block = blockTable[n];
      if (block.state != BLOCK_RESIDENT || !block.buffer) continue;
      const int32_t originY = blockRow * RunState::blockRows;
      const int32_t yFirst = std::max(box.rowFirst, originY);
      const int32_t yLast = std::min(box.rowLast, originY + RunState::blockRows - 1);
      visit(block, n, originX, block.buffer + (yFirst - originY) * RunState::blockRowBytes, clipBegin, clipEnd,
            yFirst - box.rowFirst, yLast - box.rowFirst);
    }
  }
}

void mapOnce(const PageBlock& block, int n, bool& mapped) {
  if (mapped) return;
  if (block.inEms == 1) mapEmsBlock(n);
  mapped = true;
}

// Sets, in every resident block the box reaches, the union of the stamps of s at
// every point of the walk. Each block is mapped into the page frame once at most,
// and only when a dot lands in it.
void stampWalk(const StampSpans& s, const WalkRows& walk, const DotBox& box) {
  const int32_t bottom = walk.top + walk.count - 1;
  const Span* spans = s.spans.data();
  const int32_t* rowFirst = s.rowFirst.data();
  forResidentBlocks(box, [&](PageBlock& block, int n, int32_t originX, uint8_t* firstRow, int32_t clipBegin,
                             int32_t clipEnd, int32_t iFirst, int32_t iLast) {
    bool mapped = false;
    uint8_t* row = firstRow;
    for (int32_t y = box.rowFirst + iFirst; y <= box.rowFirst + iLast; ++y, row += RunState::blockRowBytes) {
      const int32_t jFirst = std::max(s.firstRow, y + s.offset - bottom);
      const int32_t jLast = std::min(s.lastRow, y + s.offset - walk.top);
      int32_t runBegin = 0, runEnd = 0;  // the merged interval not yet set; empty when equal
      auto flush = [&]() {
        const int32_t begin = std::max(runBegin - originX, clipBegin), end = std::min(runEnd - originX, clipEnd);
        if (begin >= end) return;
        mapOnce(block, n, mapped);
        orRowSpan(row, begin, end);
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
  });
}

// Rows that all take the same columns [begin, end), by index from the box's first row.
struct Band {
  int32_t first = 0, last = -1;
  int32_t begin = 0, end = 0;
};

// ORs dots [begin, end) into count consecutive rows of a block, from row on.
inline void orRows(uint8_t* row, int32_t count, int32_t begin, int32_t end) {
  const RowWord word = rowWord(begin, end);
  if (!word.fits()) {
    for (int32_t i = 0; i < count; ++i, row += RunState::blockRowBytes) setRowBytes(row, begin, end);
    return;
  }
  const uint64_t bits = word.bits();
  for (int32_t i = 0; i < count; ++i, row += RunState::blockRowBytes) orWord(row + word.firstByte, bits);
}

// Sets [rowBegin[i], rowEnd[i]) in grid row box.rowFirst + i, or the band's columns
// for the rows of the band, in every resident block the box reaches. A block is
// mapped into the page frame once, and only when a dot lands in it.
void setRows(const int32_t* rowBegin, const int32_t* rowEnd, const Band& band, const DotBox& box) {
  forResidentBlocks(box, [&](PageBlock& block, int n, int32_t originX, uint8_t* firstRow, int32_t clipBegin,
                             int32_t clipEnd, int32_t iFirst, int32_t iLast) {
    bool mapped = false;
    // A stroke inside the block's columns needs no clipping row by row.
    const bool inside = box.fullBegin >= originX && box.fullEnd <= originX + RunState::blockWidthDots;
    auto rowsFrom = [&](int32_t from, int32_t to) {
      uint8_t* row = firstRow + (from - iFirst) * RunState::blockRowBytes;
      if (inside && from <= to) {
        mapOnce(block, n, mapped);
        for (int32_t i = from; i <= to; ++i, row += RunState::blockRowBytes)
          if (rowBegin[i] < rowEnd[i]) orRowSpan(row, rowBegin[i] - originX, rowEnd[i] - originX);
        return;
      }
      for (int32_t i = from; i <= to; ++i, row += RunState::blockRowBytes) {
        const int32_t begin = std::max(rowBegin[i] - originX, clipBegin);
        const int32_t end = std::min(rowEnd[i] - originX, clipEnd);
        if (begin >= end) continue;
        mapOnce(block, n, mapped);
        orRowSpan(row, begin, end);
      }
    };
    rowsFrom(iFirst, std::min(iLast, band.first - 1));
    const int32_t from = std::max(iFirst, band.first), to = std::min(iLast, band.last);
    const int32_t begin = std::max(band.begin - originX, clipBegin), end = std::min(band.end - originX, clipEnd);
    if (from <= to && begin < end) {
      mapOnce(block, n, mapped);
      orRows(firstRow + (from - iFirst) * RunState::blockRowBytes, to - from + 1, begin, end);
    }
    rowsFrom(std::max(iFirst, band.last + 1), iLast);
  });
}

std::vector<int32_t> walkLo, walkHi;      // the walk's row runs, reused from stroke to stroke
std::vector<int32_t> rowBegin, rowEnd;    // a convex stroke's interval per output row

void reserve(std::vector<int32_t>& v, size_t n) {
  if (v.size() < n) v.resize(n);
}

// Every pen row over the walk, into output rows iFrom .. iTo: the least left into
// begins, the greatest right into ends. The loop runs pen row by pen row over the walk
// rows, which the compiler turns into vector code.
void penRowsOver(const StampSpans& s, int32_t top, int32_t count, const int32_t* lo, const int32_t* hi,
                 int32_t rowFirst, int32_t iFrom, int32_t iTo, int32_t* begins, int32_t* ends) {
  for (int32_t j = s.firstRow; j <= s.lastRow; ++j) {
    const int32_t base = top + j - s.offset - rowFirst;  // output index of walk row 0
    const int32_t kFirst = std::max(0, iFrom - base), kLast = std::min(count - 1, iTo - base);
    if (kFirst > kLast) continue;
    const int32_t left = s.penLeft[size_t(j)] - s.offset, right = s.penRight[size_t(j)] - s.offset;
    int32_t* b = begins + (base + kFirst);
    int32_t* e = ends + (base + kFirst);
    const int32_t* l = lo + kFirst;
    const int32_t* h = hi + kFirst;
    for (int32_t m = 0; m <= kLast - kFirst; ++m) {
      b[m] = std::min(b[m], l[m] + left);
      e[m] = std::max(e[m], h[m] + right);
    }
  }
}

TangentRows strokeTangents;  // of the stroke at hand

// Whether pen row j gives a lesser (least) or greater end than pen row than.
bool betterTangent(const std::vector<int32_t>& pen, bool least, int32_t j, int32_t than, const WalkSlope& slope) {
  auto term = [&](int32_t row) { return int64_t(pen[size_t(row)]) * slope.dy - int64_t(slope.sign) * slope.dx * row; };
  return least ? term(j) < term(than) : term(j) > term(than);
}

// The tangent row of the whole pen alone.
int32_t tangentRow(const StampSpans& s, const std::vector<int32_t>& pen, const WalkSlope& slope, bool least) {
  int32_t best = s.firstRow;
  for (int32_t j = s.firstRow + 1; j <= s.lastRow; ++j)
    if (betterTangent(pen, least, j, best, slope)) best = j;
  return best;
}

void findTangentRows(const StampSpans& s, const WalkSlope& slope, TangentRows& tangents) {
  const size_t rows = size_t(s.lastRow - s.firstRow + 1);
  for (std::vector<int32_t>* v : {&tangents.prefixLeft, &tangents.prefixRight, &tangents.suffixLeft,
                                  &tangents.suffixRight})
    reserve(*v, rows);
  auto better = [&](const std::vector<int32_t>& pen, bool least, int32_t j, int32_t than) {
    return betterTangent(pen, least, j, than, slope);
  };
  for (size_t m = 0; m < rows; ++m) {
    const int32_t j = s.firstRow + int32_t(m);
    tangents.prefixLeft[m] =
        m == 0 || better(s.penLeft, true, j, tangents.prefixLeft[m - 1]) ? j : tangents.prefixLeft[m - 1];
    tangents.prefixRight[m] =
        m == 0 || better(s.penRight, false, j, tangents.prefixRight[m - 1]) ? j : tangents.prefixRight[m - 1];
  }
  for (size_t m = rows; m-- > 0;) {
    const int32_t j = s.firstRow + int32_t(m);
    tangents.suffixLeft[m] =
        m == rows - 1 || better(s.penLeft, true, j, tangents.suffixLeft[m + 1]) ? j : tangents.suffixLeft[m + 1];
    tangents.suffixRight[m] =
        m == rows - 1 || better(s.penRight, false, j, tangents.suffixRight[m + 1]) ? j : tangents.suffixRight[m + 1];
  }
}

// The tangent rows of pen rows jFirst .. jLast when they are a first or a last part of
// the pen; false when they are neither.
bool partTangents(const StampSpans& s, const TangentRows& t, int32_t jFirst, int32_t jLast, int32_t& jl,
                  int32_t& jr) {
  if (jFirst == s.firstRow) {
    jl = t.prefixLeft[size_t(jLast - s.firstRow)];
    jr = t.prefixRight[size_t(jLast - s.firstRow)];
  } else if (jLast == s.lastRow) {
    jl = t.suffixLeft[size_t(jFirst - s.firstRow)];
    jr = t.suffixRight[size_t(jFirst - s.firstRow)];
  } else {
    return false;
  }
  return true;
}

// Row c (walk row + pen row) of an upright stroke of count rows: the least left and the
// greatest right end of the pen rows it meets, in pen columns.
void uprightPenRows(const StampSpans& s, int32_t count, int32_t c, int32_t& left, int32_t& right) {
  const int32_t jFirst = std::max(s.firstRow, c - (count - 1)), jLast = std::min(s.lastRow, c);
  int32_t jl, jr;
  if (partTangents(s, s.upright, jFirst, jLast, jl, jr)) {
    left = s.penLeft[size_t(jl)];
    right = s.penRight[size_t(jr)];
    return;
  }
  left = std::numeric_limits<int32_t>::max();
  right = std::numeric_limits<int32_t>::min();
  for (int32_t j = jFirst; j <= jLast; ++j) {
    left = std::min(left, s.penLeft[size_t(j)]);
    right = std::max(right, s.penRight[size_t(j)]);
  }
}

// From this many pen rows on, the rows near a stroke's ends cost less one by one
// through the tangent rows than in vector loops over every pen row.
constexpr int32_t penRowsForTangentEdges = 8;

// Row c (walk row + pen row) near a stroke's ends: the least left and the greatest
// right end, in pen columns, of the pen rows it meets. Those over regular walk rows
// through the tangent rows of their prefix or suffix (or one by one when they are
// neither); those over the cut-short end rows of the walk on their own.
void edgeRow(const StampSpans& s, const TangentRows& tangents, int32_t count, const int32_t* lo, const int32_t* hi,
             const WalkSlope& slope, int32_t c, int32_t& begin, int32_t& end) {
  begin = std::numeric_limits<int32_t>::max();
  end = std::numeric_limits<int32_t>::min();
  auto take = [&](int32_t jl, int32_t jr) {
    begin = std::min(begin, lo[c - jl] + s.penLeft[size_t(jl)]);
    end = std::max(end, hi[c - jr] + s.penRight[size_t(jr)]);
  };
  const int32_t jFirst = std::max(s.firstRow, c - (count - 1)), jLast = std::min(s.lastRow, c);
  const int32_t rFirst = std::max(jFirst, c - slope.regularLast), rLast = std::min(jLast, c - slope.regularFirst);
  if (rFirst <= rLast) {
    int32_t jl, jr;
    if (partTangents(s, tangents, rFirst, rLast, jl, jr)) take(jl, jr);
    else
      for (int32_t j = rFirst; j <= rLast; ++j) take(j, j);
  }
  for (const int32_t k : {int32_t(0), count - 1})  // the walk's end rows, when they are not regular
    if ((k < slope.regularFirst || k > slope.regularLast) && c - k >= jFirst && c - k <= jLast) take(c - k, c - k);
}

// Output rows iFrom .. iTo near a stroke's ends, one by one, through edgeRow.
void edgeRows(const StampSpans& s, const TangentRows& tangents, int32_t top, int32_t count, const int32_t* lo,
              const int32_t* hi, const WalkSlope& slope, int32_t rowFirst, int32_t iFrom, int32_t iTo, int32_t* begins,
              int32_t* ends) {
  const int32_t base = top - s.offset - rowFirst;  // output index of walk row 0 under pen row 0
  for (int32_t i = iFrom; i <= iTo; ++i) {
    int32_t begin, end;
    edgeRow(s, tangents, count, lo, hi, slope, i - base, begin, end);
    if (begin >= end) continue;  // a row no pen row reaches keeps its empty interval
    begins[i] = begin - s.offset;
    ends[i] = end - s.offset;
  }
}

// The tangent rows of the whole pen: a small pen's found here, a large pen's from the
// stroke's tangent rows, which findTangentRows has filled.
void wholePenTangents(const StampSpans& s, const WalkSlope& slope, bool smallPen, int32_t& jLeft, int32_t& jRight) {
  if (smallPen) {
    jLeft = tangentRow(s, s.penLeft, slope, true);
    jRight = tangentRow(s, s.penRight, slope, false);
  } else {
    jLeft = strokeTangents.prefixLeft[size_t(s.lastRow - s.firstRow)];
    jRight = strokeTangents.prefixRight[size_t(s.lastRow - s.firstRow)];
  }
}

// Output rows iFrom .. iTo (by index from rowFirst) of the stroke of a convex pen:
// each row's interval is the smallest begin and the largest end of the pen rows over
// the walk rows that reach it.
void convexIntervals(const StampSpans& s, int32_t top, int32_t count, const int32_t* lo, const int32_t* hi,
                     const WalkSlope& slope, int32_t rowFirst, int32_t iFrom, int32_t iTo, int32_t* begins,
                     int32_t* ends) {
  if (iFrom > iTo) return;
  std::fill(begins + iFrom, begins + iTo + 1, std::numeric_limits<int32_t>::max());
  std::fill(ends + iFrom, ends + iTo + 1, std::numeric_limits<int32_t>::min());
  if (count == 1) {
    // A flash or a level stroke: each output row meets one pen row, over the one run
    // of points; the vector loops below would pay their set-up for one element a row.
    for (int32_t j = s.firstRow; j <= s.lastRow; ++j) {
      const int32_t i = top + j - s.offset - rowFirst;
      if (i < iFrom || i > iTo) continue;
      begins[i] = lo[0] + s.penLeft[size_t(j)] - s.offset;
      ends[i] = hi[0] + s.penRight[size_t(j)] - s.offset;
    }
    return;
  }
  if (s.equalRows) {
    // A pen of equal rows (the plain square, whose side has no heap to bound it, boxes):
    // the walk rows reaching output row i are one window, and the walk's runs move one
    // way, so the window's two ends give the interval. Cost per output row, not per
    // pen row and output row.
    const int32_t left = s.penLeft[size_t(s.firstRow)] - s.offset;
    const int32_t right = s.penRight[size_t(s.firstRow)] - s.offset;
    for (int32_t i = iFrom; i <= iTo; ++i) {
      const int32_t sum = i - (top - s.offset - rowFirst);  // pen row + walk row
      const int32_t kFirst = std::max(0, sum - s.lastRow), kLast = std::min(count - 1, sum - s.firstRow);
      if (kFirst > kLast) continue;
      begins[i] = std::min(lo[kFirst], lo[kLast]) + left;
      ends[i] = std::max(hi[kFirst], hi[kLast]) + right;
    }
    return;
  }
  if (slope.dx == 0) {
    // An upright stroke: every row sees a part of the pen rows over the one column.
    const int32_t base = top - s.offset - rowFirst;
    for (int32_t i = iFrom; i <= iTo; ++i) {
      int32_t left, right;
      uprightPenRows(s, count, i - base, left, right);
      begins[i] = lo[0] + left - s.offset;
      ends[i] = lo[0] + right - s.offset;
    }
    return;
  }
  // The rows whose pen rows all meet regular walk rows take their ends from the two
  // tangent rows of the whole pen. The rows near the ends: a small pen's rows in
  // vector loops, a large pen's through the tangent rows of its parts.
  const bool smallPen = s.lastRow - s.firstRow + 1 < penRowsForTangentEdges;
  if (!smallPen) findTangentRows(s, slope, strokeTangents);
  auto nearEnds = [&](int32_t from, int32_t to) {
    if (smallPen) penRowsOver(s, top, count, lo, hi, rowFirst, from, to, begins, ends);
    else edgeRows(s, strokeTangents, top, count, lo, hi, slope, rowFirst, from, to, begins, ends);
  };
  const int32_t base = top - s.offset - rowFirst;  // output index of walk row 0 under pen row 0
  const int32_t interiorFirst = std::max(iFrom, base + s.lastRow + slope.regularFirst);
  const int32_t interiorLast = std::min(iTo, base + s.firstRow + slope.regularLast);
  if (interiorFirst > interiorLast) {
    nearEnds(iFrom, iTo);
    return;
  }
  nearEnds(iFrom, interiorFirst - 1);
  nearEnds(interiorLast + 1, iTo);
  int32_t jLeft, jRight;
  wholePenTangents(s, slope, smallPen, jLeft, jRight);
  const int32_t* l = lo + (interiorFirst - base - jLeft);  // the walk row under jLeft in row interiorFirst
  const int32_t* h = hi + (interiorFirst - base - jRight);
  const int32_t left = s.penLeft[size_t(jLeft)] - s.offset, right = s.penRight[size_t(jRight)] - s.offset;
  for (int32_t m = 0; m <= interiorLast - interiorFirst; ++m) {
    begins[interiorFirst + m] = l[m] + left;
    ends[interiorFirst + m] = h[m] + right;
  }
}

// A convex pen over the walk. Between the ends of an upright stroke every row lies
// under the whole pen and takes the pen's full width: one band.
void stampConvex(const StampSpans& s, int32_t top, int32_t count, const int32_t* lo, const int32_t* hi,
                 const WalkSlope& slope, bool upright, const DotBox& box) {
  const int32_t rows = box.rowLast - box.rowFirst + 1;
  reserve(rowBegin, size_t(rows));
  reserve(rowEnd, size_t(rows));
  Band band;
  if (upright) {
    band.first = std::max(0, top - s.offset + s.lastRow - box.rowFirst);
    band.last = std::min(rows - 1, top + count - 1 - s.offset + s.firstRow - box.rowFirst);
    band.begin = lo[0] - s.offset + s.leftmost;
    band.end = lo[0] - s.offset + s.rightEnd;
  }
  if (band.first > band.last) band = Band{rows, rows - 1, 0, 0};  // no band: every row on its own
  convexIntervals(s, top, count, lo, hi, slope, box.rowFirst, 0, band.first - 1, rowBegin.data(), rowEnd.data());
  convexIntervals(s, top, count, lo, hi, slope, box.rowFirst, band.last + 1, rows - 1, rowBegin.data(),
                  rowEnd.data());
  setRows(rowBegin.data(), rowEnd.data(), band, box);
}

// The rows of the Bresenham walk from (x0, y0) to (x1, y1), as the plain stroke steps
// it: lo[k] .. hi[k] is the run of points in row top + k. An x-major walk stays in a
// row until its error term reaches 0, so each row's length follows by one division.
// True when every row holds one point: then only lo is written, and it serves as hi.
bool walkRowRuns(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t top, int32_t* lo, int32_t* hi) {
  int32_t sx = 1, sy = 1;
  int32_t dx = x1 - x0, dy = y1 - y0;
  if (dx < 0) { dx = -dx; sx = -1; }
  if (dy < 0) { dy = -dy; sy = -1; }
  int32_t x = x0, k = y0 - top;
  if (dx == 0) {  // upright: one column
    std::fill(lo, lo + dy + 1, x0);
    return true;
  }
  if (dx >= dy) {
    if (dy == 0) {
      lo[k] = std::min(x0, x1);
      hi[k] = std::max(x0, x1);
      return false;
    }
    // A row's straight steps are those while d < 0: the smallest m with
    // d + m * incStraight >= 0. Let e be d at the row's diagonal step (0 <= e <
    // incStraight) and 2 dx - 2 dy = q * incStraight + r: the next row then takes
    // q + (r > e) straight steps, and its e is e - r, or e - r + incStraight when
    // that is negative. So one division for the whole walk.
    const int32_t incStraight = 2 * dy;
    const int32_t d = incStraight - dx;
    int32_t straight = d >= 0 ? 0 : (incStraight - 1 - d) / incStraight;
    int32_t e = d + straight * incStraight;
    const int32_t q = (2 * dx - 2 * dy) / incStraight, r = (2 * dx - 2 * dy) % incStraight;
    for (int32_t left = dx + 1; left > 0; k += sy) {
      const int32_t points = std::min(straight + 1, left);
      const int32_t last = x + sx * (points - 1);
      lo[k] = std::min(x, last);
      hi[k] = std::max(x, last);
      left -= points;
      x = last + sx;
      const int32_t more = (e - r) >> 31;  // all ones when r > e
      straight = q - more;
      e += (more & incStraight) - r;
    }
    return false;
  }
  const int32_t incStraight = 2 * dx, incDiagonal = 2 * dx - 2 * dy;
  int32_t d = incStraight - dy;
  for (int32_t step = 0; step <= dy; ++step, k += sy) {
    lo[k] = x;
    // No branch: which way a step goes is as good as random to the processor.
    const int32_t straight = d >> 31;  // all ones when d < 0
    x += sx & ~straight;
    d += incDiagonal + (straight & (incStraight - incDiagonal));
  }
  return true;
}

}  // namespace

void resetStampSpans() {
  for (StampSpans& s : stampCache) s = StampSpans{};
}

// A flash whose columns lie inside one block and one word of its rows: a load, an OR
// and a store a row. False when it does not fit so (the caller stamps it row span by
// row span).
bool flashByWords(StampSpans& s, int32_t x, int32_t y, const DotBox& box) {
  if (!hasPenWords(s)) return false;
  const int32_t left = x - s.offset + s.leftmost;  // the stamp's leftmost column in the grid
  if (left < 0 || left + s.rightEnd - s.leftmost > gridWidthDots) return false;
  const int32_t column = left / RunState::blockWidthDots;
  const int32_t inBlock = left - column * RunState::blockWidthDots;
  const int32_t firstByte = inBlock >> 3;
  if (!wordInRow(inBlock)) return false;
  const uint64_t* words = s.flashWords.data() + (inBlock & 7);
  const int32_t rowZero = y - s.offset;  // grid row of stamp row 0
  forResidentBlocks(box, [&](PageBlock& block, int n, int32_t, uint8_t* firstRow, int32_t, int32_t, int32_t iFirst,
                             int32_t iLast) {
    bool mapped = false;
    uint8_t* row = firstRow + firstByte;
    const uint64_t* word = words + size_t(box.rowFirst + iFirst - rowZero - s.firstRow) * 8;
    for (int32_t i = iFirst; i <= iLast; ++i, row += RunState::blockRowBytes, word += 8) {
      if (*word == 0) continue;  // a row of the mask without dots (thermals have some)
      mapOnce(block, n, mapped);
      orWord(row, *word);
    }
  });
  return true;
}

void spanFlashAperture(int16_t x, int16_t y) {
  StampSpans& s = currentSpans();
  if (s.lastRow < s.firstRow) return;
  const DotBox box = stampBox(s, x, x, y, y);
  if (boxEmpty(box) || !anyResident(box)) return;
  if (flashByWords(s, x, y, box)) return;
  const int32_t point = x;
  if (s.convex) stampConvex(s, y, 1, &point, &point, WalkSlope{}, true, box);
  else stampWalk(s, WalkRows{y, 1, &point, &point, true}, box);
}

// The block column that holds all of a stamp box's columns, unclipped; -1 if none does.
int32_t soleColumn(const DotBox& box) {
  if (box.fullBegin < 0 || box.fullEnd > gridWidthDots || box.rowFirst > box.rowLast) return -1;
  const int32_t column = box.fullBegin / RunState::blockWidthDots;
  return (box.fullEnd - 1) / RunState::blockWidthDots == column ? column : -1;
}

// One resident block of a column and the box's rows it holds, yFirst .. yLast.
struct ColumnBlock {
  uint8_t* buffer;
  int32_t originX, originY;
  int32_t yFirst, yLast;
  uint8_t* rowOf(int32_t y) const { return buffer + (y - originY) * RunState::blockRowBytes; }
};

// Calls visit(ColumnBlock) for every resident block of the column that holds rows of
// the box, mapped into the page frame.
template <typename Visit>
void forColumnBlocks(int32_t column, const DotBox& box, Visit visit) {
  for (int32_t blockRow = box.rowFirst / RunState::blockRows; blockRow <= box.rowLast / RunState::blockRows;
       ++blockRow) {
    const int n = column * RunState::blocksPerPageColumn + blockRow;
    PageBlock& block = blockTable[n];
    if (block.state != BLOCK_RESIDENT || !block.buffer) continue;
    if (block.inEms == 1) mapEmsBlock(n);
    const int32_t originY = blockRow * RunState::blockRows;
    visit(ColumnBlock{block.buffer, column * RunState::blockWidthDots, originY, std::max(box.rowFirst, originY),
                      std::min(box.rowLast, originY + RunState::blockRows - 1)});
  }
}

// A level stroke (or a flash) of a convex pen inside one block column: each pen row
// sets its interval over the run of points in its own row.
void levelInColumn(const StampSpans& s, int32_t column, int32_t top, int32_t lo, int32_t hi, const DotBox& box) {
  const int32_t rowZero = top - s.offset;  // grid row of pen row 0
  forColumnBlocks(column, box, [&](const ColumnBlock& block) {
    const int32_t left = lo - s.offset - block.originX, right = hi - s.offset - block.originX;
    uint8_t* row = block.rowOf(block.yFirst);
    for (int32_t j = block.yFirst - rowZero; j <= block.yLast - rowZero; ++j, row += RunState::blockRowBytes)
      orRowSpan(row, left + s.penLeft[size_t(j)], right + s.penRight[size_t(j)]);
  });
}

// A stroke of a convex pen inside one block column, row by row straight into its
// blocks: the rows where the whole pen meets regular walk rows from the tangent rows
// (an upright stroke's as one band), the rows near the ends from the pen rows they
// meet: a small pen's one by one, a large pen's and an upright stroke's through the
// tangent rows of the pen's first and last parts.
void convexInColumn(const StampSpans& s, int32_t column, int32_t top, int32_t count, const int32_t* lo,
                    const int32_t* hi, const WalkSlope& slope, const DotBox& box) {
  const int32_t rowZero = top - s.offset;  // grid row of walk row 0 under pen row 0
  const bool upright = slope.dx == 0;
  const bool smallPen = s.lastRow - s.firstRow + 1 < penRowsForTangentEdges;
  if (!upright && !smallPen) findTangentRows(s, slope, strokeTangents);
  int32_t middleFirst = std::max(box.rowFirst, rowZero + s.lastRow + slope.regularFirst);
  int32_t middleLast = std::min(box.rowLast, rowZero + s.firstRow + slope.regularLast);
  if (middleFirst > middleLast) middleFirst = box.rowLast + 1, middleLast = box.rowLast;
  int32_t jLeft = 0, jRight = 0;
  if (middleFirst <= middleLast && !upright) wholePenTangents(s, slope, smallPen, jLeft, jRight);
  forColumnBlocks(column, box, [&](const ColumnBlock& block) {
    const int32_t shift = s.offset + block.originX;
    // An end row: the pen rows jFirst .. jLast over walk rows c - j.
    auto nearEnd = [&](int32_t y) {
      const int32_t c = y - rowZero;
      int32_t begin, end;
      if (upright) {
        uprightPenRows(s, count, c, begin, end);
        begin += lo[0];
        end += lo[0];
      } else if (!smallPen) {
        edgeRow(s, strokeTangents, count, lo, hi, slope, c, begin, end);
      } else {
        const int32_t jFirst = std::max(s.firstRow, c - (count - 1)), jLast = std::min(s.lastRow, c);
        begin = std::numeric_limits<int32_t>::max();
        end = std::numeric_limits<int32_t>::min();
        for (int32_t j = jFirst; j <= jLast; ++j) {
          begin = std::min(begin, lo[c - j] + s.penLeft[size_t(j)]);
          end = std::max(end, hi[c - j] + s.penRight[size_t(j)]);
        }
      }
      if (begin < end) orRowSpan(block.rowOf(y), begin - shift, end - shift);
    };
    const int32_t first = std::max(block.yFirst, middleFirst), last = std::min(block.yLast, middleLast);
    for (int32_t y = block.yFirst; y <= std::min(block.yLast, middleFirst - 1); ++y) nearEnd(y);
    if (first <= last) {
      if (upright) {
        orRows(block.rowOf(first), last - first + 1, lo[0] + s.leftmost - shift, lo[0] + s.rightEnd - shift);
      } else {
        const int32_t left = s.penLeft[size_t(jLeft)] - shift, right = s.penRight[size_t(jRight)] - shift;
        const int32_t* l = lo + (first - rowZero - jLeft);  // the walk rows under the tangent rows
        const int32_t* h = hi + (first - rowZero - jRight);
        uint8_t* row = block.rowOf(first);
        for (int32_t m = 0; m <= last - first; ++m, row += RunState::blockRowBytes)
          orRowSpan(row, l[m] + left, h[m] + right);
      }
    }
    for (int32_t y = std::max(block.yFirst, middleLast + 1); y <= block.yLast; ++y) nearEnd(y);
  });
}

// An upright stroke inside one block column, by the pen's words: each row takes the
// OR of the pen rows it meets; the rows of the stroke's ends take the prefix and
// suffix words, those between them the whole pen's. False when the pen is wider than
// a word or its word would reach past the end of a block row.
bool uprightByWords(StampSpans& s, int32_t column, int32_t top, int32_t count, int32_t x, const DotBox& box) {
  if (!hasPenWords(s)) return false;
  const int32_t inBlock = x + s.leftmost - s.offset - column * RunState::blockWidthDots;
  if (!wordInRow(inBlock)) return false;
  const int32_t h = s.lastRow - s.firstRow + 1;
  const int32_t rowZero = top - s.offset + s.firstRow;  // grid row of the first pen row over walk row 0
  const size_t shift = size_t(inBlock & 7);
  const uint64_t* flash = s.flashWords.data() + shift;
  const uint64_t* prefix = s.prefixWords.data() + shift;
  const uint64_t* suffix = s.suffixWords.data() + shift;
  // Rows c = y - rowZero: 0 .. h - 2 the prefixes, then the whole pen up to row
  // count - 1, then the suffixes; a stroke shorter than the pen has rows of neither.
  const int32_t wholeFirst = h - 1, wholeLast = count - 1;
  forColumnBlocks(column, box, [&](const ColumnBlock& block) {
    uint8_t* const base = block.rowOf(block.yFirst) + (inBlock >> 3);
    const int32_t cFirst = block.yFirst - rowZero, cLast = block.yLast - rowZero;
    auto rowAt = [&](int32_t c) { return base + (c - cFirst) * RunState::blockRowBytes; };
    if (wholeFirst > wholeLast) {
      for (int32_t c = cFirst; c <= cLast; ++c) {
        const int32_t jFirst = std::max(0, c - (count - 1)), jLast = std::min(h - 1, c);
        uint64_t word = 0;
        for (int32_t j = jFirst; j <= jLast; ++j) word |= flash[size_t(j) * 8];
        orWord(rowAt(c), word);
      }
      return;
    }
    for (int32_t c = cFirst; c <= std::min(cLast, wholeFirst - 1); ++c) orWord(rowAt(c), prefix[size_t(c) * 8]);
    const int32_t from = std::max(cFirst, wholeFirst), to = std::min(cLast, wholeLast);
    if (from <= to) {
      const uint64_t whole = prefix[size_t(h - 1) * 8];
      uint8_t* row = rowAt(from);
      for (int32_t c = from; c <= to; ++c, row += RunState::blockRowBytes) orWord(row, whole);
    }
    for (int32_t c = std::max(cFirst, wholeLast + 1); c <= cLast; ++c)
      orWord(rowAt(c), suffix[size_t(c - count + 1) * 8]);
  });
  return true;
}

// The pen's words at the walk's points x[kFirst] .. x[kLast], one a row, whose pen
// rows all lie in one block; row is the block row of walk row kFirst's first pen row.
// rows pen rows; at most eight of them are set without a loop.
template <int Rows>
void pointsByWords(const uint64_t* words, int32_t rows, const int32_t* x, int32_t kFirst, int32_t kLast,
                   int32_t stampLeft, uint8_t* row) {
  for (int32_t k = kFirst; k <= kLast; ++k, row += RunState::blockRowBytes) {
    const int32_t inBlock = x[k] + stampLeft;
    const uint64_t* w = words + (inBlock & 7);
    uint8_t* at = row + (inBlock >> 3);
    if constexpr (Rows > 0) {
      for (int j = 0; j < Rows; ++j) orWord(at + j * RunState::blockRowBytes, w[j * 8]);
    } else {
      for (int32_t j = 0; j < rows; ++j) orWord(at + j * RunState::blockRowBytes, w[j * 8]);
    }
  }
}

// A slanted stroke whose walk has one point a row, inside one block column, by the
// pen's words at every point. For pens of few rows this costs less than a convex pen's
// row intervals and their ends; for pens that are not convex far less than merging
// every pen row's spans. False when the pen is wider than a word or its word would
// reach past the end of a block row.
bool slantedByWords(StampSpans& s, int32_t column, int32_t top, int32_t count, const int32_t* x,
                    int32_t rightmostX, const DotBox& box) {
  if (!hasPenWords(s)) return false;
  const int32_t stampLeft = s.leftmost - s.offset - column * RunState::blockWidthDots;
  if (!wordInRow(rightmostX + stampLeft)) return false;
  const int32_t rows = s.lastRow - s.firstRow + 1;
  const int32_t rowZero = top - s.offset;  // grid row of walk row 0 under pen row 0
  const uint64_t* const words = s.flashWords.data();
  forColumnBlocks(column, box, [&](const ColumnBlock& block) {
    // Walk rows whose pen rows all lie in the block's rows, and those that reach only
    // some of them.
    const int32_t kFirst = std::max(0, block.yFirst - rowZero - s.lastRow);
    const int32_t kLast = std::min(count - 1, block.yLast - rowZero - s.firstRow);
    const int32_t inFirst = std::max(kFirst, block.yFirst - rowZero - s.firstRow);
    const int32_t inLast = std::min(kLast, block.yLast - rowZero - s.lastRow);
    auto clipped = [&](int32_t k) {
      const int32_t inBlock = x[k] + stampLeft;
      const int32_t jFirst = std::max(s.firstRow, block.yFirst - rowZero - k);
      const int32_t jLast = std::min(s.lastRow, block.yLast - rowZero - k);
      uint8_t* at = block.rowOf(rowZero + k + jFirst) + (inBlock >> 3);
      for (int32_t j = jFirst; j <= jLast; ++j, at += RunState::blockRowBytes)
        orWord(at, words[size_t(j - s.firstRow) * 8 + size_t(inBlock & 7)]);
    };
    if (inFirst > inLast) {
      for (int32_t k = kFirst; k <= kLast; ++k) clipped(k);
      return;
    }
    for (int32_t k = kFirst; k < inFirst; ++k) clipped(k);
    uint8_t* const row = block.rowOf(rowZero + inFirst + s.firstRow);
    switch (rows) {
      case 1: pointsByWords<1>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      case 2: pointsByWords<2>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      case 3: pointsByWords<3>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      case 4: pointsByWords<4>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      case 5: pointsByWords<5>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      case 6: pointsByWords<6>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      case 7: pointsByWords<7>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      case 8: pointsByWords<8>(words, rows, x, inFirst, inLast, stampLeft, row); break;
      default: pointsByWords<0>(words, rows, x, inFirst, inLast, stampLeft, row); break;
    }
    for (int32_t k = inLast + 1; k <= kLast; ++k) clipped(k);
  });
  return true;
}

void spanDrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1) {
  StampSpans& s = currentSpans();
  if (s.lastRow < s.firstRow) return;
  const DotBox box = stampBox(s, std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1));
  if (boxEmpty(box)) return;
  const int32_t column = soleColumn(box);
  if (s.convex && y0 == y1 && column >= 0) {
    levelInColumn(s, column, y0, std::min(x0, x1), std::max(x0, x1), box);
    return;
  }
  const int32_t top = std::min(y0, y1);
  const int32_t rows = std::abs(int32_t(y1) - y0) + 1;
  if (column >= 0 && x0 == x1 && uprightByWords(s, column, top, rows, x0, box)) return;
  if (!anyResident(box)) return;
  reserve(walkLo, size_t(rows));
  reserve(walkHi, size_t(rows));
  const int32_t* lo = walkLo.data();
  const bool pointPerRow = walkRowRuns(x0, y0, x1, y1, top, walkLo.data(), walkHi.data());
  const int32_t* hi = pointPerRow ? lo : walkHi.data();
  if (column >= 0 && pointPerRow && (!s.convex || s.lastRow - s.firstRow + 1 < penRowsForTangentEdges) &&
      slantedByWords(s, column, top, rows, lo, std::max(x0, x1), box))
    return;
  if (s.convex) {
    WalkSlope slope;
    slope.dx = std::abs(int32_t(x1) - x0);
    slope.dy = rows - 1;
    slope.sign = (x1 >= x0) == (y1 >= y0) ? 1 : -1;
    const bool xMajor = slope.dx >= slope.dy;
    slope.regularFirst = xMajor ? 1 : 0;
    slope.regularLast = xMajor ? rows - 2 : rows - 1;
    if (column >= 0) convexInColumn(s, column, top, rows, lo, hi, slope, box);
    else
      stampConvex(s, top, rows, lo, hi, slope, x0 == x1, box);
  }
  else stampWalk(s, WalkRows{top, rows, lo, hi, x0 == x1}, box);
}
