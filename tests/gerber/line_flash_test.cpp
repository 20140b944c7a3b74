// Drawing primitives: the Bresenham walk, squares and masks, the dot's place in the
// block grid, expanded-memory blocks, and the plain reference stamping compared
// with the program's own on random strokes and flashes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "aperture/aperture_table.h"
#include "gerber/line_flash.h"
#include "gerber/reference_raster.h"
#include "platform/platform.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "raster/resident_blocks.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

// Sets up a plain square, which needs no mask, and makes it the current aperture, the one that
// flashes and strokes stamp with.
void useSquare(int code, int16_t dots) {
  apertureTable[code].shape = 'S';
  apertureTable[code].maskDots = dots;
  runState.currentAperture = int16_t(code);
}

// The mask is square, its side being the number of rows; each string must hold at least that many
// characters, because the copy takes a full side from it. maskDots is set before allocateMask,
// which is given only the code and has to find the side in the entry.
void useMask(int code, const std::vector<std::string>& rows, char shape = 'R') {
  ApertureEntry& entry = apertureTable[code];
  entry.shape = shape;
  entry.maskDots = int16_t(rows.size());
  allocateMask(code);
  for (size_t j = 0; j < rows.size(); ++j) std::memcpy(entry.mask + j * rows.size(), rows[j].data(), rows.size());
  runState.currentAperture = int16_t(code);
}

class LineFlashTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRunForTest(); }
};

struct LineCase {
  int16_t x0, y0, x1, y1;
  Dots stamps;
};

