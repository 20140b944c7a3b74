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

// The spinner's four turns, each with the backspace that keeps the cursor in place.
static constexpr const char* spinnerTurns[4] = {"\xB3\b", "/\b", "\xC4\b", "\\\b"};

// Past 16 bits, and NaN (a zero scale and a zero difference), where the truncation
// needs a look.
[[gnu::noinline]] static int16_t dotsBeyond(float sum) {
  if (std::isnan(sum)) return 0;
  return saturate16(int64_t(std::clamp(double(sum), -40000.0, 40000.0)));
}

int16_t plotDots(int16_t mils) {
  // Each step rounds to single precision, as the float fields of the pass did. Float
  // division and addition round as the exact result rounded once would, which is
  // what the same steps in double and then rounded to float give: a double holds more
  // than twice a float's digits.
  const float sum = float(mils) / runState.scale + roundingAddend;
  if (sum > -32768.0f && sum < 32768.0f) return int16_t(sum);  // truncates toward zero
  return dotsBeyond(sum);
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
  // Only a selection changes the current aperture; its entry stays where it is.
  const ApertureEntry* current = &apertureEntry(runState.currentAperture);
  std::string_view line;
  while (textReadView(file, gerberLineBufferSize, line)) {
    const GerberLine words = scanGerberLine(line);  // M and G are read there and not used
    const GerberWord& xWord = words.x;
    const GerberWord& yWord = words.y;
    const GerberWord& dWord = words.d;
    if (xWord.hasNumber) x = xWord.value;
    if (yWord.hasNumber) y = int16_t(yWord.value ^ 0x7FFF);
    if (dWord.hasNumber) {
      dCode = dWord.value;
      if (dCode >= 10) {
        runState.currentAperture = dCode;
        current = &apertureEntry(dCode);
      }
    }
    if (dWord.present && current->maskDots == 0) warnUnknownAperture();
    if (xWord.hasNumber) x = plotDots(int16_t(x - minX));
    if (yWord.hasNumber) {
      if (runState.rotateMode == 1) y = int16_t(2 * minY + runState.extentX - y);
      y = plotDots(int16_t(y - minY));
    }
    if (!xWord.present && !yWord.present) continue;
    ++spinCount;
    consolePutText(spinnerTurns[spinCount % 4]);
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
