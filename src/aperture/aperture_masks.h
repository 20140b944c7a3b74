// Dot masks of the apertures at the file's scale and orientation: disc, edge bars,
// oblong and box.
#pragma once
#include <cstdint>

void buildApertureMasks();                              // pipeline, once per file
void drawDisc(int d, int16_t radius, char ch);          // into entry d's mask
void drawEdgeBars(int d);
void drawOblong(int d, int16_t width, int16_t height);  // entry 0 is the template slot
void drawBox(int d, int16_t width, int16_t height);