// The axis with the longer distance advances one dot per step and the other is rounded. From (0,0)
// to (4,2) the exact Y at X 1 is 0.5 and goes to 1. Dots left of the grid are dropped, as in the
// stroke from X -2.
TEST_F(LineFlashTest, LinesStampEveryStepOfTheWalk) {
  const LineCase cases[] = {
      {7, 7, 7, 7, {{7, 7}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
      {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
      {3, 3, 0, 2, {{3, 3}, {2, 3}, {1, 2}, {0, 2}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
      {2, 5, 0, 0, {{2, 5}, {2, 4}, {1, 3}, {1, 2}, {0, 1}, {0, 0}}},
      {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {4, 1, 0, 1, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {-2, 0, 2, 0, {{0, 0}, {1, 0}, {2, 0}}},
  };
  for (const LineCase& c : cases) {
    resetRunForTest();
    makeResident(0);
    // A mask of one star makes the dots equal to the steps of the walk; a plain square of one dot
    // would stamp nothing.
    useMask(10, {"*"});
    drawLine(c.x0, c.y0, c.x1, c.y1);
    EXPECT_EQ(setDots(), c.stamps) << c.x0 << "," << c.y0 << " to " << c.x1 << "," << c.y1;
  }
}

TEST_F(LineFlashTest, LinesAcrossTheWholeCoordinateRangeDoNotOverflow) {
  // These are the top blocks of the four block columns, 4 * 2336 = 9344 dots across. The stroke's
  // X distance is 65535, too large for 16 bits, yet the part inside the grid must come out whole.
  for (int n : {0, 48, 96, 144}) makeResident(n);
  useMask(10, {"*"});
  drawLine(-32768, 5, 32767, 5);
  const Dots dots = setDots();
  EXPECT_EQ(dots.size(), 9344u);
  EXPECT_TRUE(dots.count({0, 5}) && dots.count({9343, 5}));
  resetRunForTest();
  // Blocks 0 to 47 are the first block column from top to bottom, 48 * 200 = 9600 rows.
  for (int n = 0; n < 48; ++n) makeResident(n);
  useMask(10, {"*"});
  drawLine(3, 32767, 3, -32768);
  EXPECT_EQ(setDots().size(), 9600u);
}

struct SquareCase {
  int16_t maskDots, x, y;
  int first, last;  // columns and rows first..last; first > last: no dot
};

// With half = maskDots / 2 the square covers x - half to x + half - 1. Sizes 4 and 5 both give
// 8..11 around 10, size 1 has half 0 and no dots, and size 4 at 0 keeps 0..1 of -2..1.
TEST_F(LineFlashTest, PlainSquareIsTwiceHalfTheSizeAndClipped) {
  const SquareCase cases[] = {
      {4, 10, 10, 8, 11}, {5, 10, 10, 8, 11}, {2, 10, 10, 9, 10},
      {1, 10, 10, 1, 0},  {0, 10, 10, 1, 0},  {4, 0, 0, 0, 1},
      {-3, 10, 10, 1, 0},
  };
  for (const SquareCase& c : cases) {
    resetRunForTest();
    makeResident(0);
    useSquare(20, c.maskDots);
    flashAperture(c.x, c.y);
    Dots expected;
    for (int col = c.first; col <= c.last; ++col)
      for (int row = c.first; row <= c.last; ++row) expected.insert({col, row});
    EXPECT_EQ(setDots(), expected) << "maskDots " << c.maskDots << " at " << c.x << "," << c.y;
  }
}

struct MaskCase {
  std::vector<std::string> rows;
  int16_t x, y;
  Dots dots;
};

// The mask's first column and row lie at the position minus side / 2: 10 - 1 = 9 for side 3, 10 -
// 2 = 8 for side 4. In the fourth case the top mask row falls on Y -1 and is lost, so only the
// middle star and the two of the bottom row remain.
TEST_F(LineFlashTest, MaskStampsItsStarsWithTheEvenSizeOffsetAndClipping) {
  const MaskCase cases[] = {
      {{"** ", "   ", "   "}, 10, 10, {{9, 9}, {10, 9}}},
      {{"*   ", "    ", "    ", "   *"}, 10, 10, {{8, 8}, {11, 11}}},
      {{"***", "***", "***"}, 0, 5, {{0, 4}, {0, 5}, {0, 6}, {1, 4}, {1, 5}, {1, 6}}},
      {{"* *", " * ", "* *"}, 1, 0, {{0, 1}, {1, 0}, {2, 1}}},
      {{"*"}, 0, 0, {{0, 0}}},
  };
  for (const MaskCase& c : cases) {
    resetRunForTest();
    makeResident(0);
    useMask(30, c.rows);
    flashAperture(c.x, c.y);
    EXPECT_EQ(setDots(), c.dots) << c.rows.size() << " at " << c.x << "," << c.y;
  }
}

// The size alone must not lead to a stamp: a flash and a stroke both have to cope with an entry
// that has no mask.
TEST_F(LineFlashTest, MaskShapeWithoutMaskStampsNothing) {
  makeResident(0);
  apertureTable[40].shape = 'R';
  apertureTable[40].maskDots = 3;
  runState.currentAperture = 40;
  flashAperture(10, 10);
  drawLine(0, 0, 20, 20);
  EXPECT_TRUE(setDots().empty());
}

struct DotCase {
  int16_t x, y;
  int block, offset;
  uint8_t bit;  // 0: nothing set anywhere
};

// A block is 2336 dots (292 bytes) by 200 rows, numbered column * 48 + row, with the leftmost dot
// in the highest bit. Dot (13,3) is in byte 3 * 292 + 1, bit 0x80 >> 5 = 0x04; dot (9343,9599) is
// in block 3 * 48 + 47 = 191.
TEST_F(LineFlashTest, DotLandsInItsBlockByteAndBit) {
  const DotCase cases[] = {
      {2335, 0, 0, 291, 0x01},          {2336, 0, 48, 0, 0x80},
      {0, 199, 0, 199 * 292, 0x80},     {0, 200, 1, 0, 0x80},
      {13, 3, 0, 3 * 292 + 1, 0x04},    {9343, 9599, 191, 199 * 292 + 291, 0x01},
      {9344, 0, 0, 0, 0},               {0, 9600, 0, 0, 0},
      {-1, 0, 0, 0, 0},                 {0, -1, 0, 0, 0},
  };
  for (const DotCase& c : cases) {
    resetRunForTest();
    // Block 48 also guards the lower edge: Y 9600 without a range check would count as row 48 of
    // column 0, which is block 48, and show up there.
    for (int n : {0, 1, 47, 48, 191}) makeResident(n);
    setDot(c.x, c.y);
    for (int n : {0, 1, 47, 48, 191})
      for (int offset = 0; offset < blockBytes; ++offset) {
        const uint8_t want = c.bit && n == c.block && offset == c.offset ? c.bit : 0;
        if (blockTable[n].buffer[offset] != want) {
          ADD_FAILURE() << "dot " << c.x << "," << c.y << ": block " << n << " byte " << offset;
          break;
        }
      }
  }
}

// Dot 3 is 0x10 and dot 4 is 0x08. Setting dot 3 twice shows that bits are only added; toggling
// would leave 0x08.
TEST_F(LineFlashTest, DotsAccumulateWithoutClearingNeighbours) {
  makeResident(0);
  setDot(3, 0);
  setDot(4, 0);
  setDot(3, 0);
  EXPECT_EQ(blockTable[0].buffer[0], 0x18);
}

TEST_F(LineFlashTest, BlocksNotResidentReceiveNothing) {
  for (BlockState state : {BLOCK_EMPTY, BLOCK_PENDING, BLOCK_PRINTED}) {
    resetRunForTest();
    std::vector<uint8_t> buffer(blockBytes, 0);
    blockTable[0].state = state;
    // The block gets real memory although it is not resident, so that a write that ignores the
    // state shows up in the buffer.
    blockTable[0].buffer = buffer.data();
    useSquare(20, 4);
    flashAperture(10, 10);
    setDot(0, 0);
    EXPECT_EQ(std::vector<uint8_t>(blockBytes, 0), buffer) << "state " << state;
    // The vector ends with this round, so the table must not keep a pointer into it.
    blockTable[0].buffer = nullptr;
  }
}

TEST_F(LineFlashTest, AlternatingDotsInTwoExpandedBlocksLandInTheirOwn) {
  platformSetFarHeapLimit(0);
  // Eight pages hold two blocks of four pages each, and with no far heap both blocks have to go
  // there.
  platformSetEmsPages(8);
  runState.dotsX = 0;
  runState.dotsY = 200;
  initBlockGrid();
  ASSERT_EQ(allocateBlocks(), 2);
  ASSERT_EQ(blockTable[0].inEms, 1);
  ASSERT_EQ(blockTable[1].inEms, 1);
  const long calls = platformEmsMapCalls();
  setDot(0, 0);      // block 0
  setDot(1, 201);    // block 1
  setDot(2, 2);      // block 0
  setDot(3, 203);    // block 1
  // Both blocks are seen through the same page frame, so each of the four dots needs a switch of
  // four pages: 16 calls.
  EXPECT_EQ(platformEmsMapCalls(), calls + 16);
  mapEmsBlock(0);
  const uint8_t* frame = emsPageFrame();
  EXPECT_EQ(frame[0], 0x80);
  // Row 1 belongs to block 1's dot (1,201); a missed switch would leave it here.
  EXPECT_EQ(frame[292], 0x00);
  EXPECT_EQ(frame[2 * 292], 0x20);
  mapEmsBlock(1);
  EXPECT_EQ(frame[0], 0x00);
  EXPECT_EQ(frame[292], 0x40);
  EXPECT_EQ(frame[2 * 292], 0x00);
  EXPECT_EQ(frame[3 * 292], 0x10);
}

// ---- the program's stamping against the plain reference ----

// Bytes of every resident block, expanded-memory ones read through the frame.
std::vector<uint8_t> residentBytes() {
  std::vector<uint8_t> bytes;
  for (int n = 0; n < blockCount; ++n) {
    const PageBlock& block = blockTable[n];
    if (block.state != BLOCK_RESIDENT) continue;
    // The frame shows one expanded block at a time, so the block must be mapped before its bytes
    // are copied. The same holds for clearing below.
    if (block.inEms) mapEmsBlock(n);
    bytes.insert(bytes.end(), block.buffer, block.buffer + blockBytes);
  }
  return bytes;
}

void clearResident() {
  for (int n = 0; n < blockCount; ++n)
    if (blockTable[n].state == BLOCK_RESIDENT) {
      if (blockTable[n].inEms) mapEmsBlock(n);
      std::memset(blockTable[n].buffer, 0, blockBytes);
    }
}

// A flash uses only x0 and y0.
struct Stroke {
  int16_t aperture, x0, y0, x1, y1;
  bool flash;
};

void runStrokes(const std::vector<Stroke>& strokes, bool reference) {
  for (const Stroke& s : strokes) {
    runState.currentAperture = s.aperture;
    if (reference) {
      if (s.flash) referenceFlashAperture(s.x0, s.y0);
      else referenceDrawLine(s.x0, s.y0, s.x1, s.y1);
    } else {
      if (s.flash) flashAperture(s.x0, s.y0);
      else drawLine(s.x0, s.y0, s.x1, s.y1);
    }
  }
}

TEST_F(LineFlashTest, StampingEqualsThePlainReference) {
  std::mt19937 random(20240611);
  auto pick = [&](int low, int high) { return int16_t(std::uniform_int_distribution<int>(low, high)(random)); };

  // Squares of 0..9 dots, random masks of 1..12 dots of every mask shape, a mask
  // shape without mask, and a code outside the table.
  std::vector<int16_t> codes;
  for (int16_t d = 0; d < 10; ++d) {
    useSquare(10 + d, d);
    codes.push_back(int16_t(10 + d));
  }
  const char shapes[] = {'R', 'H', 'F', 'O'};
  for (int k = 0; k < 12; ++k) {
    const int size = 1 + k;
    std::vector<std::string> rows(size_t(size), std::string(size_t(size), ' '));
    // Two of the three equally likely numbers give a star, so about a third of the mask is gaps.
    for (std::string& row : rows)
      for (char& ch : row) ch = pick(0, 2) ? '*' : ' ';
    useMask(30 + k, rows, shapes[k % 4]);
    codes.push_back(int16_t(30 + k));
  }
  apertureTable[50].shape = 'F';
  apertureTable[50].maskDots = 5;
  codes.push_back(50);
  codes.push_back(300);

  // Page column 0 and 1, two page rows: conventional and expanded blocks, with
  // pending, printed and empty ones between them.
  runState.dotsX = 4000;
  runState.dotsY = 3600;
  initBlockGrid();
  // The limit counts from what the masks above already took, so it leaves room for exactly 20
  // blocks. The 24 pages hold six more, which makes the 26 expected below.
  platformSetFarHeapLimit(platformFarHeapInUse() + 20 * 58400);
  platformSetEmsPages(24);
  // The states are changed after the grid is laid out and before memory is handed out, so these
  // two blocks get none.
  blockTable[3].state = BLOCK_PRINTED;
  blockTable[50].state = BLOCK_EMPTY;
  ASSERT_EQ(allocateBlocks(), 26);

  std::vector<Stroke> strokes;
  for (int k = 0; k < 600; ++k) {
    Stroke s{codes[size_t(pick(0, int(codes.size()) - 1))], pick(-30, 4700), pick(-30, 3300), 0, 0, pick(0, 3) == 0};
    s.x1 = int16_t(s.x0 + pick(-250, 250));
    s.y1 = int16_t(s.y0 + pick(-250, 250));
    strokes.push_back(s);
  }
  // Long strokes across block and page column edges with the smaller apertures.
  for (int k = 0; k < 30; ++k) {
    const int16_t code = k % 2 ? int16_t(10 + pick(0, 4)) : int16_t(30 + pick(0, 3));
    strokes.push_back({code, pick(-100, 4700), pick(-100, 3700), pick(-100, 4700), pick(-100, 3700), false});
  }
  // Extremes: the corners of the coordinate range and the block edges.
  strokes.push_back({12, -32768, -32768, 32767, 32767, false});
  strokes.push_back({35, 32767, -32768, -32768, 32767, false});
  // Code 19 is the square of 9 dots; this short stroke crosses the corner shared by blocks 0, 1,
  // 48 and 49.
  strokes.push_back({19, 2335, 199, 2336, 200, false});
  strokes.push_back({41, 2336, 3199, 2336, 3199, true});

  // Both runs draw into the same blocks, so the first result is copied out before the blocks are
  // cleared for the second.
  runStrokes(strokes, false);
  const std::vector<uint8_t> program = residentBytes();
  clearResident();
  runStrokes(strokes, true);
  const std::vector<uint8_t> reference = residentBytes();
  ASSERT_EQ(program.size(), reference.size());
  size_t differing = 0;
  for (size_t i = 0; i < program.size(); ++i) differing += program[i] != reference[i];
  EXPECT_EQ(differing, 0u);
  size_t black = 0;
  for (uint8_t byte : program) black += byte != 0;
  EXPECT_GT(black, 10000u);  // the comparison saw real drawing
}

}  // namespace
