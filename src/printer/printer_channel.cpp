// The byte channel towards the printer: the "-f" output file when one is open,
// otherwise the selected printer port.
#include "printer/printer_channel.h"

#include "platform/platform.h"
#include "run/run_state.h"

// Decided per byte, so a new "-f" between files takes effect at once. Both paths
// are buffered by the platform; nothing is examined or reported here.
void printerPutByte(uint8_t byte) {
  if (runState.outputFile)
    outPutByte(runState.outputFile, byte);
  else
    printerPortPutByte(runState.printerPort, byte);
}

void printerPutString(const char* text) {
  if (!text) return;
  for (const char* p = text; *p; ++p) printerPutByte(uint8_t(*p));
}
