// Fuzz harness: the aperture report reader, then the mask build from what it read.
// The input is the ".REP" file; its length picks the orientation of the masks.
#include <cstdlib>

#include "aperture/aperture_masks.h"
#include "aperture/aperture_table.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "run/run_state.h"

static bool knownKind(char kind) {
  switch (kind) {
    case 0: case 'H': case 'V': case 'P': case 'R': case 'O': case 'S': case 'F': return true;
    default: return false;
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string base = fuzzScratchDir() + "/BOARD";
  resetRunForFuzz();
  writeScratchFile(base + ".REP", data, size);
  // Masks share the far heap with the raster; a small one keeps absurd sizes cheap.
  platformSetFarHeapLimit(1 << 20);
  runState.rotateMode = int16_t(int(size % 3) - 1);
  try {
    readApertureReport(base.c_str());
    for (int d = 0; d < apertureCount; ++d) {
      const ApertureEntry& entry = apertureTable[d];
      if (entry.mask || entry.shape != 'S' || entry.maskDots != 0 || !knownKind(entry.kind))
        std::abort();
    }
    buildApertureMasks();
    for (int d = 0; d < apertureCount; ++d) {
      const ApertureEntry& entry = apertureTable[d];
      // A shape with a mask has one of its side; no dots means the plain square.
      if (d != 0 && entry.shape != 'S' && (!entry.mask || entry.maskDots < 1)) std::abort();
      if (entry.maskDots <= 0 && entry.shape != 'S') std::abort();
      if (entry.mask) {
        int32_t bytes = int32_t(entry.maskDots) * entry.maskDots;
        for (int32_t i = 0; i < bytes; ++i)
          if (entry.mask[i] != '*' && entry.mask[i] != ' ') std::abort();
      }
    }
  } catch (const FuzzExit&) {
    // Refused masks end the run in order; that is a result, not a finding.
  }
  return 0;
}
