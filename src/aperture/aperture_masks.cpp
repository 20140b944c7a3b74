// Aperture masks. (to be written)
#include "aperture/aperture_masks.h"
void buildApertureMasks() {}
void drawDisc(int, int16_t, char) {}
void drawEdgeBars(int) {}
void drawOblong(int, int16_t, int16_t) {}
void drawBox(int, int16_t, int16_t) {}
