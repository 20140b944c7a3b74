// The table of 192 raster blocks and the per-file marking of the blocks the drawing
// reaches, with their pages shown in the Pages map.
#include "raster/block_grid.h"

#include "platform/platform.h"
#include "run/run_state.h"
#include "screen/status_screen.h"

PageBlock blockTable[blockCount];

static constexpr int pageColumns = 4;
static constexpr int pageRows = 3;
static constexpr int blocksPerPage = 16;
static constexpr char pageMarker[] = "\xFE";  // the filled square of code page 437

static void markPage(int pageColumn, int pageRow) {
  consoleGoto(50 + 2 * pageColumn, 11 + 2 * pageRow);
  consoleSetAttribute(highlightAttribute + 8);
  consolePutText(pageMarker);
  consoleSetAttribute(normalAttribute);
}

void initBlockGrid() {
  showStatus("Init      ");
  int n = 0;
  for (int16_t pageColumn = 0; pageColumn < pageColumns; ++pageColumn)
    for (int16_t pageRow = 0; pageRow < pageRows; ++pageRow)
      for (int k = 0; k < blocksPerPage; ++k, ++n) {
        PageBlock& block = blockTable[n];
        block.originX = int16_t(RunState::blockWidthDots * pageColumn);
        block.originY = int16_t(RunState::blockRows * (blocksPerPage * pageRow + k));
        block.pageColumn = pageColumn;
        block.pageRow = pageRow;
        if (block.originX > runState.dotsX || block.originY > runState.dotsY) {
          block.state = BLOCK_EMPTY;
        } else {
          block.state = BLOCK_PENDING;
          markPage(pageColumn, pageRow);
        }
      }
}
