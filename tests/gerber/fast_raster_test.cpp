// The span stamping against the plain dot-by-dot stamping kept in reference_raster:
// random strokes and flashes into random block layouts, and whole runs of generated
// drawings and of the sample board, compared byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "aperture/aperture_masks.h"
#include "aperture/aperture_table.h"
#include "gerber/line_flash.h"
#include "gerber/reference_raster.h"
#include "gerber/stamp_spans.h"
#include "platform/platform.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

using Rng = std::mt19937;

int uniform(Rng& rng, int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); }
bool chance(Rng& rng, double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; }

// Every resident block's bytes in block order; expanded-memory blocks are mapped in turn.
std::vector<uint8_t> residentBytes() {
  std::vector<uint8_t> bytes;
  for (int n = 0; n < blockCount; ++n) {
    if (blockTable[n].state != BLOCK_RESIDENT) continue;
    if (blockTable[n].inEms == 1) mapEmsBlock(n);
    bytes.insert(bytes.end(), blockTable[n].buffer, blockTable[n].buffer + blockBytes);
  }
  return bytes;
}

void clearResident() {
  for (int n = 0; n < blockCount; ++n) {
    if (blockTable[n].state != BLOCK_RESIDENT) continue;
    if (blockTable[n].inEms == 1) mapEmsBlock(n);
    std::memset(blockTable[n].buffer, 0, blockBytes);
  }
}

// Where the first difference lies, for the failure message.
std::string firstDifference(const std::vector<uint8_t>& expected, const std::vector<uint8_t>& actual) {
  for (size_t i = 0; i < expected.size() && i < actual.size(); ++i) {
    if (expected[i] == actual[i]) continue;
    size_t inBlock = i % blockBytes;
    return "resident block #" + std::to_string(i / blockBytes) + ", row " +
           std::to_string(inBlock / RunState::blockRowBytes) + ", byte " +
           std::to_string(inBlock % RunState::blockRowBytes) + ": plain " + std::to_string(expected[i]) +
           ", spans " + std::to_string(actual[i]);
  }
  return "sizes " + std::to_string(expected.size()) + " and " + std::to_string(actual.size());
}

// Apertures 10.. of every kind: plain squares (odd, even, tiny, negative), discs,
// rings, thermals, disc with bars, boxes and oblongs both ways, speckled masks with
// gaps and several runs a row, and a mask shape that lost its mask.
std::vector<int16_t> makeApertures(Rng& rng, int largest) {
  std::vector<int16_t> codes;
  for (int16_t code = 10; code < 40; ++code) {
    ApertureEntry& entry = apertureTable[code];
    const int kind = uniform(rng, 0, 8);
    const int16_t dots = int16_t(uniform(rng, 1, chance(rng, 0.2) ? largest : largest / 3));
    entry.maskDots = dots;
    entry.shape = 'R';
    switch (kind) {
      case 0:
        entry.shape = 'S';
        entry.maskDots = int16_t(chance(rng, 0.1) ? uniform(rng, -3, 1) : dots);
        break;
      case 1:
        allocateMask(code);
        drawDisc(code, int16_t(dots / 2), '*');
        break;
      case 2:
        entry.shape = 'H';
        allocateMask(code);
        drawDisc(code, int16_t(dots / 2), '*');
        drawDisc(code, int16_t(uniform(rng, 0, dots) / 2), ' ');
        break;
      case 3:
        entry.shape = 'F';
        allocateMask(code);
        drawEdgeBars(code);
        break;
      case 4:
        allocateMask(code);
        drawDisc(code, int16_t(dots / 2), '*');
        drawEdgeBars(code);
        break;
      case 5:
      case 6: {
        entry.shape = 'O';
        const int16_t other = int16_t(uniform(rng, 1, dots));
        const bool wide = chance(rng, 0.5);
        allocateMask(code);
        if (kind == 5) drawBox(code, wide ? dots : other, wide ? other : dots);
        else drawOblong(code, wide ? dots : other, wide ? other : dots);
        break;
      }
      case 7: {
        allocateMask(code);
        const double density = std::uniform_real_distribution<double>(0.05, 0.95)(rng);
        for (int32_t i = 0; i < int32_t(dots) * dots; ++i) entry.mask[i] = chance(rng, density) ? '*' : ' ';
        break;
      }
      default:
        break;  // shape 'R' without a mask: stamps nothing
    }
    codes.push_back(code);
  }
  apertureEntry(300).maskDots = 2;  // as the plot pass leaves a code outside the table
  codes.push_back(300);
  codes.push_back(0);  // no dots at all
  return codes;
}

