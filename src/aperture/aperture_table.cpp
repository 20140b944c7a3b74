// The aperture table and the report reader. (to be written)
#include "aperture/aperture_table.h"
ApertureEntry apertureTable[apertureCount];
void readApertureReport(const char*) {}
bool readReportFile(const char*) { return false; }
void allocateMask(int) {}
void freeMask(int) {}
