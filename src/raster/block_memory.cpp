// Block memory. (to be written)
#include "raster/block_memory.h"
int16_t allocateBlocks() { return 0; }
void mapEmsBlock(int) {}