// A few blocks around one corner of the grid, in every state; some get conventional
// memory, some expanded memory, some stay pending for want of it.
void makeLayout(Rng& rng, int focusColumn, int focusRow) {
  for (int column = focusColumn - 1; column <= focusColumn + 1; ++column) {
    for (int row = focusRow - 1; row <= focusRow + 1; ++row) {
      if (column < 0 || column > 3 || row < 0 || row > 47) continue;
      const int draw = uniform(rng, 0, 9);
      blockTable[column * 48 + row].state = draw < 6 ? BLOCK_PENDING : draw < 8 ? BLOCK_PRINTED : BLOCK_EMPTY;
    }
  }
  platformSetFarHeapLimit(platformFarHeapInUse() + long(uniform(rng, 0, 5)) * blockBytes);
  platformSetEmsPages(int16_t(4 * uniform(rng, 0, 4) + uniform(rng, 0, 3)));
  allocateBlocks();
}

struct Primitive {
  bool line;
  int16_t aperture;
  int16_t x0, y0, x1, y1;
};

// Near the focus corner, often right on a block edge, sometimes off the grid or negative.
int16_t coordinate(Rng& rng, int corner, int extent) {
  switch (uniform(rng, 0, 9)) {
    case 0: return int16_t(uniform(rng, -200, 40));
    case 1: return int16_t(uniform(rng, extent - 40, extent + 200));
    case 2: return int16_t(uniform(rng, -32768, 32767));
    default: return int16_t(corner + uniform(rng, -260, 260));
  }
}

std::vector<Primitive> makePrimitives(Rng& rng, const std::vector<int16_t>& codes, int focusColumn,
                                      int focusRow, int count) {
  std::vector<Primitive> list;
  const int cornerX = focusColumn * 2336, cornerY = focusRow * 200;
  for (int i = 0; i < count; ++i) {
    Primitive p{};
    p.line = chance(rng, 0.6);
    p.aperture = codes[size_t(uniform(rng, 0, int(codes.size()) - 1))];
    p.x0 = coordinate(rng, cornerX, 9344);
    p.y0 = coordinate(rng, cornerY, 9600);
    switch (uniform(rng, 0, 5)) {
      case 0: p.x1 = p.x0; p.y1 = int16_t(p.y0 + uniform(rng, -300, 300)); break;  // upright
      case 1: p.y1 = p.y0; p.x1 = int16_t(p.x0 + uniform(rng, -300, 300)); break;  // level
      case 2: {
        const int d = uniform(rng, -250, 250);  // diagonal
        p.x1 = int16_t(p.x0 + d);
        p.y1 = int16_t(p.y0 + (chance(rng, 0.5) ? d : -d));
        break;
      }
      case 3: p.x1 = p.x0; p.y1 = p.y0; break;
      default:
        p.x1 = int16_t(p.x0 + uniform(rng, -300, 300));
        p.y1 = int16_t(p.y0 + uniform(rng, -300, 300));
        break;
    }
    // A stroke between two far-off points of the 16-bit range is costly for the plain
    // stamping; keep those to the thinnest pens.
    if (std::abs(p.x1 - p.x0) > 2000 || std::abs(p.y1 - p.y0) > 2000) p.aperture = 300;
    list.push_back(p);
  }
  return list;
}

void runPrimitives(const std::vector<Primitive>& list, bool plain) {
  for (const Primitive& p : list) {
    runState.currentAperture = p.aperture;
    if (p.line) plain ? referenceDrawLine(p.x0, p.y0, p.x1, p.y1) : spanDrawLine(p.x0, p.y0, p.x1, p.y1);
    else plain ? referenceFlashAperture(p.x0, p.y0) : spanFlashAperture(p.x0, p.y0);
  }
}

