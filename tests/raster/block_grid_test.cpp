// Block grid: which blocks a drawing size makes pending, the page markers, and
// the numbering of blocks by page column, page row and place in the page.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "raster/block_grid.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

// Both ends are included, so {0, 0} is one block.
struct Range {
  int first, last;
};

// dotsX and dotsY are the largest dot coordinates, not counts: 0 and 0 still need block 0. Both
// lists are complete, so a block or marker not named must be absent.
struct GridCase {
  int16_t dotsX, dotsY;
  std::vector<Range> pending;
  std::set<std::pair<int, int>> markers;  // (column, row) of the page markers
};

// The sizes sit on either side of the limits. A page is 2336 dots wide, so 2335 stays in the first
// page column and 2336 adds blocks 48 to 63. A block is 200 dots high, so 3199 ends in block 15
// and 3200 needs block 16. 32767 is cut to the 192 blocks of the grid, and one negative size is
// enough to leave it empty.
const std::vector<GridCase> gridCases = {
    {0, 0, {{0, 0}}, {{50, 11}}},
    {2335, 3199, {{0, 15}}, {{50, 11}}},
    {2336, 3199, {{0, 15}, {48, 63}}, {{50, 11}, {52, 11}}},
    {0, 3200, {{0, 16}}, {{50, 11}, {50, 13}}},
    {2335, 9400, {{0, 47}}, {{50, 11}, {50, 13}, {50, 15}}},
    {7008, 9400, {{0, 191}},
     {{50, 11}, {52, 11}, {54, 11}, {56, 11}, {50, 13}, {52, 13}, {54, 13}, {56, 13},
      {50, 15}, {52, 15}, {54, 15}, {56, 15}}},
    {32767, 32767, {{0, 191}},
     {{50, 11}, {52, 11}, {54, 11}, {56, 11}, {50, 13}, {52, 13}, {54, 13}, {56, 13},
      {50, 15}, {52, 15}, {54, 15}, {56, 15}}},
    {-1, 5000, {}, {}},
    {5000, -1, {}, {}},
    {-32768, -32768, {}, {}},
};

class BlockGridTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRunForTest(); }
};

TEST_F(BlockGridTest, PendingBlocksAndPageMarkersFollowTheDrawingSize) {
  for (const GridCase& c : gridCases) {
    resetRunForTest();
    // Whatever the previous file left must not survive.
    for (PageBlock& block : blockTable) block.state = BLOCK_PRINTED;
    runState.dotsX = c.dotsX;
    runState.dotsY = c.dotsY;
    initBlockGrid();
    SCOPED_TRACE(testing::Message() << "dotsX " << c.dotsX << " dotsY " << c.dotsY);
    for (int n = 0; n < blockCount; ++n) {
      bool expected = false;
      // A block is expected to be pending if it lies in at least one range. Blocks between two
      // ranges, such as 16 to 47 at 2336 by 3199, must be empty.
      for (const Range& r : c.pending) expected |= n >= r.first && n <= r.last;
      EXPECT_EQ(blockTable[n].state, expected ? BLOCK_PENDING : BLOCK_EMPTY) << "block " << n;
    }
    for (int pageColumn = 0; pageColumn < 4; ++pageColumn)
      for (int pageRow = 0; pageRow < 3; ++pageRow) {
        // Markers stand two cells apart, starting from (50, 11), so page column 3 and page row 2
        // are at (56, 15).
        const int column = 50 + 2 * pageColumn, row = 11 + 2 * pageRow;
        const ConsoleCell cell = consoleCell(column, row);
        if (c.markers.count({column, row})) {
          EXPECT_EQ(cell.ch, 254) << column << "," << row;
          EXPECT_EQ(cell.attr, 11) << column << "," << row;
        } else {
          EXPECT_NE(cell.ch, 254) << column << "," << row;
        }
      }
    // The markers are drawn in attribute 11, and the console must be back at 7 for the text that
    // follows.
    EXPECT_EQ(consoleAttribute(), 7);
    // The trailing blanks are part of the check: they cover a longer text left in the field.
    EXPECT_EQ(consoleRowText(13).substr(14, 10), "Init      ");
  }
}

TEST_F(BlockGridTest, NumberingRunsByPageColumnPageRowAndPlace) {
  // These are the last dots of the whole grid: 4 * 2336 - 1 and 3 * 3200 - 1.
  runState.dotsX = 9343;
  runState.dotsY = 9599;
  initBlockGrid();
  struct Place {
    int n, pageColumn, pageRow, originX, originY;
  };
  // Origins are counted over the whole drawing and do not restart on each page. For block 65, 65 /
  // 48 gives page column 1 with 17 left over. 17 / 16 gives page row 1, and 17 * 200 gives originY
  // 3400.
  const Place places[] = {
      {0, 0, 0, 0, 0},          {15, 0, 0, 0, 3000},       {16, 0, 1, 0, 3200},
      {47, 0, 2, 0, 9400},      {48, 1, 0, 2336, 0},       {65, 1, 1, 2336, 3400},
      {143, 2, 2, 4672, 9400},  {191, 3, 2, 7008, 9400},
  };
  for (const Place& p : places) {
    const PageBlock& block = blockTable[p.n];
    EXPECT_EQ(block.pageColumn, p.pageColumn) << p.n;
    EXPECT_EQ(block.pageRow, p.pageRow) << p.n;
    EXPECT_EQ(block.originX, p.originX) << p.n;
    EXPECT_EQ(block.originY, p.originY) << p.n;
  }
}

}  // namespace
