// Raster transmission. (to be written)
#include "printer/raster_out.h"
void printResidentBlocks() {}
