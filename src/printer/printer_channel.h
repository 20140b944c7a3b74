// The byte channel to the "-f" output file or the printer port.
#pragma once
#include <cstdint>

void printerPutByte(uint8_t byte);
void printerPutString(const char* text);  // up to the NUL
