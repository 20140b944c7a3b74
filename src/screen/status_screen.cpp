// Status screen. (to be written)
#include "screen/status_screen.h"
int16_t progressRow = 6;
void writeField(int16_t, int16_t, int16_t, const char*) {}
void writeText(int16_t, const char*) {}
void showStatus(const char*) {}
void drawScreen() {}
void showElapsed() {}
void showBlockStart(int) {}
void showBlockDone(int) {}
