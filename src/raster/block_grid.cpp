// Block grid. (to be written)
#include "raster/block_grid.h"
PageBlock blockTable[blockCount];
void initBlockGrid() {}
