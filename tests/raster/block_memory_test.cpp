// Block memory: passes over a small far heap, blocks in expanded memory handed
// pages from the top, the memory line, and the mapping of the page frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"
#include "support/test_support.h"

namespace {

class BlockMemoryTest : public ::testing::Test {
 protected:
  void SetUp() override { resetRunForTest(); }

  // Blocks 0..count-1 of page column 0 pending.
  static void pendingBlocks(int count) {
    // dotsY is set to the first row of the last wanted block: 40 blocks give 7800, which falls in
    // block 39. The count must stay at 48 or below, the height of one page column.
    runState.dotsX = 0;
    runState.dotsY = int16_t(200 * (count - 1));
    initBlockGrid();
  }

  // What the transmission does between passes.
  static void sendResidentBlocks() {
    for (PageBlock& block : blockTable)
      if (block.state == BLOCK_RESIDENT) {
        // An expanded-memory block's buffer is the shared page frame, which did not come from
        // farAlloc and must not be freed.
        if (!block.inEms) farFree(block.buffer);
        block.buffer = nullptr;
        block.state = BLOCK_PRINTED;
      }
  }

  static std::string memoryLine() {
    std::string row = consoleRowText(21);
    std::string text = row.substr(10, 29);
    // Trailing blanks are cut. For a blank line find_last_not_of returns npos, and npos + 1 is 0,
    // so the result is empty.
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }
};

TEST_F(BlockMemoryTest, SmallFarHeapGivesPassesOfSevenBlocks) {
  platformSetFarHeapLimit(7 * 58400);
  pendingBlocks(40);
  // The heap limit has room for seven blocks, so 40 blocks take five full passes and one of five.
  // The final 0 says that nothing is pending any more.
  const int expected[] = {7, 7, 7, 7, 7, 5, 0};
  int next = 0;
  for (int count : expected) {
    EXPECT_EQ(allocateBlocks(), count);
    for (int n = next; n < next + count; ++n) {
      EXPECT_EQ(blockTable[n].state, BLOCK_RESIDENT) << n;
      EXPECT_EQ(blockTable[n].inEms, 0) << n;
      ASSERT_NE(blockTable[n].buffer, nullptr);
      const uint8_t* buffer = blockTable[n].buffer;
      // The first and the last byte stand for the whole buffer: both must be zero.
      EXPECT_EQ(buffer[0] | buffer[58399], 0);
    }
    next += count;
    // The memory figure adds up over the passes at 57 KB a block, so after two passes it is 14 *
    // 57 = 798.
    if (next == 14) {
      EXPECT_EQ(memoryLine(), "798KB BASE, 0KB EMS");
    }
    sendResidentBlocks();
  }
  EXPECT_EQ(runState.baseKB, 40 * 57);
  EXPECT_EQ(runState.emsKB, 0);
}

// Conventional memory is used first, for blocks 0 to 6. The 130 pages then give 32 blocks of four
// pages, which leaves two pages over and block 39 pending for the next pass.
TEST_F(BlockMemoryTest, ExpandedMemoryBlocksTakePagesFromTheTop) {
  platformSetFarHeapLimit(7 * 58400);
  platformSetEmsPages(130);
  pendingBlocks(40);
  EXPECT_EQ(allocateBlocks(), 39);
  for (int n = 0; n < 7; ++n) EXPECT_EQ(blockTable[n].inEms, 0) << n;
  for (int n = 7; n <= 38; ++n) {
    EXPECT_EQ(blockTable[n].state, BLOCK_RESIDENT) << n;
    EXPECT_EQ(blockTable[n].inEms, 1) << n;
    // The highest group of four goes to the first such block: block 7 gets page 124, block 8 page
    // 120 and block 38 page 0.
    EXPECT_EQ(blockTable[n].emsPage, 124 - 4 * (n - 7)) << n;
    EXPECT_EQ(blockTable[n].emsPageHandle, runState.emsHandle) << n;
    EXPECT_EQ(blockTable[n].buffer, emsPageFrame()) << n;
  }
  EXPECT_EQ(blockTable[38].emsPage, 0);
  EXPECT_EQ(blockTable[39].state, BLOCK_PENDING);
  EXPECT_GT(runState.emsHandle, 0);
  EXPECT_EQ(emsUnallocatedPages(), 2);
  EXPECT_EQ(runState.emsMappedBlock, 38);
  // 7 * 57 KB of conventional memory, and 32 blocks at 64 KB each in expanded memory.
  EXPECT_EQ(memoryLine(), "399KB BASE, 2048KB EMS");
  EXPECT_EQ(consoleRowText(18).substr(54, 3), "038");
  EXPECT_EQ(consoleCell(55, 18).attr, 3);
}

TEST_F(BlockMemoryTest, FewerThanFourFreePagesGiveNoExpandedBlocks) {
  platformSetFarHeapLimit(7 * 58400);
  platformSetEmsPages(3);
  pendingBlocks(40);
  EXPECT_EQ(allocateBlocks(), 7);
  // With fewer than the four pages of one block no handle is taken at all.
  EXPECT_EQ(runState.emsHandle, -1);
  for (const PageBlock& block : blockTable) EXPECT_EQ(block.inEms, 0);
  EXPECT_EQ(memoryLine(), "399KB BASE, 0KB EMS");
}

TEST_F(BlockMemoryTest, WithoutFarHeapEveryPassReleasesAndRetakesExpandedMemory) {
  platformSetFarHeapLimit(0);
  platformSetEmsPages(130);
  pendingBlocks(40);
  // All 32 blocks are in expanded memory here, and two of the 130 pages remain free, too few for
  // even one more block.
  EXPECT_EQ(allocateBlocks(), 32);
  sendResidentBlocks();
  // Only a released handle leaves enough pages for the eight blocks left.
  EXPECT_EQ(allocateBlocks(), 8);
  EXPECT_GT(runState.emsHandle, 0);
  // The second pass again counts down from page 124, although its eight blocks need just 32 pages.
  // Block 39 is seven groups lower, at 124 - 28 = 96.
  EXPECT_EQ(blockTable[32].emsPage, 124);
  EXPECT_EQ(blockTable[39].emsPage, 96);
  EXPECT_EQ(memoryLine(), "0KB BASE, 2560KB EMS");
  sendResidentBlocks();
  EXPECT_EQ(allocateBlocks(), 0);
}

TEST_F(BlockMemoryTest, NewFileRemapsAndClearsTheBlockLastMapped) {
  platformSetFarHeapLimit(0);
  platformSetEmsPages(8);
  pendingBlocks(1);
  ASSERT_EQ(allocateBlocks(), 1);
  EXPECT_EQ(platformEmsMapCalls(), 4);
  // This leaves old dots in the frame. The next file's block has the same number as the one still
  // mapped, so a mapping skipped on the number alone would go wrong; the count must rise by four
  // more calls.
  std::memset(emsPageFrame(), 0xFF, 58400);
  pendingBlocks(1);  // the next file: block 0 pending again
  ASSERT_EQ(allocateBlocks(), 1);
  EXPECT_EQ(platformEmsMapCalls(), 8);
  std::vector<uint8_t> zero(58400, 0);
  EXPECT_EQ(std::memcmp(emsPageFrame(), zero.data(), 58400), 0);
}

// Each real mapping costs four calls, one for each page of the block. After allocation the frame
// shows block 2, so the first mapEmsBlock(0) is a real one and the second must cost nothing.
TEST_F(BlockMemoryTest, MappingTheBlockInTheFrameMakesNoCalls) {
  platformSetFarHeapLimit(0);
  platformSetEmsPages(16);
  pendingBlocks(3);
  ASSERT_EQ(allocateBlocks(), 3);
  const long calls = platformEmsMapCalls();
  mapEmsBlock(0);
  mapEmsBlock(0);
  EXPECT_EQ(platformEmsMapCalls(), calls + 4);
  EXPECT_EQ(runState.emsMappedBlock, 0);
  mapEmsBlock(1);
  EXPECT_EQ(platformEmsMapCalls(), calls + 8);
  EXPECT_EQ(runState.emsMappedBlock, 1);
}

// Three pages are too few for a block, yet the field is cleared as it is with eight: what counts
// is whether there is expanded memory, not whether a block got any.
TEST_F(BlockMemoryTest, StatusFieldKeepsAllocatingOnlyWithoutExpandedMemory) {
  for (int16_t pages : {0, 3, 8}) {
    resetRunForTest();
    platformSetEmsPages(pages);
    pendingBlocks(2);
    allocateBlocks();
    const std::string status = consoleRowText(13).substr(14, 14);
    EXPECT_EQ(status, pages == 0 ? "Allocating    " : std::string(14, ' ')) << pages;
  }
}

}  // namespace
