// Test helpers: blocks made resident in conventional memory by hand, and the set
// dots of all resident conventional blocks read back in drawing coordinates.
#pragma once
#include <cstring>
#include <set>
#include <utility>

#include "platform/platform.h"
#include "raster/block_grid.h"

using Dot = std::pair<int, int>;
using Dots = std::set<Dot>;

// resetRunForTest frees the buffer again.
inline void makeResident(int n) {
  PageBlock& block = blockTable[n];
  block.state = BLOCK_RESIDENT;
  block.inEms = 0;
  block.buffer = static_cast<uint8_t*>(farAlloc(blockBytes));
  std::memset(block.buffer, 0, blockBytes);
}

inline Dots setDots() {
  Dots dots;
  for (int n = 0; n < blockCount; ++n) {
    const PageBlock& block = blockTable[n];
    if (block.state != BLOCK_RESIDENT || block.inEms) continue;
    for (int offset = 0; offset < blockBytes; ++offset)
      for (int bit = 0; bit < 8; ++bit)
        if (block.buffer[offset] & (0x80 >> bit))
          dots.insert({(n / 48) * 2336 + (offset % 292) * 8 + bit, (n % 48) * 200 + offset / 292});
  }
  return dots;
}
