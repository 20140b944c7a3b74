// Plot pass. (to be written)
#include "gerber/plot.h"
void plotGerber(const char*, int16_t, int16_t) {}
int16_t plotDots(int16_t) { return 0; }
