// Raster transmission: trimmed rows, cleared buffers, released memory, page changes
// between pages of the grid (also across passes) and the progress figure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "preview/pcl_reader.h"
#include "printer/raster_out.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"
#include "screen/status_screen.h"
#include "support/test_support.h"

namespace {

class RasterOutTest : public ::testing::Test {
 protected:
  void SetUp() override {
    resetRunForTest();
    runState.outputFile = outOpen(dir.file("out.pcl").c_str());
    ASSERT_NE(runState.outputFile, nullptr);
  }

  // A resident block with a cleared conventional buffer, placed as the grid places it.
  static uint8_t* residentBlock(int n) {
    // The position follows from the number: 48 blocks to a page column and 16 to a page. Block 47
    // is in column 0, row 2, and block 63 in column 1, row 0. The buffer has to come from
    // farAlloc, because printResidentBlocks gives it back to the far heap.
    PageBlock& block = blockTable[n];
    block.state = BLOCK_RESIDENT;
    block.pageColumn = int16_t(n / 48);
    block.pageRow = int16_t(n % 48 / 16);
    block.buffer = static_cast<uint8_t*>(farAlloc(blockBytes));
    std::memset(block.buffer, 0, blockBytes);
    return block.buffer;
  }

  // The file is closed before it is read, so a test calls this once, after its last
  // printResidentBlocks.
  std::string output() {
    outClose(runState.outputFile);
    runState.outputFile = nullptr;
    return readFile(dir.file("out.pcl"));
  }

  static PclStream decode(const std::string& bytes) {
    PclStream stream;
    std::string error;
    EXPECT_TRUE(readPcl(bytes, stream, error)) << error;
    return stream;
  }

