// Extents pass. (to be written)
#include "gerber/extents.h"
void analyseGerber(const char*) {}
