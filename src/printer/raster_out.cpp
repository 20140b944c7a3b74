// Transmission of the resident blocks as PCL raster rows, with the page change
// between pages of the grid and the progress figure on the status screen.
#include "printer/raster_out.h"

#include <cstdio>

#include "platform/platform.h"
#include "printer/printer_channel.h"
#include "raster/block_grid.h"
#include "run/run_state.h"
#include "screen/status_screen.h"

namespace {

constexpr int16_t progressColumn = 62;
constexpr int16_t progressAttribute = highlightAttribute + 8;

void showProgress(int16_t row) {
  int p = int(double(row) / RunState::blockRows * percentFactor);
  char text[16];
  std::snprintf(text, sizeof text, "%2d%%", p);
  writeField(progressColumn, progressRow, progressAttribute, text);
}

// Sends one row up to its last black byte (at least one byte) and clears what it sent.
// A resident block without a buffer (an expanded-memory block with no page frame)
// goes out as white rows.
void sendRow(uint8_t* row) {
  int last = RunState::blockRowBytes - 1;
  if (row)
    while (last > 0 && row[last] == 0) --last;
  else
    last = 0;
  char header[16];
  std::snprintf(header, sizeof header, "\x1b*b%dW", last + 1);
  printerPutString(header);
  for (int i = 0; i <= last; ++i) {
    printerPutByte(row ? row[i] : uint8_t(0));
    if (row) row[i] = 0;
  }
}

}  // namespace

void printResidentBlocks() {
  printerPutString(rasterStartSequence);
  for (int n = 0; n < blockCount; ++n) {
    PageBlock& block = blockTable[n];
    if (block.state != BLOCK_RESIDENT) continue;
    // The last page sent survives the passes, so a page that is finished in a
    // later pass still gets its page end.
    if ((runState.lastPageColumn != -1 && block.pageColumn != runState.lastPageColumn) ||
        (runState.lastPageRow != -1 && block.pageRow != runState.lastPageRow)) {
      printerPutString(pageEndSequence);
      printerPutString(rasterStartSequence);
    }
    runState.lastPageColumn = block.pageColumn;
    runState.lastPageRow = block.pageRow;

    showBlockStart(n);  // maps an expanded-memory block into the page frame
    for (int16_t r = 0; r < RunState::blockRows; ++r) {
      showProgress(r);
      sendRow(block.buffer ? block.buffer + int32_t(r) * RunState::blockRowBytes : nullptr);
    }
    block.state = BLOCK_PRINTED;
    if (block.inEms == 0) {
      farFree(block.buffer);
      block.buffer = nullptr;
    }
    showBlockDone(n);
  }
}
