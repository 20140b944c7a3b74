// The single RunState of the run and the mils-to-dots conversion shared by the
// pipeline and the mask build.
#include "run/run_state.h"

#include <cmath>

RunState runState;

int16_t milsToDots(double mils) {
  double dots = std::trunc(mils / double(runState.scale) + double(roundingAddend));
  if (std::isnan(dots)) return 0;
  if (dots > 32767.0) return 32767;
  if (dots < -32768.0) return -32768;
  return int16_t(dots);
}
