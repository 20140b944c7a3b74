// Printer channel. (to be written)
#include "printer/printer_channel.h"
void printerPutByte(uint8_t) {}
void printerPutString(const char*) {}
