// Line and flash. (to be written)
#include "gerber/line_flash.h"
void drawLine(int16_t, int16_t, int16_t, int16_t) {}
void flashAperture(int16_t, int16_t) {}
void setDot(int16_t, int16_t) {}
