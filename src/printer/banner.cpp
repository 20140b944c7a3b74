// Banner. (to be written)
#include "printer/banner.h"
void printBanner(const char*) {}
void printBannerLine(const char*) {}
