// Buffers for pending blocks: conventional memory first, then all free expanded
// memory, four pages per block; and the mapping of a block into the page frame.
#include "raster/block_memory.h"

#include <cstdio>
#include <cstring>

#include "platform/platform.h"
#include "raster/block_grid.h"
#include "run/run_state.h"
#include "screen/status_screen.h"

// Each pass turns pending blocks into resident ones with a zeroed buffer and returns how many it
// got; a result of 0 ends the pass loop in processFile. Conventional blocks each own a heap
// buffer, while expanded-memory blocks share the page frame address and differ only in their
// logical pages. Such a block must therefore be mapped before its buffer is touched, and
// runState.emsMappedBlock remembers which one the frame shows.
static constexpr int16_t pagesPerBlock = 4;

static void showBlockNumber(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%03d", n);
  consoleGoto(55, 18);
  consoleSetAttribute(highlightAttribute);
  consolePutText(text);
  consoleSetAttribute(normalAttribute);
}

static bool emsPresent() {
  static constexpr char expected[8] = {'E', 'M', 'M', 'X', 'X', 'X', 'X', '0'};
  char name[8];
  emsDeviceName(name);
  for (int i = 0; i < 8; ++i)
    if (name[i] != expected[i]) return false;
  return true;
}

static int16_t allocateConventional() {
  int16_t count = 0;
  for (int n = 0; n < blockCount; ++n) {
    PageBlock& block = blockTable[n];
    if (block.state != BLOCK_PENDING) continue;
    auto* buffer = static_cast<uint8_t*>(farAlloc(blockBytes));
    if (!buffer) continue;  // no error: the block waits for a later pass
    block.buffer = buffer;
    // 58400 bytes count as 57 KB (58400 / 1024 = 57.03). processFile zeroes the sum, so it adds up
    // over the passes of one file.
    runState.baseKB = int16_t(runState.baseKB + 57);
    block.inEms = 0;
    block.state = BLOCK_RESIDENT;
    std::memset(buffer, 0, blockBytes);
    showBlockNumber(n);
    ++count;
  }
  return count;
}

static int16_t allocateExpanded() {
  showStatus("Allocating EMS");
  // The blocks of the previous pass are printed by now, so their pages go back before the free
  // ones are counted.
  if (runState.emsHandle > 0) {
    emsDeallocatePages(runState.emsHandle);
    runState.emsHandle = -1;
    runState.emsMappedBlock = -1;  // the frame no longer shows any block of ours
  }
  int16_t count = 0;
  // Rounds down to whole blocks: 11 free pages give 8, and the two blocks they serve get emsPage 4
  // and then 0.
  int16_t pages = int16_t(emsUnallocatedPages() & ~3);
  if (pages > 0) {
    int16_t handle = emsAllocatePages(pages);
    runState.emsHandle = handle;
    // With no handle there is nothing to hand out: the loop is skipped and the blocks stay
    // pending.
    int16_t remaining = handle == -1 ? int16_t(0) : pages;
    uint8_t* frame = emsPageFrame();
    for (int n = 0; n < blockCount && remaining >= pagesPerBlock; ++n) {
      PageBlock& block = blockTable[n];
      if (block.state != BLOCK_PENDING) continue;
      runState.emsKB = int16_t(runState.emsKB + 64);
      remaining = int16_t(remaining - pagesPerBlock);
      block.inEms = 1;
      block.state = BLOCK_RESIDENT;
      block.emsPage = remaining;
      block.emsPageHandle = runState.emsHandle;
      block.buffer = frame;
      // Without this the memset would clear the pages of whichever block was mapped before.
      mapEmsBlock(n);
      if (frame) std::memset(frame, 0, blockBytes);
      showBlockNumber(n);
      ++count;
    }
  }
  showStatus("              ");
  return count;
}

int16_t allocateBlocks() {
  showStatus("Allocating");
  int16_t count = allocateConventional();
  if (emsPresent()) count = int16_t(count + allocateExpanded());
  char line[64];
  std::snprintf(line, sizeof line, "%dKB BASE, %dKB EMS", runState.baseKB, runState.emsKB);
  writeField(11, 21, valueAttribute, "                             ");
  writeField(11, 21, valueAttribute, line);
  return count;
}

void mapEmsBlock(int n) {
  if (runState.emsMappedBlock == n || n < 0 || n >= blockCount) return;
  const PageBlock& block = blockTable[n];
  for (int i = 0; i < pagesPerBlock; ++i)
    emsMapPage(i, int16_t(block.emsPage + i), block.emsPageHandle);
  runState.emsMappedBlock = int16_t(n);
}
