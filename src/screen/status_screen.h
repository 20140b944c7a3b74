// The full-screen status display: its colours, places and writers.
#pragma once
#include <cstdint>

constexpr int16_t normalAttribute = 7;
constexpr int16_t valueAttribute = 6;
constexpr int16_t warningAttribute = 140;
constexpr int16_t statusAttribute = 12;
constexpr int16_t highlightAttribute = 3;
constexpr int16_t frameAttribute = 5;

constexpr int16_t statusColumn = 15;  // statusField
constexpr int16_t statusRow = 13;

extern int16_t progressRow;  // middle row of the block box; 6 at start

void writeField(int16_t column, int16_t row, int16_t attribute, const char* text);
void writeText(int16_t attribute, const char* text);
void showStatus(const char* text);
void drawScreen();
void showElapsed();
void showBlockStart(int n);
void showBlockDone(int n);