// The primitives stamped plain and by spans into cleared blocks set the same bytes.
::testing::AssertionResult stampsLikeThePlain(const Primitive& p) {
  clearResident();
  runPrimitives({p}, true);
  const std::vector<uint8_t> expected = residentBytes();
  clearResident();
  runPrimitives({p}, false);
  const std::vector<uint8_t> actual = residentBytes();
  if (expected == actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "stroke from " << p.x0 << ", " << p.y0 << " to " << p.x1 << ", " << p.y1
                                       << ": " << firstDifference(expected, actual);
}

// Aperture 10 as a convex pen of side dots: 'R' a disc, 'S' the plain square, 'B' a box
// and 'O' an oblong, both other dots across.
void makeConvexPen(char kind, int16_t dots, int16_t other) {
  ApertureEntry& entry = apertureTable[10];
  entry.shape = kind == 'R' || kind == 'S' ? kind : 'O';
  entry.maskDots = dots;
  if (kind == 'S') return;
  allocateMask(10);
  if (kind == 'R') drawDisc(10, int16_t(dots / 2), '*');
  else if (kind == 'B') drawBox(10, dots, other);
  else drawOblong(10, other, dots);
}

class FastRasterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    resetStampSpans();
  }
  // The entry of codes outside the table outlives resetRunForTest; leave it as a
  // report leaves it.
  void TearDown() override { apertureEntry(300) = ApertureEntry{0, 0, 0, 'S', 0, nullptr}; }
};

TEST_F(FastRasterTest, RandomStrokesAndFlashesSetTheSameDotsAsThePlainStamping) {
  Rng rng(20240611);
  long setBytes = 0;  // so that a layout that never receives a dot cannot pass unseen
  for (int round = 0; round < 120; ++round) {
    resetRunForTest();
    const std::vector<int16_t> codes = makeApertures(rng, round % 4 == 0 ? 90 : 30);
    const int focusColumn = uniform(rng, 0, 3), focusRow = uniform(rng, 0, 47);
    makeLayout(rng, focusColumn, focusRow);
    const std::vector<Primitive> list = makePrimitives(rng, codes, focusColumn, focusRow, 40);

    clearResident();
    runPrimitives(list, true);
    const std::vector<uint8_t> expected = residentBytes();
    clearResident();
    runPrimitives(list, false);
    const std::vector<uint8_t> actual = residentBytes();
    ASSERT_TRUE(expected == actual) << "round " << round << ": " << firstDifference(expected, actual);
    for (uint8_t byte : expected) setBytes += byte != 0;
  }
  EXPECT_GT(setBytes, 100000);
}

// Plain squares, masks and pens on the block seams, one case each.
TEST_F(FastRasterTest, StampsAcrossBlockSeamsAndTheGridEdge) {
  struct Case {
    const char* what;
    char shape;
    int16_t dots;
    bool line;
    int16_t x0, y0, x1, y1;
  };
  const Case cases[] = {
      {"square on the corner of four blocks", 'S', 9, false, 2336, 200, 0, 0},
      {"disc on the corner of four blocks", 'R', 11, false, 2336, 200, 0, 0},
      {"upright stroke down a column seam", 'R', 7, true, 2336, 150, 2336, 450},
      {"level stroke along a row seam", 'S', 6, true, 2200, 200, 2500, 200},
      {"stroke off the left edge", 'R', 20, true, -30, 5, 40, 30},
      {"square at the right and bottom grid edge", 'S', 10, false, 9343, 9599, 0, 0},
      {"stroke past the grid end", 'R', 5, true, 9300, 9550, 9400, 9650},
      {"flash at the far end of the 16-bit range", 'S', 40, false, 32767, -32768, 0, 0},
      // Rows that end on a block row's last byte are set through its last eight bytes.
      {"level stroke up to a block's last dot", 'R', 5, true, 2300, 100, 2333, 100},
      {"disc flash on a block's last dots", 'R', 9, false, 2331, 60, 0, 0},
      {"slanted stroke along a block's right edge", 'R', 6, true, 2290, 20, 2332, 170},
      {"upright stroke on a block's last dots, past its last row", 'R', 5, true, 2333, 150, 2333, 260},
      {"steep stroke onto a block's last dots, past its last row", 'R', 5, true, 2300, 100, 2333, 260},
      {"steep stroke of a ring onto a block's last dots", 'H', 9, true, 2290, 100, 2331, 260},
  };
  for (const Case& c : cases) {
    resetRunForTest();
    for (int n : {0, 1, 47, 48, 49, 95, 143, 191}) blockTable[n].state = BLOCK_PENDING;
    platformSetFarHeapLimit(long(blockBytes) * 5);
    platformSetEmsPages(12);
    ApertureEntry& entry = apertureTable[10];
    entry.shape = c.shape;
    entry.maskDots = c.dots;
    if (c.shape != 'S') {
      allocateMask(10);
      drawDisc(10, int16_t(c.dots / 2), '*');
      if (c.shape == 'H') drawDisc(10, int16_t(c.dots / 4), ' ');
    }
    platformSetFarHeapLimit(platformFarHeapInUse() + long(blockBytes) * 5);
    allocateBlocks();
    runState.currentAperture = 10;
    const std::vector<Primitive> list{{c.line, 10, c.x0, c.y0, c.x1, c.y1}};
    runPrimitives(list, true);
    const std::vector<uint8_t> expected = residentBytes();
    clearResident();
    runPrimitives(list, false);
    EXPECT_TRUE(expected == residentBytes()) << c.what;
  }
}

