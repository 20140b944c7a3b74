// Block buffers in conventional memory (far heap) and expanded memory, and the one
// operation that changes the expanded-memory page frame.
#pragma once
#include <cstdint>

int16_t allocateBlocks();  // pipeline, every pass: blocks made resident
void mapEmsBlock(int n);   // allocation, flash, transmission (through showBlockStart)
