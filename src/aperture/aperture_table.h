// The aperture table (256 slots indexed by D-code), the reader of the ".REP"
// aperture report that fills it, and the only ways a dot mask is made or released.
#pragma once
#include <cstdint>

struct ApertureEntry {
  int16_t sizeX = 0;        // first size from the report, mils
  int16_t sizeY = 0;        // second size, mils; equal to sizeX when the report gives 0
  char kind = 0;            // 'H', 'V', 'P', 'R', 'O', 'S', 'F'; 0 while no line set it
  char shape = 0;           // 'S' = no mask, plain square of maskDots; 'R','H','F','O' = mask
  int16_t maskDots = 0;     // side of the square mask in dots; 0 = no usable aperture
  uint8_t* mask = nullptr;  // maskDots * maskDots bytes, '*' set and ' ' clear, or null
};

constexpr int apertureCount = 256;
extern ApertureEntry apertureTable[apertureCount];

// The entry of a Gerber D-code: apertureTable[code] for 0..255, otherwise one shared
// spare entry without sizes or mask (shape 'S', maskDots 0), reset by every report.
ApertureEntry& apertureEntry(int code);

// Pipeline: reads name + ".REP" into the table; a missing report ends the program.
void readApertureReport(const char* name);
// readApertureReport: true when the file was opened and read to its end.
bool readReportFile(const char* path);
// Mask build: gives entry d a mask of maskDots * maskDots ' ' bytes; on failure the
// message and terminateRun.
void allocateMask(int d);
// Report reader, mask build, run end and termination: releases entry d's mask.
void freeMask(int d);
