// Pipeline. (to be written)
#include "run/pipeline.h"
void processFile(const char*) {}