  TempDir dir;
};

// The expected length is the index of the last non-zero byte plus one, and at least 1: bytes 3 and
// 100 set give 101, and an empty row still sends one byte.
struct TrimCase {
  const char* what;
  std::vector<int> setBytes;  // indices of the row's non-zero bytes
  int sent;
};

const TrimCase trimCases[] = {
    {"all zero", {}, 1},
    {"first byte only", {0}, 1},
    {"second byte", {1}, 2},
    {"inner bytes", {3, 100}, 101},
    {"last byte", {291}, 292},
    {"first and last", {0, 291}, 292},
};

TEST_F(RasterOutTest, RowsAreTrimmedOfTrailingZeros) {
  uint8_t* buffer = residentBlock(0);
  int row = 0;
  for (const TrimCase& c : trimCases) {
    // Each case takes one row of 292 bytes in the same block. Setting bit 7 keeps the value
    // non-zero for any index, and the index in the low bits makes a shifted byte visible: 100
    // becomes 0xE4, 291 becomes 0xA3 after the cut to eight bits.
    for (int i : c.setBytes) buffer[row * 292 + i] = uint8_t(0x80 | i);
    ++row;
  }
  printResidentBlocks();
  const std::string bytes = output();
  PclStream stream = decode(bytes);
  // A block is sent whole, all 200 rows, though the cases fill only the first few.
  ASSERT_EQ(stream.rows.size(), 200u);
  row = 0;
  for (const TrimCase& c : trimCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(stream.rows[row].bytes, c.sent);
    std::vector<uint8_t> expected(size_t(c.sent), 0);
    for (int i : c.setBytes) expected[size_t(i)] = uint8_t(0x80 | i);
    // Leading and inner zeros must survive, as only the tail of a row is cut.
    EXPECT_EQ(stream.pages.at(0).rows.at(size_t(row)), expected);
    ++row;
  }
  // A white row: the header for one byte and that one zero byte.
  EXPECT_EQ(bytes.substr(stream.rows[0].offset, 6), std::string("\x1b*b1W\0", 6));
  EXPECT_EQ(bytes.substr(0, std::strlen(rasterStartSequence)), rasterStartSequence);
  // Sending blocks leaves the page open, because a later pass may still add blocks to it.
  EXPECT_FALSE(stream.pages[0].ejected);
}

TEST_F(RasterOutTest, SentBlocksArePrintedAndTheirMemoryGivenBack) {
  for (int n : {0, 1, 2}) std::memset(residentBlock(n), 0xA5, blockBytes);
  // The pending block has no buffer from this test and must be passed over, keeping its state for
  // a later pass.
  blockTable[3].state = BLOCK_PENDING;
  printResidentBlocks();
  for (int n : {0, 1, 2}) {
    EXPECT_EQ(blockTable[n].state, BLOCK_PRINTED) << n;
    EXPECT_EQ(blockTable[n].buffer, nullptr) << n;
  }
  EXPECT_EQ(platformFarHeapInUse(), 0);
  EXPECT_EQ(blockTable[3].state, BLOCK_PENDING);
  PclStream stream = decode(output());
  ASSERT_EQ(stream.rows.size(), 600u);
  // The blocks are filled with 0xA5 throughout, so even the last row has nothing to trim and goes
  // out with all 292 bytes.
  EXPECT_EQ(stream.rows[599].bytes, 292);
}

// An expanded-memory block keeps its pages, and every byte of them is zero afterwards.
TEST_F(RasterOutTest, ExpandedMemoryBlockIsClearedAndKeepsItsPages) {
  // Eight pages hold two blocks of four pages each: block 4 starts at page 0 and block 5 at page
  // 4.
  platformSetEmsPages(8);
  runState.emsHandle = emsAllocatePages(8);
  for (int n : {4, 5}) {
    PageBlock& block = blockTable[n];
    block.state = BLOCK_RESIDENT;
    block.inEms = 1;
    block.emsPage = int16_t(4 * (n - 4));
    block.emsPageHandle = runState.emsHandle;
    // Both blocks have the same buffer address, the page frame. What is seen there depends on the
    // block mapped last, so mapEmsBlock must come before the fill and again before each check.
    block.buffer = emsPageFrame();
    mapEmsBlock(n);
    // The fill value is the block's number, which lets the first byte of its first sent row tell
    // whose contents were sent.
    std::memset(block.buffer, n, blockBytes);
  }
  printResidentBlocks();
  for (int n : {4, 5}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(blockTable[n].state, BLOCK_PRINTED);
    EXPECT_EQ(blockTable[n].buffer, emsPageFrame());
    mapEmsBlock(n);
    const uint8_t* frame = emsPageFrame();
    int nonZero = 0;
    for (int32_t i = 0; i < blockBytes; ++i) nonZero += frame[i] != 0;
    EXPECT_EQ(nonZero, 0);
  }
  PclStream stream = decode(output());
  ASSERT_EQ(stream.rows.size(), 400u);
  // Each block's own rows were sent, not whatever the frame showed before.
  EXPECT_EQ(stream.pages[0].rows[0][0], 4);
  EXPECT_EQ(stream.pages[0].rows[200][0], 5);
}

// The outline gives the commands in order, with the row count before W: 200 for each block, so
// three blocks in a row on one page give 600W.
struct PageCase {
  const char* what;
  std::vector<std::vector<int>> passes;  // resident blocks of each pass
  const char* outline;
  int16_t lastPageColumn, lastPageRow;
};

// The page change is found while blocks are being sent, after the pass has started raster
// graphics. That is why a new page in a second pass shows "R A B FF R A", with a start that
// carries no rows, while inside one pass it shows just "B FF R A".
const PageCase pageCases[] = {
    {"first block of the file", {{5}}, "R A 200W", 0, 0},
    {"same page over two passes", {{0}, {1}}, "R A 200W R A 200W", 0, 0},
    {"next page row in one pass", {{15, 16}}, "R A 200W B FF R A 200W", 0, 1},
    {"blocks 0..16 in two passes",
     {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {16}},
     "R A 3200W R A B FF R A 200W", 0, 1},
    {"two page columns", {{0, 1, 15, 48, 63}}, "R A 600W B FF R A 400W", 1, 0},
    {"page column and page row", {{47}, {48}}, "R A 200W R A B FF R A 200W", 1, 0},
};

TEST_F(RasterOutTest, PageChangesOnlyBetweenPages) {
  for (const PageCase& c : pageCases) {
    SCOPED_TRACE(c.what);
    // The last page sent is kept in runState and would carry over, so without the reset the first
    // block of a case could cause a page change.
    resetRunForTest();
    runState.outputFile = outOpen(dir.file("out.pcl").c_str());
    for (const std::vector<int>& pass : c.passes) {
      for (int n : pass) residentBlock(n);
      printResidentBlocks();
    }
    PclStream stream = decode(output());
    EXPECT_EQ(stream.outline, c.outline);
    EXPECT_EQ(runState.lastPageColumn, c.lastPageColumn);
    EXPECT_EQ(runState.lastPageRow, c.lastPageRow);
  }
}

// The progress figure is only visible while a block is sent (the box is restored
// after it), so a break handler that re-arms itself looks at it at every platform call.
std::vector<std::string> figuresSeen;
// -1 means that no figure has been seen yet.
int figureAttribute = -1;

// The figure takes columns 62 to 64. It counts only if the last cell is '%', which skips the box
// contents when no figure is shown, and only if it differs from the last one stored, so many looks
// at one figure leave one entry.
void watchProgress() {
  std::string figure;
  for (int column = 62; column <= 64; ++column) figure += char(consoleCell(column, progressRow).ch);
  if (figure.back() == '%' && (figuresSeen.empty() || figuresSeen.back() != figure)) {
    figuresSeen.push_back(figure);
    figureAttribute = consoleCell(63, progressRow).attr;
  }
  // Installing the handler and raising the break again is what gives the next look. Without it the
  // list would end after the first call.
  platformInstallBreakHandler(watchProgress);
  platformRaiseBreak(1);
}

TEST_F(RasterOutTest, ProgressFigureRunsFrom0To99) {
  drawScreen();
  residentBlock(3);
  // The list is global and may hold figures from an earlier run of the test.
  figuresSeen.clear();
  platformInstallBreakHandler(watchProgress);
  platformRaiseBreak(1);
  printResidentBlocks();
  // The handler is taken out before the checks, as it would otherwise go on re-arming itself in
  // later platform calls.
  platformInstallBreakHandler(nullptr);

  std::vector<std::string> expected;
  // Figures below 10 get a leading blank to fill the three cells: " 7%", then "42%". The equality
  // below also demands that no figure is skipped or shown out of order.
  for (int p = 0; p < 100; ++p) expected.push_back((p < 10 ? " " : "") + std::to_string(p) + "%");
  EXPECT_EQ(figuresSeen, expected);
  EXPECT_EQ(figureAttribute, highlightAttribute + 8);
  EXPECT_EQ(progressRow, 9);
}

}  // namespace