// Convex pens (discs, plain squares, boxes, oblongs) of 1 to 40 dots take the one-interval
// rows; strokes of every direction and length 0, through the corner of four blocks:
// two in conventional memory, one in expanded memory, one not resident; and the same
// strokes inside the first block.
TEST_F(FastRasterTest, ConvexPensOfEverySizeAndDirection) {
  const int directions[][2] = {{0, 0},  {1, 0},   {0, 1},   {-1, 0},  {0, -1}, {1, 1},   {-1, 1}, {1, -1},
                               {-1, -1}, {3, 1},  {1, 3},   {-3, 1},  {1, -3}, {-7, -2}, {2, 7},  {5, -4},
                               {40, 1},  {1, 40}, {-40, 3}, {90, 89}, {89, 90}, {0, 9},  {9, 0},  {-1, 200}};
  for (int16_t dots = 1; dots <= 40; ++dots) {
    for (const char kind : {'R', 'S', 'B', 'O'}) {
      resetRunForTest();
      resetStampSpans();
      for (int n : {0, 1, 48, 49}) blockTable[n].state = BLOCK_PENDING;
      makeConvexPen(kind, dots, int16_t(std::max(1, dots / 3)));
      platformSetFarHeapLimit(platformFarHeapInUse() + long(blockBytes) * 2);
      platformSetEmsPages(4);  // one block in expanded memory, one left pending
      ASSERT_EQ(allocateBlocks(), 3);
      std::vector<Primitive> list;
      for (const auto& d : directions)
        for (const int scale : {1, 3}) {
          list.push_back({true, 10, int16_t(2336 - 2 * d[0]), int16_t(200 - 2 * d[1]), int16_t(2336 + scale * d[0]),
                          int16_t(200 + scale * d[1])});
          // The same inside one block, where small pens and upright strokes go row by row
          // straight into the block.
          if (dots <= 12 || d[0] == 0) {
            const int16_t x0 = int16_t(1168 - scale * d[0] / 2), y0 = int16_t(100 - scale * d[1] / 2);
            list.push_back({true, 10, x0, y0, int16_t(x0 + scale * d[0]), int16_t(y0 + scale * d[1])});
          }
        }
      list.push_back({false, 10, 2336, 200, 0, 0});
      for (const Primitive& p : list) {  // one at a time, so that no stroke covers another's fault
        ASSERT_TRUE(stampsLikeThePlain(p)) << kind << " pen of " << dots;
      }
    }
  }
}

