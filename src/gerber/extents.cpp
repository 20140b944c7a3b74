// The extents pass: one read of a Gerber file that widens the run's bounding box by
// every counted coordinate and the half size of the aperture in use.
#include "gerber/extents.h"

#include <string>

#include "aperture/aperture_table.h"
#include "gerber/gerber_words.h"
#include "platform/platform.h"
#include "run/run_driver.h"
#include "run/run_state.h"

// Sums leave 16 bits at the edges of the coordinate range; saturated, they still
// compare the right way.
static void widen(int16_t value, int16_t size, int16_t& low, int16_t& high) {
  int32_t half = size / 2;
  int16_t upper = saturate16(int32_t(value) + half);
  int16_t lower = saturate16(int32_t(value) - half);
  if (upper > high) high = upper;
  if (lower < low) low = lower;
}

void analyseGerber(const char* path) {
  TextFile* file = textOpen(path);
  if (!file) {
    std::string message = std::string(path) + ": " + platformErrorText() + "\n";
    stderrText(message.c_str());
    terminateRun();
  }
  int16_t modalD = 2, aperture = 0;
  // Before the first numbers: X 0 and the flipped Y 0.
  int16_t x = 0, y = 32767;
  std::string_view line;
  while (textReadView(file, gerberLineBufferSize, line)) {
    const GerberLine words = scanGerberLine(line);
    const GerberWord& d = words.d;
    if (d.hasNumber) {
      modalD = d.value;
      if (modalD >= 10) aperture = modalD;
    }
    const GerberWord& wx = words.x;
    if (wx.hasNumber) x = wx.value;
    const GerberWord& wy = words.y;
    if (wy.hasNumber) y = int16_t(uint16_t(wy.value) ^ 0x7FFFu);
    if (modalD == 2) continue;
    const ApertureEntry& entry = apertureEntry(aperture);
    if (wx.present) widen(x, entry.sizeX, runState.minX, runState.maxX);
    if (wy.present) widen(y, entry.sizeY, runState.minY, runState.maxY);
  }
  textClose(file);
}
