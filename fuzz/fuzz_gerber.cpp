// Fuzz harness: the extents pass, the mask build and one plot pass into the blocks
// that a small heap and a little expanded memory hold, then their transmission.
// The first input byte chooses zoom, orientation and memory; the rest is the Gerber file.
#include <cstdlib>
#include <string>

#include "aperture/aperture_masks.h"
#include "aperture/aperture_table.h"
#include "fuzz_support.h"
#include "gerber/extents.h"
#include "gerber/plot.h"
#include "platform/platform.h"
#include "printer/raster_out.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"

// One aperture of every kind, some of them odd, tiny, negative or huge.
static const char report[] =
    "D-code  size1 size2 shape\n"
    "10 10 0 RN\n"
    "11 60 0 RN\n"
    "12 50 20 R\n"
    "13 80 30 OV\n"
    "14 70 0 O\n"
    "15 100 40 A\n"
    "16 90 0 T\n"
    "17 40 0 S\n"
    "18 1 0 RN\n"
    "19 -20 0 RN\n"
    "20 20 90 R\n"
    "21 30 120 OV\n"
    "22 0 0 A\n"
    "23 32767 0 S\n"
    "0 30 10 OV\n"
    "255 25 0 L\n";

static const float zooms[8] = {1.0f, 0.5f, 2.0f, 0.1f, 4.0f, 1.5f, 0.25f, 8.0f};

static int16_t difference16(int16_t a, int16_t b) {
  return int16_t(uint16_t(uint16_t(a) - uint16_t(b)));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = fuzzScratchDir() + "/BOARD";
  static const std::string gerber = base + ".GBR";
  static bool reportWritten = false;
  if (!reportWritten) {
    writeScratchFile(base + ".REP", reinterpret_cast<const uint8_t*>(report), sizeof report - 1);
    reportWritten = true;
  }
  if (size < 1) return 0;
  uint8_t control = data[0];
  resetRunForFuzz();
  writeScratchFile(gerber, data + 1, size - 1);
  platformSetFarHeapLimit(4 * blockBytes);
  if (control & 0x08) platformSetEmsPages(8);
  runState.scale = float(baseScale / zooms[control & 7]);
  runState.rotateMode = int16_t(int((control >> 4) % 3) - 1);
  runState.currentAperture = int16_t(control & 0x40 ? 10 : 0);
  try {
    readApertureReport(base.c_str());
    analyseGerber(gerber.c_str());
    runState.extentX = difference16(runState.maxX, runState.minX);
    runState.extentY = difference16(runState.maxY, runState.minY);
    runState.dotsX = milsToDots(runState.extentX);
    runState.dotsY = milsToDots(runState.extentY);
    if (runState.rotateMode == 1) {
      runState.extentX = difference16(runState.maxY, runState.minY);
      runState.extentY = difference16(runState.maxX, runState.minX);
      runState.dotsX = milsToDots(runState.extentX);
      runState.dotsY = milsToDots(runState.extentY);
    }
    buildApertureMasks();
    initBlockGrid();
    if (allocateBlocks() > 0) {
      plotGerber(gerber.c_str(), runState.minX, runState.minY);
      printResidentBlocks();
    }
  } catch (const FuzzExit&) {
    // A refused mask ends the run in order.
  }
  return 0;
}