// Long slanted strokes of large discs and oblongs, flat and steep, of both slope signs
// and both directions: the rows between a stroke's ends take their ends from one pen
// row each, and a flat walk's first and last rows, cut short by the end points, must
// not lead that choice astray.
TEST_F(FastRasterTest, LongSlantedStrokesOfLargePens) {
  for (const int16_t dots : {24, 47, 64}) {
    for (const char kind : {'R', 'O'}) {
      resetRunForTest();
      resetStampSpans();
      for (int n : {0, 1}) blockTable[n].state = BLOCK_PENDING;  // rows 0 to 399 of the first column
      makeConvexPen(kind, dots, int16_t(dots / 2));
      ASSERT_EQ(allocateBlocks(), 2);
      for (const int slope : {2, 3, 5})
        for (const int more : {0, 1})
          for (const bool half : {false, true})
            for (const bool steep : {false, true})
              for (const int sx : {1, -1})
                for (const int sy : {1, -1}) {
                  const int across = dots + more;  // the short side: as many rows as the pen, or one more
                  const int along = slope * across + (half ? across / 2 : 0);
                  const int dx = steep ? across : along, dy = steep ? along : across;
                  if (dy > 400 - dots - 4) continue;  // stays inside the two blocks
                  const int16_t x0 = int16_t(1168 - sx * dx / 2), y0 = int16_t(200 - sy * dy / 2);
                  const Primitive p{true, 10, x0, y0, int16_t(x0 + sx * dx), int16_t(y0 + sy * dy)};
                  ASSERT_TRUE(stampsLikeThePlain(p)) << kind << " pen of " << dots;
                }
    }
  }
}

// Every short stroke of every small convex pen inside one block, where level, upright
// and slanted strokes go row by row straight into the block: all slopes up to 40 by 20
// dots in all four directions, each against the plain stamping.
TEST_F(FastRasterTest, EveryShortStrokeOfSmallPensInsideOneBlock) {
  for (int16_t dots = 1; dots <= 10; ++dots) {
    for (const char kind : {'R', 'S', 'B', 'O'}) {
      resetRunForTest();
      resetStampSpans();
      blockTable[0].state = BLOCK_PENDING;
      makeConvexPen(kind, dots, int16_t(std::max(1, dots / 3)));
      ASSERT_EQ(allocateBlocks(), 1);
      for (int dx = 0; dx <= 40; ++dx)
        for (int dy = 0; dy <= 20; ++dy)
          for (const int sx : {1, -1})
            for (const int sy : {1, -1}) {
              const int16_t x0 = int16_t(1168 - sx * dx / 2), y0 = int16_t(100 - sy * dy / 2);
              const Primitive p{true, 10, x0, y0, int16_t(x0 + sx * dx), int16_t(y0 + sy * dy)};
              ASSERT_TRUE(stampsLikeThePlain(p)) << kind << " pen of " << dots;
            }
    }
  }
}

// A mask redrawn in place (same pointer, same side) must not be stamped from old spans.
TEST_F(FastRasterTest, AMaskRedrawnInPlaceIsReadAgain) {
  blockTable[0].state = BLOCK_PENDING;
  ApertureEntry& entry = apertureTable[10];
  entry.shape = 'R';
  entry.maskDots = 8;
  allocateMask(10);
  drawDisc(10, 4, '*');
  allocateBlocks();
  runState.currentAperture = 10;
  spanFlashAperture(20, 20);
  std::memset(blockTable[0].buffer, 0, blockBytes);
  std::memset(entry.mask, ' ', 64);
  entry.mask[0] = '*';
  spanFlashAperture(20, 20);
  int setBytes = 0;
  for (int32_t i = 0; i < blockBytes; ++i) setBytes += blockTable[0].buffer[i] != 0;
  EXPECT_EQ(setBytes, 1);
  EXPECT_EQ(blockTable[0].buffer[16 * 292 + 2], 0x80);  // dot (16, 16)
}

// One stroke through two expanded-memory blocks maps each of them once.
TEST_F(FastRasterTest, AStrokeMapsEachExpandedMemoryBlockOnce) {
  blockTable[0].state = BLOCK_PENDING;
  blockTable[1].state = BLOCK_PENDING;
  platformSetFarHeapLimit(0);
  platformSetEmsPages(8);
  apertureTable[10].shape = 'S';
  apertureTable[10].maskDots = 6;
  ASSERT_EQ(allocateBlocks(), 2);
  ASSERT_EQ(blockTable[0].inEms, 1);
  runState.currentAperture = 10;
  const long before = platformEmsMapCalls();
  spanDrawLine(100, 10, 100, 390);
  EXPECT_EQ(platformEmsMapCalls() - before, 8);  // four pages for each block
}

