// Run driver. (to be written)
#include "run/run_driver.h"
#include "platform/platform.h"
int runMain(int, char**) { return 1; }
void handleArgument(const char*) {}
void terminateRun() { platformExit(1); }
void endRun() { platformExit(0); }
