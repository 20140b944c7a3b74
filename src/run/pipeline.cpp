// The per-file pipeline: report, extents, scale and orientation, masks, block grid,
// banner, and the passes that plot and send the resident blocks.
#include "run/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "aperture/aperture_masks.h"
#include "aperture/aperture_table.h"
#include "gerber/extents.h"
#include "gerber/plot.h"
#include "platform/platform.h"
#include "printer/banner.h"
#include "printer/raster_out.h"
#include "raster/block_grid.h"
#include "raster/block_memory.h"
#include "run/run_state.h"
#include "screen/status_screen.h"

namespace {

constexpr int16_t pageHeightDots = 16 * RunState::blockRows;  // 3200

// Differences of 16-bit coordinates wrap as 16-bit values do.
int16_t difference16(int16_t a, int16_t b) { return int16_t(uint16_t(uint16_t(a) - uint16_t(b))); }

// The smaller of the unturned and turned one-page scales. The ratios are kept in
// single precision, as the scale itself is.
void fitScaleToPage() {
  float a = float(double(runState.extentX) / double(pageWidthDots));
  float b = float(double(runState.extentY) / double(pageHeightDots));
  float c = float(double(runState.extentY) / double(pageWidthDots));
  float d = float(double(runState.extentX) / double(pageHeightDots));
  float fit = float(double(std::min(std::max(a, b), std::max(c, d))) * fitMargin);
  // No coordinates, or a drawing without width and height, gives no usable scale;
  // the scale in force then stays.
  if (fit > 0 && std::isfinite(fit)) runState.scale = fit;
}

void measureDots() {
  runState.dotsX = milsToDots(runState.extentX);
  runState.dotsY = milsToDots(runState.extentY);
}

void showMeasurements() {
  char text[48];
  std::snprintf(text, sizeof text, "X=%d mil", runState.extentX);
  writeField(15, 8, valueAttribute, text);
  std::snprintf(text, sizeof text, "Y=%d mil", runState.extentY);
  writeField(15, 9, valueAttribute, text);
  std::snprintf(text, sizeof text, "%5.2f %%",
                baseScale / double(runState.scale) * double(percentFactor));
  writeField(15, 11, valueAttribute, text);
  if (runState.rotateMode == 1) writeField(15, 10, valueAttribute, "Rotating");
}

}  // namespace

void processFile(const char* path) {
  runState.lastPageColumn = -1;
  runState.lastPageRow = -1;
  runState.baseKB = 0;
  runState.emsKB = 0;
  drawScreen();

  PathParts parts = splitPath(path);
  writeField(15, 6, valueAttribute, (parts.name + parts.ext).c_str());
  showStatus("Aperture  ");
  readApertureReport((parts.drive + parts.dir + parts.name).c_str());
  showStatus("Analysing ");
  analyseGerber(path);

  runState.extentX = difference16(runState.maxX, runState.minX);
  runState.extentY = difference16(runState.maxY, runState.minY);
  if (runState.fitToPage != 0) fitScaleToPage();
  measureDots();
  // Turned when wider than a page column and, turned, narrow enough for one.
  if (runState.rotateMode == -1 && uint16_t(runState.dotsX) > uint16_t(RunState::blockWidthDots) &&
      uint16_t(runState.dotsY) < uint16_t(RunState::blockWidthDots)) {
    runState.rotateMode = 1;
  }
  if (runState.rotateMode == 1) {
    runState.extentX = difference16(runState.maxY, runState.minY);
    runState.extentY = difference16(runState.maxX, runState.minX);
    measureDots();
  }
  buildApertureMasks();
  showMeasurements();

  showStatus("Block Init");
  initBlockGrid();
  showStatus("Printing  ");
  printBanner(absoluteName(path).c_str());

  while (allocateBlocks() > 0) {
    showElapsed();
    showStatus("  Plotting          ");
    plotGerber(path, runState.minX, runState.minY);
    showElapsed();
    showStatus("Printing            ");
    printResidentBlocks();
  }
  showElapsed();
}
