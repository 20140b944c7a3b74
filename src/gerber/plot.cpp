// The plot pass: every coordinate line of the Gerber file is turned into dots and
// drawn or flashed with the current aperture; a spinner shows that it is alive.
#include "gerber/plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "aperture/aperture_table.h"
#include "gerber/gerber_words.h"
#include "gerber/line_flash.h"
#include "gerber/stamp_spans.h"
#include "platform/platform.h"
#include "run/run_driver.h"
#include "run/run_state.h"
#include "screen/status_screen.h"

static constexpr char spinner[4] = {'\xB3', '/', '\xC4', '\\'};

int16_t plotDots(int16_t mils) {
  // Each step rounds to single precision, as the float fields of the pass did.
  const float quotient = float(double(mils) / double(runState.scale));
  const float sum = float(double(quotient) + double(roundingAddend));
  if (std::isnan(sum)) return 0;
  // Clamped to whole bounds first, the conversion truncates as trunc would.
  return saturate16(int64_t(std::clamp(double(sum), -40000.0, 40000.0)));
}

static void warnUnknownAperture() {
  char text[32];
  std::snprintf(text, sizeof text, "WARNING: D%02d unknown", runState.currentAperture);
  consoleGoto(6, 18);
  consoleSetAttribute(warningAttribute);
  consolePutText(text);
  consoleSetAttribute(statusAttribute);
  consoleGoto(statusColumn, statusRow);
  apertureEntry(runState.currentAperture).maskDots = 2;
}

namespace {
// Closes the file also when a break ends the run in the middle of the pass.
struct OpenGerber {
  TextFile* file;
  ~OpenGerber() { textClose(file); }
};
}  // namespace

void plotGerber(const char* path, int16_t minX, int16_t minY) {
  consoleSetAttribute(statusAttribute);
  consoleGoto(statusColumn, statusRow);
  TextFile* file = textOpen(path);
  if (!file) {
    stderrText((std::string(path) + ": " + platformErrorText() + "\n").c_str());
    terminateRun();
  }
  OpenGerber open{file};
  resetStampSpans();  // the masks may have been rebuilt since the last pass
  int16_t x = 0, y = 32767;  // y: a flipped zero
  int16_t previousX = 0, previousY = 0;
  int16_t dCode = 2;
  uint16_t spinCount = 0;  // wraps like the 16-bit counter, and stays a valid index
  char line[gerberLineBufferSize];
  while (textReadLine(file, line, gerberLineBufferSize)) {
    const GerberLine words = scanGerberLine(line);  // M and G are read there and not used
    const GerberWord& xWord = words.x;
    const GerberWord& yWord = words.y;
    const GerberWord& dWord = words.d;
    if (xWord.hasNumber) x = xWord.value;
    if (yWord.hasNumber) y = int16_t(yWord.value ^ 0x7FFF);
    if (dWord.hasNumber) {
      dCode = dWord.value;
      if (dCode >= 10) runState.currentAperture = dCode;
    }
    if (dWord.present && apertureEntry(runState.currentAperture).maskDots == 0) warnUnknownAperture();
    if (xWord.hasNumber) x = plotDots(int16_t(x - minX));
    if (yWord.hasNumber) {
      if (runState.rotateMode == 1) y = int16_t(2 * minY + runState.extentX - y);
      y = plotDots(int16_t(y - minY));
    }
    if (!xWord.present && !yWord.present) continue;
    ++spinCount;
    const char turn[3] = {spinner[spinCount % 4], '\b', '\0'};
    consolePutText(turn);
    const bool turned = runState.rotateMode == 1;
    switch (dCode) {
      case 1:
        if (x == previousX && y == previousY) break;
        if (turned) rasterPrimitives.drawLine(previousY, previousX, y, x);
        else rasterPrimitives.drawLine(previousX, previousY, x, y);
        previousX = x;
        previousY = y;
        break;
      case 2:
        previousX = x;
        previousY = y;
        break;
      case 3:
        if (turned) rasterPrimitives.flashAperture(y, x);
        else rasterPrimitives.flashAperture(x, y);
        previousX = x;
        previousY = y;
        break;
      default:  // an aperture number, 0 or 4..9: nothing to draw
        break;
    }
  }
}