// ---- whole runs: the PCL stream with the span stamping and with the plain one ----

struct Drawing {
  std::string gerber;
  std::string report;
  std::vector<std::string> options;
  long maskAllowance;  // far heap kept for the masks when the blocks are limited
  int heapBlocks;      // conventional blocks per pass; 0 = no limit
  int16_t emsPages;
};

// Apertures of every kind the report knows, from a fraction of a dot up to a large
// pad, and strokes and flashes over a board that may start left of and above the
// origin, with lines that give only one coordinate or none.
Drawing makeDrawing(Rng& rng) {
  static const char* const words[] = {"RND", "ROUND", "LINE", "RECT", "OVAL", "OCTAGON",
                                      "ANNULUS", "THERMAL", "SQUARE", "XYZ"};
  Drawing drawing;
  const int zoomPick = uniform(rng, 0, 5);
  static const char* const zooms[] = {"", "#2", "#3.7", "#0.6", "+o", "#1"};
  static const double zoomValues[] = {1, 2, 3.7, 0.6, 0, 1};
  // Big pens at high zoom cost the plain stamping minutes; keep them to small zooms.
  const bool fitted = zoomValues[zoomPick] == 0;
  const int sizeLimit = fitted ? 30 : zoomValues[zoomPick] > 1.5 ? 40 : 160;
  drawing.report = "APERTURE REPORT\n; D-code size1 size2 shape\n";
  int largest = 0;
  std::vector<int> codes;
  for (int code = 10; code < 10 + uniform(rng, 3, 14); ++code) {
    const int size1 = chance(rng, 0.15) ? uniform(rng, 0, 3) : uniform(rng, 4, sizeLimit);
    const int size2 = chance(rng, 0.3) ? 0 : uniform(rng, 0, sizeLimit);
    largest = std::max({largest, size1, size2});
    drawing.report += std::to_string(code) + " " + std::to_string(size1) + " " + std::to_string(size2) + " " +
                      words[uniform(rng, 0, 9)] + "\n";
    codes.push_back(code);
  }
  drawing.report += "300 50 0 RND\n";
  codes.push_back(99);   // not in the report
  codes.push_back(300);  // outside the table

  // A fitted board is large enough that its pens stay below about 80 dots.
  const int least = fitted ? 1000 : 100;
  const int width = uniform(rng, least, zoomPick == 0 ? 9000 : 1500), height = uniform(rng, least, 1500);
  const int originX = uniform(rng, -800, 800), originY = uniform(rng, -800, 800);
  if (*zooms[zoomPick]) drawing.options.push_back(zooms[zoomPick]);
  static const char* const turns[] = {"", "+r", "-r"};
  if (const char* turn = turns[uniform(rng, 0, 2)]; *turn) drawing.options.push_back(turn);

  auto x = [&] { return originX + uniform(rng, -60, width + 60); };
  auto y = [&] { return originY + uniform(rng, -60, height + 60); };
  std::string& g = drawing.gerber;
  g = "G04 LAYER TOP*\nG90*\n";
  const int items = uniform(rng, 5, 60);
  for (int i = 0; i < items; ++i) {
    g += "G54D" + std::to_string(codes[size_t(uniform(rng, 0, int(codes.size()) - 1))]) + "*\n";
    switch (uniform(rng, 0, 5)) {
      case 0:
        g += "X" + std::to_string(x()) + "Y" + std::to_string(y()) + "D03*\n";
        break;
      case 1:
        g += "X" + std::to_string(x()) + "D03*\n";
        break;
      default: {
        g += "X" + std::to_string(x()) + "Y" + std::to_string(y()) + "D02*\n";
        for (int k = uniform(rng, 1, 4); k > 0; --k) {
          switch (uniform(rng, 0, 3)) {
            case 0: g += "X" + std::to_string(x()) + "D01*\n"; break;
            case 1: g += "Y" + std::to_string(y()) + "D01*\n"; break;
            default: g += "X" + std::to_string(x()) + "Y" + std::to_string(y()) + "D01*\n"; break;
          }
        }
      }
    }
  }
  g += "M02*\n";

  drawing.heapBlocks = chance(rng, 0.6) ? uniform(rng, 1, 6) : 0;
  drawing.emsPages = int16_t(chance(rng, 0.4) ? uniform(rng, 3, 40) : 0);
  // Room for the masks on top of the blocks: the largest mask for every code, at the
  // largest scale a fitted board of this size could get.
  const double zoom = zoomValues[zoomPick];
  const double dotsPerMil = zoom > 0 ? zoom / 3.338 : 3200.0 / std::min(width, height);
  const double side = largest * dotsPerMil + 2;
  drawing.maskAllowance = long(side * side) * long(codes.size());
  return drawing;
}

