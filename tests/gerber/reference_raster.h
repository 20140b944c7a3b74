// The plain stamping: stroke, flash and dot setting one dot at a time, as the
// drawing rules read, kept as the yardstick for the program's own primitives.
#pragma once
#include <cstdint>

void referenceDrawLine(int16_t x0, int16_t y0, int16_t x1, int16_t y1);
void referenceFlashAperture(int16_t x, int16_t y);
void referenceSetDot(int16_t x, int16_t y);
