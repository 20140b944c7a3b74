// The grid of 192 raster blocks (4 page columns x 3 page rows x 16 blocks) and the
// marking of the blocks a drawing reaches.
#pragma once
#include <cstdint>

enum BlockState : int16_t {
  BLOCK_EMPTY = 0,     // the drawing does not reach it
  BLOCK_PENDING = 1,   // waiting for a buffer
  BLOCK_RESIDENT = 2,  // has a cleared buffer in this pass
  BLOCK_PRINTED = 3,   // sent; done for this file
};

struct PageBlock {
  int16_t state = BLOCK_EMPTY;
  int16_t originX = 0;         // dot column of the left edge
  int16_t originY = 0;         // dot row of the top edge
  int16_t inEms = 0;           // 1 = buffer in four expanded-memory pages
  uint8_t* buffer = nullptr;   // 200 rows of 292 bytes; the page frame for an EMS block
  int16_t emsPage = 0;         // first of its four logical pages
  int16_t emsPageHandle = 0;   // handle owning them
  int16_t pageColumn = 0;      // 0..3
  int16_t pageRow = 0;         // 0..2
};

constexpr int blockCount = 192;
constexpr int32_t blockBytes = 58400;  // 200 rows x 292 bytes
extern PageBlock blockTable[blockCount];

void initBlockGrid();  // pipeline, once per file