// The output file of one run of the program on the drawing.
std::string printDrawing(const TempDir& dir, const Drawing& drawing, bool plain) {
  resetRunForTest();
  platformSetClock(1700000000);
  if (drawing.heapBlocks > 0) platformSetFarHeapLimit(drawing.maskAllowance + long(drawing.heapBlocks) * blockBytes);
  platformSetEmsPages(drawing.emsPages);
  rasterPrimitives = plain ? RasterPrimitives{referenceDrawLine, referenceFlashAperture}
                           : RasterPrimitives{drawLine, flashAperture};
  std::vector<std::string> arguments{"-f" + dir.file("out.prn")};
  arguments.insert(arguments.end(), drawing.options.begin(), drawing.options.end());
  arguments.push_back(dir.file("board.gbr"));
  runInProcess(arguments);
  rasterPrimitives = RasterPrimitives{drawLine, flashAperture};
  return readFile(dir.file("out.prn"));
}

class FastRasterRunTest : public FastRasterTest {
 protected:
  void TearDown() override {
    rasterPrimitives = RasterPrimitives{drawLine, flashAperture};
    FastRasterTest::TearDown();
  }
};

// Sixty generated drawings in six shards, so that the test runner can take them in
// parallel (the sanitizer build is slow).
class GeneratedDrawingsTest : public FastRasterRunTest, public ::testing::WithParamInterface<int> {};

TEST_P(GeneratedDrawingsTest, PrintTheSameStreamAsThePlainStamping) {
  Rng rng(7031 + uint32_t(GetParam()));
  TempDir dir;
  int multiPass = 0;
  for (int round = 0; round < 10; ++round) {
    Drawing drawing = makeDrawing(rng);
    writeFile(dir.file("board.gbr"), drawing.gerber);
    writeFile(dir.file("board.rep"), drawing.report);
    const std::string plain = printDrawing(dir, drawing, true);
    const std::string spans = printDrawing(dir, drawing, false);
    ASSERT_FALSE(plain.empty()) << "round " << round;
    ASSERT_TRUE(plain == spans) << "round " << round << ", " << plain.size() << " and " << spans.size()
                                << " bytes\n" << drawing.report << drawing.gerber;
    multiPass += drawing.heapBlocks > 0;
  }
  EXPECT_GT(multiPass, 0);
}

INSTANTIATE_TEST_SUITE_P(Shards, GeneratedDrawingsTest, ::testing::Range(0, 6));

TEST_F(FastRasterRunTest, TheSampleBoardPrintsTheSameStreamAsThePlainStamping) {
  TempDir dir;
  writeFile(dir.file("board.gbr"), readFile(GERBERPLOT_SOURCE_DIR "/examples/board.gbr"));
  writeFile(dir.file("board.rep"), readFile(GERBERPLOT_SOURCE_DIR "/examples/board.rep"));
  const Drawing settings[] = {
      {"", "", {}, 0, 0, 0},
      {"", "", {"+o"}, 0, 0, 0},
      {"", "", {"+r", "#2"}, 0, 0, 0},
      {"", "", {"+o"}, 300000, 2, 8},  // several passes, some blocks in expanded memory
  };
  for (const Drawing& drawing : settings) {
    const std::string plain = printDrawing(dir, drawing, true);
    EXPECT_FALSE(plain.empty());
    EXPECT_TRUE(plain == printDrawing(dir, drawing, false)) << drawing.options[0];
  }
}

}  // namespace
